// Events of a form's server conversations, driven by peer clients through
// the engine: connects, requests and advise requests from the items'
// values, the System topic's list, advise starts, executes and pokes by the
// server's link mode, and one module that is client and server at once.
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/allocation.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/spreadsheet_formats.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFirstServer = 2049;

std::string Z(const std::string& text) {
  return text + std::string(1, '\0');
}

HDDEDATA ToData(uint32_t value) {
  return ddepeer::HandleFromNumber<HDDEDATA>(value);
}

class ServerEvents : public BridgeTest {
 protected:
  void TearDown() override {
    clients_.clear();
    BridgeTest::TearDown();
  }

  // Two servers of the topic "Counter", each with an item "Price": SVCA
  // (kFirstServer) holding "a" and SVCB (the next handle) holding "b".
  void ServeOneTopicUnderTwoServices() {
    ItemTable itemsA{{1, "Price"}};
    ItemTable itemsB{{2, "Price"}};
    ASSERT_EQ(+Serve("SVCA", "Counter", itemsA).handle, kFirstServer);
    ASSERT_EQ(+Serve("SVCB", "Counter", itemsB).handle, kFirstServer + 1);
    Update(kFirstServer, "Price", "a");
    Update(kFirstServer + 1, "Price", "b");
  }

  // A client of the form's server, connected to `service` and `topic`; null
  // when the connect was refused.
  PeerClient* ConnectPeer(std::string_view service, std::string_view topic) {
    clients_.push_back(std::make_unique<PeerClient>());
    if (!clients_.back()->Connect(service, topic)) return nullptr;
    return clients_.back().get();
  }

  // "updt" of one item with `value`.
  void Update(uint32_t handle, std::string_view item, const std::string& value) {
    ItemTable table{{static_cast<uint32_t>(value.size()), std::string(item)}};
    Buffers buffers({value.size()});
    buffers.Set(0, value);
    BridgeRequest r = HandleRequest("updt", handle, 1);
    Ruzid(r, table.Data(), buffers.All());
    ASSERT_EQ(r.returnCode, 0);
  }

  // A data operation of one item ("prqs") or of the command ("xrqs"): the
  // bytes delivered.
  std::string Read(std::string_view code, std::string_view item = "Price",
                   uint32_t handle = kFirstServer) {
    ItemTable table{{40, std::string(item)}};
    Buffers buffers({40});
    BridgeRequest r = HandleRequest(code, handle, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(r.returnCode, 0);
    return buffers.Str(0).substr(0, table[0].itemValue);
  }

  std::vector<std::unique_ptr<PeerClient>> clients_;
};

TEST_F(ServerEvents, RequestsAreAnsweredFromTheItemsValues) {
  ItemTable items{{100, "Price"}, {200, "Volume"}};
  ASSERT_EQ(Serve("Shop", "Counter", items).handle, kFirstServer);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);

  EXPECT_EQ(client->Request("Price"), Z(" ")) << "never set: one space";
  EXPECT_EQ(client->Request("Unknown"), std::nullopt);
  Update(kFirstServer, "Price", "12.50");
  EXPECT_EQ(client->Request("Price"), Z("12.50"));
  Update(kFirstServer, "Price", "9");
  EXPECT_EQ(client->Request("Price"), Z("9    ")) << "the block keeps its length";
  EXPECT_TRUE(host_.PostedEvents().empty());

  // Advise links are served the same way, from the new value.
  ASSERT_TRUE(client->StartAdvise("Volume"));
  Update(kFirstServer, "Volume", "300");
  Pump();
  EXPECT_EQ(client->advised,
            (std::vector<std::pair<std::string, std::string>>{{"Volume", Z("300")}}));
}

TEST_F(ServerEvents, AValueBeyondTheDataAreaIsAnsweredWithItsFirstBytes) {
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  Update(kFirstServer, "Price", std::string(20000, 'x'));
  EXPECT_EQ(client->Request("Price"), Z(std::string(DDESUB_DATA_SIZE - 1, 'x')));
}

// Connects and advise starts: the form's topics and the System topic.
struct ConnectCase {
  std::string topic;
  bool connects;
  bool adviseStarts;  // for an item no record has
};

// Printed by field: the struct has padding that gtest would otherwise dump.
void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << "{\"" << c.topic << "\", " << c.connects << ", " << c.adviseStarts << "}";
}

class ServerConnects : public ServerEvents, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ServerConnects, AcceptsTheFormsTopicsAndSystem) {
  const ConnectCase& c = GetParam();
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  PeerClient* client = ConnectPeer("Shop", c.topic);
  ASSERT_EQ(client != nullptr, c.connects);
  if (client != nullptr) {
    EXPECT_EQ(client->StartAdvise("Anything"), c.adviseStarts);
  }
}

INSTANTIATE_TEST_SUITE_P(Topics, ServerConnects,
                         ::testing::Values(ConnectCase{"Counter", true, true},
                                           ConnectCase{"counter", true, true},
                                           ConnectCase{"System", true, false},
                                           ConnectCase{"Cellar", false, false}));

// The transaction type is compared whole: a type with other class or flag
// bits is one that neither side knows, answered with 0.
struct TypeCase {
  uint32_t uType;
  int32_t reply;
};

class WholeType : public ServerEvents, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(WholeType, OnlyTheExactTypeIsActedOn) {
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  const bridge::ConversationRecord& record = *bridge::State().serverTable[0];
  uint8_t registered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 7;  // a preset that only an answer replaces
  RUZID0SERVER(GetParam().uType, CF_TEXT, 0, ddesub::Field(record.hszTopic),
               ddesub::Field(record.hszService), 0, 0, 0, &registered, &replyHandle, &replyResult);
  EXPECT_EQ(replyResult, GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Types, WholeType,
    ::testing::Values(TypeCase{XTYP_CONNECT, 1}, TypeCase{XTYP_CONNECT & ~XTYPF_NOBLOCK, 0},
                      TypeCase{XTYP_CONNECT | XTYPF_NODATA, 0}, TypeCase{XTYP_ADVSTART, 1},
                      TypeCase{XTYP_ADVSTART | XTYPF_ACKREQ, 0},
                      TypeCase{XTYP_WILDCONNECT | XTYPF_NODATA, 0},
                      TypeCase{XTYP_CONNECT_CONFIRM, 1}, TypeCase{XTYP_DISCONNECT, 7}));

// A form's items hold text: only CF_TEXT is answered, linked or stored.
struct FormatCase {
  uint32_t uType;
  uint32_t uFmt;
  bool answered;  // a data handle, or a reply of 1
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << "{type 0x" << std::hex << c.uType << ", format 0x" << c.uFmt << std::dec << ", "
      << c.answered << "}";
}

class EntryFormat : public ServerEvents, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EntryFormat, OnlyTextIsAnswered) {
  const FormatCase& c = GetParam();
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  Update(kFirstServer, "Price", "12");
  const bridge::ConversationRecord& record = *bridge::State().serverTable[0];
  uint8_t registered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 7;
  RUZID0SERVER(c.uType, c.uFmt, 0, ddesub::Field(record.hszTopic),
               ddesub::Field(record.Server().items[0].hszItem), 0, 0, 0, &registered, &replyHandle,
               &replyResult);
  if (c.uType == XTYP_ADVSTART) {
    EXPECT_EQ(replyResult, c.answered ? 1 : 0);
    return;
  }
  EXPECT_EQ(replyHandle != 0, c.answered);
  if (replyHandle != 0) {
    EXPECT_EQ(PeerApp::Bytes(ToData(replyHandle)), Z("12"));
    DdeFreeDataHandle(ToData(replyHandle));
  }
}

constexpr uint32_t kSylk = 4;
constexpr uint32_t kRegistered = 0xC001;

INSTANTIATE_TEST_SUITE_P(Formats, EntryFormat,
                         ::testing::Values(FormatCase{XTYP_REQUEST, CF_TEXT, true},
                                           FormatCase{XTYP_REQUEST, kSylk, false},
                                           FormatCase{XTYP_REQUEST, kRegistered, false},
                                           FormatCase{XTYP_REQUEST, 0, false},
                                           FormatCase{XTYP_ADVREQ, CF_TEXT, true},
                                           FormatCase{XTYP_ADVREQ, kRegistered, false},
                                           FormatCase{XTYP_ADVSTART, CF_TEXT, true},
                                           FormatCase{XTYP_ADVSTART, kSylk, false},
                                           FormatCase{XTYP_ADVSTART, kRegistered, false}));

// A client that tries richer formats before CF_TEXT, as a well-known
// spreadsheet does, takes the first one answered: it must meet the form's
// text in CF_TEXT only, its link must be made in CF_TEXT, and a poke in its
// own format must be neither stored nor told to the form.
TEST_F(ServerEvents, AClientTryingRicherFormatsFirstGetsTextInTextOnly) {
  ItemTable items{{100, "Price"}, {200, "Volume"}};
  ASSERT_EQ(Serve("Shop", "Counter", items, 3, 5).handle, kFirstServer);
  Update(kFirstServer, "Price", "12.50");
  PeerClient* sheet = ConnectPeer("Shop", "Counter");
  ASSERT_NE(sheet, nullptr);

  const std::optional<FirstAnswer> price =
      RequestAsSpreadsheet(sheet->peer, sheet->Conv(), "Price");
  ASSERT_TRUE(price.has_value());
  EXPECT_EQ(price->format, "CF_TEXT");
  EXPECT_EQ(price->bytes, Z("12.50"));

  EXPECT_EQ(AdviseAsSpreadsheet(sheet->peer, sheet->Conv(), "Volume"), "CF_TEXT");
  Update(kFirstServer, "Volume", "300");
  Pump();
  EXPECT_EQ(sheet->advised,
            (std::vector<std::pair<std::string, std::string>>{{"Volume", Z("300")}}));

  host_.Clear();
  sheet->peer.clientFormat = SpreadsheetFormats().front().id;  // XlTable
  const std::string table("\x10\x00\x04\x00\x01\x00\x01\x00", 8);
  EXPECT_FALSE(sheet->Poke("Price", table));
  sheet->peer.clientFormat = CF_TEXT;
  EXPECT_TRUE(host_.PostedEvents().empty());
  EXPECT_EQ(Read("prqs"), "") << "nothing stored";
  EXPECT_TRUE(sheet->Poke("Price", Z("13")));
  EXPECT_EQ(Read("prqs"), Z("13"));

  PeerClient* system = ConnectPeer("Shop", "System");
  ASSERT_NE(system, nullptr);
  const std::optional<FirstAnswer> topics =
      RequestAsSpreadsheet(system->peer, system->Conv(), "Topics");
  ASSERT_TRUE(topics.has_value());
  EXPECT_EQ(topics->format, "CF_TEXT");
  EXPECT_EQ(topics->bytes, Z("Counter\tSystem"));
}

// A connect that names no service or no topic reaches the module as
// XTYP_WILDCONNECT; the answer lists what its server records serve.
struct WildCase {
  std::string service;  // "" for any
  std::string topic;
  std::vector<std::string> pairs;  // "service|topic", in order
};

void PrintTo(const WildCase& c, std::ostream* os) {
  *os << "{\"" << c.service << "\", \"" << c.topic << "\"}";
}

class WildConnect : public ServerEvents, public ::testing::WithParamInterface<WildCase> {
 protected:
  // The pairs of an HSZPAIR list up to its 0 pair, as names; the list ends
  // with its 0 pair or the test fails.
  static std::vector<std::string> Pairs(DdePeer& names, HDDEDATA list) {
    const std::string bytes = PeerApp::Bytes(list);
    std::vector<std::string> out;
    bool ended = false;
    for (size_t at = 0; at + sizeof(HSZPAIR) <= bytes.size(); at += sizeof(HSZPAIR)) {
      HSZPAIR pair;
      std::memcpy(&pair, bytes.data() + at, sizeof pair);
      if (pair.hszSvc == nullptr && pair.hszTopic == nullptr) {
        ended = at + sizeof(HSZPAIR) == bytes.size();
        break;
      }
      out.push_back(names.Text(pair.hszSvc) + "|" + names.Text(pair.hszTopic));
    }
    EXPECT_TRUE(ended) << "the list ends with its 0 pair";
    return out;
  }
};

TEST_P(WildConnect, AnswersTheServedPairsAndSystemOncePerService) {
  const WildCase& c = GetParam();
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  Serve("Shop", "Cellar", items);
  Serve("Bank", "Counter", items);
  Serve("Shop", "Counter", items);  // a second record of the same pair
  DdePeer names;
  ASSERT_TRUE(names.Start(APPCMD_CLIENTONLY));
  uint8_t registered = 0;
  uint32_t replyHandle = 0xDEAD;
  int32_t replyResult = 0;
  RUZID0SERVER(XTYP_WILDCONNECT, 0, 0, FromHandle(names.Hsz(c.topic)),
               FromHandle(names.Hsz(c.service)), 0, 0, 0, &registered, &replyHandle, &replyResult);
  if (c.pairs.empty()) {
    EXPECT_EQ(replyHandle, 0u);
    return;
  }
  ASSERT_NE(replyHandle, 0u);
  EXPECT_EQ(Pairs(names, ToData(replyHandle)), c.pairs);
  DdeFreeDataHandle(ToData(replyHandle));
}

INSTANTIATE_TEST_SUITE_P(
    Asked, WildConnect,
    ::testing::Values(
        WildCase{
            "", "", {"Shop|Counter", "Shop|Cellar", "Bank|Counter", "Shop|System", "Bank|System"}},
        WildCase{"Shop", "", {"Shop|Counter", "Shop|Cellar", "Shop|System"}},
        WildCase{"shop", "", {"Shop|Counter", "Shop|Cellar", "Shop|System"}},
        WildCase{"", "Counter", {"Shop|Counter", "Bank|Counter"}},
        WildCase{"", "System", {"Shop|System", "Bank|System"}},
        WildCase{"Bank", "System", {"Bank|System"}}, WildCase{"Bank", "Cellar", {}},
        WildCase{"Nobody", "", {}}, WildCase{"", "Attic", {}}));

TEST_F(ServerEvents, AConnectWithoutServiceReachesTheFormsSystemTopic) {
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  PeerClient* client = ConnectPeer("", "System");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Request("Topics"), Z("Counter\tSystem"));

  // Every pair answers a connect with neither name, each its own
  // conversation.
  DdePeer browser;
  ASSERT_TRUE(browser.Start(APPCMD_CLIENTONLY));
  EXPECT_EQ(browser.ConnectList("", "").size(), 2u) << "Shop|Counter and Shop|System";
  Serve("Bank", "Vault", items);
  EXPECT_EQ(browser.ConnectList("", "Vault").size(), 1u);
}

TEST_F(ServerEvents, AWildConnectWithoutServerRecordsGetsNoData) {
  PeerServer feed("Quotes", "Prices");
  ItemTable wanted{{10, "Gold"}};
  ASSERT_EQ(Connect("Quotes", "Prices", wanted, 1).handle, 1025u) << "a client record only";
  uint8_t registered = 0;
  uint32_t replyHandle = 0xDEAD;
  int32_t replyResult = 0;
  const unsigned long made = ddeml_call_count("DdeCreateDataHandle");
  RUZID0CLIENT(XTYP_WILDCONNECT, 0, 0, 0, 0, 0, 0, 0, &registered, &replyHandle, &replyResult);
  EXPECT_EQ(replyHandle, 0u);
  EXPECT_EQ(ddeml_call_count("DdeCreateDataHandle"), made);
  Simple("term");
}

// The System topic lists every server record's topic, cut at its first
// space or zero byte, each followed by a TAB, and "System" last.
struct TopicListCase {
  std::vector<std::string> topics;  // one server record each
  char pad;
  std::string expected;
};

void PrintTo(const TopicListCase& c, std::ostream* os) {
  *os << c.topics.size() << " topics, padded with " << (c.pad == 0 ? "zeros" : "spaces");
}

class SystemTopic : public ServerEvents, public ::testing::WithParamInterface<TopicListCase> {};

TEST_P(SystemTopic, ListsTheTopicsOfEveryServerRecord) {
  const TopicListCase& c = GetParam();
  int n = 0;
  for (const std::string& topic : c.topics) {
    ItemTable items{{static_cast<uint32_t>(100 + n), "Price"}};
    BridgeRequest r = OpenRequest("srvr", "Shop" + std::to_string(n++), "", 3, 1);
    SetField(r.topicName, topic, c.pad);
    Ruzid(r, items.Data());
    ASSERT_EQ(r.returnCode, 0);
  }
  PeerClient* client = ConnectPeer("Shop0", "System");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Request("Topics"), Z(c.expected));
  EXPECT_EQ(client->Request("Price"), Z(c.expected)) << "whatever the item";
}

INSTANTIATE_TEST_SUITE_P(
    Records, SystemTopic,
    ::testing::Values(TopicListCase{{"A", "B"}, ' ', "A\tB\tSystem"},
                      TopicListCase{{"A", "B"}, '\0', "A\tB\tSystem"},
                      TopicListCase{{"Counter"}, '\0', "Counter\tSystem"},
                      TopicListCase{{"Two words"}, ' ', "Two\tSystem"},
                      TopicListCase{{"Same", "Same"}, ' ', "Same\tSame\tSystem"},
                      TopicListCase{
                          {std::string(256, 'T')}, ' ', std::string(256, 'T') + "\tSystem"}));

TEST_F(ServerEvents, TheSystemTopicWithoutServerRecordsHasNoData) {
  // A client conversation keeps the module's DDEML instance, and with it
  // the System topic's handle, once the server is closed.
  PeerServer feed("Quotes", "Prices");
  ItemTable wanted{{10, "Gold"}};
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items);
  ASSERT_EQ(Connect("Quotes", "Prices", wanted, 1).handle, 1025u);
  PeerClient* client = ConnectPeer("Shop", "System");
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->Request("Topics"), std::nullopt) << "leaves a data handle in the work block";
  clients_.clear();
  EXPECT_EQ(Simple("disc", kFirstServer), 0);
  ASSERT_NE(bridge::State().hszSystemTopic, ddesub::kNoString);
  // No service is registered any more, so the request is handed to the
  // entry directly, with the module's own System topic handle.
  uint8_t registered = 0;
  uint32_t replyHandle = 0xDEAD;
  int32_t replyResult = 0;
  RUZID0SERVER(XTYP_REQUEST, CF_TEXT, 0, ddesub::Field(bridge::State().hszSystemTopic), 0, 0, 0, 0,
               &registered, &replyHandle, &replyResult);
  EXPECT_EQ(replyHandle, 0u);
  Simple("term");
}

// A request for an item no server record has, on a served topic, is
// answered with no data whatever the caller left in the reply field.
TEST_F(ServerEvents, AnUnknownItemIsAnsweredWithNoDataOverAPresetReply) {
  ItemTable items{{100, "Price"}};
  ASSERT_EQ(Serve("Shop", "Counter", items).handle, kFirstServer);
  PeerClient names;
  const uint32_t topic = FromHandle(names.Hsz("Counter"));
  const uint32_t unknown = FromHandle(names.Hsz("Unknown"));
  ASSERT_NE(topic, ddesub::Field(bridge::State().hszSystemTopic));
  for (const uint32_t type : {uint32_t{XTYP_REQUEST}, uint32_t{XTYP_ADVREQ}}) {
    SCOPED_TRACE(type);
    uint8_t registered = 0;
    uint32_t replyHandle = 0xDEAD;
    int32_t replyResult = 0;
    RUZID0SERVER(type, CF_TEXT, 0, topic, unknown, 0, 0, 0, &registered, &replyHandle,
                 &replyResult);
    EXPECT_EQ(replyHandle, 0u);
  }
}

// DDEML may give a new conversation the handle value of one that ended. The
// events are handed to the entry directly with one such value: each request
// is answered by the record the conversation under that value was made with,
// never by the names a former conversation of the same value had.
TEST_F(ServerEvents, ReusedConversationHandleIsAnsweredWithItsOwnNames) {
  ASSERT_NO_FATAL_FAILURE(ServeOneTopicUnderTwoServices());
  PeerClient names;  // string handles are the process's: the peer makes them
  const uint32_t svcA = FromHandle(names.Hsz("SVCA"));
  const uint32_t svcB = FromHandle(names.Hsz("SVCB"));
  const uint32_t topic = FromHandle(names.Hsz("Counter"));
  const uint32_t item = FromHandle(names.Hsz("Price"));
  constexpr uint32_t kConv = 0x1234;

  const auto event = [](uint32_t type, uint32_t hsz1, uint32_t hsz2) {
    uint8_t registered = 0;
    uint32_t replyHandle = 0;
    int32_t replyResult = 0;
    RUZID0SERVER(type, CF_TEXT, kConv, hsz1, hsz2, 0, 0, 0, &registered, &replyHandle,
                 &replyResult);
    return replyHandle;
  };
  const auto request = [&] {
    const HDDEDATA data = ToData(event(XTYP_REQUEST, topic, item));
    std::string bytes = PeerApp::Bytes(data);
    DdeFreeDataHandle(data);
    return bytes;
  };
  event(XTYP_CONNECT_CONFIRM, topic, svcB);
  EXPECT_EQ(request(), Z("b"));
  // The conversation ends; an event that still names it is matched by its
  // own names, which say nothing of the service: the first server on the
  // topic answers, not the one the ended conversation had.
  event(XTYP_DISCONNECT, 0, 0);
  EXPECT_EQ(request(), Z("a"));
  // A new conversation under the same value, made with SVCB, then one made
  // with SVCA without an end between (the old one was lost).
  event(XTYP_CONNECT_CONFIRM, topic, svcB);
  EXPECT_EQ(request(), Z("b"));
  event(XTYP_CONNECT_CONFIRM, topic, svcA);
  EXPECT_EQ(request(), Z("a"));
  event(XTYP_DISCONNECT, 0, 0);
}

// Recording the names of a new server conversation allocates too. When that
// fails the conversation still stands, unknown: its events are matched by
// their own names, which carry no service, so the first server on the topic
// answers it. Nothing else is lost: the failure is spent there, and the next
// conversation is recorded as usual.
TEST_F(ServerEvents, FailedAllocationWhileRecordingAConversationFailsCleanly) {
  ASSERT_NO_FATAL_FAILURE(ServeOneTopicUnderTwoServices());

  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  PeerClient* unknown = ConnectPeer("SVCB", "Counter");
  ASSERT_NE(unknown, nullptr);
  Update(kFirstServer + 1, "Price", "b2");  // the next allocation succeeds
  EXPECT_EQ(unknown->Request("Price"), Z("a"));

  PeerClient* known = ConnectPeer("SVCB", "Counter");
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->Request("Price"), Z("b2"));
  clients_.clear();
  EXPECT_EQ(Simple("term"), 0);
  EXPECT_EQ(bridge::State().serverTable[0], nullptr);
  EXPECT_EQ(bridge::State().serverTable[1], nullptr);
}

// Executes and pokes, by the server's link mode and the host's status.
struct CommandCase {
  uint16_t mode;
  uint16_t eventStatus;  // hostStatus the host gives request 1008
  bool hold;
  bool executeStored;
  bool pokeStored;
  bool acknowledged;  // for what was stored
};

class ServerCommands : public ServerEvents, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ServerCommands, LinkModeBitsDecideAndTheLastHostStatusAcknowledges) {
  const CommandCase& c = GetParam();
  ItemTable items{{100, "Price"}, {200, "Volume"}};
  ASSERT_EQ(Serve("Shop", "Counter", items, c.mode, 77).returnCode, 0);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  host_.SetStatus(1008, c.eventStatus);
  host_.Clear();
  if (c.hold) Simple("hold");

  EXPECT_EQ(client->Execute(Z("[open]")), c.executeStored && c.acknowledged);
  EXPECT_EQ(client->Poke("Volume", Z("12")), c.pokeStored && c.acknowledged);

  std::vector<std::pair<uint16_t, uint16_t>> posted;  // type, item number
  for (const PostedEvent& e : host_.PostedEvents()) {
    EXPECT_EQ(e.userValue, 77);
    posted.emplace_back(e.eventType, e.itemNumber);
  }
  std::vector<std::pair<uint16_t, uint16_t>> expected;
  if (!c.hold && c.executeStored) expected.emplace_back(RUZID_EVENT_EXECUTE, 1);
  if (!c.hold && c.pokeStored) expected.emplace_back(RUZID_EVENT_POKE, 2);
  EXPECT_EQ(posted, expected);
  Simple("resm");
  EXPECT_EQ(Read("xrqs"), c.executeStored ? Z("[open]") : "");
  EXPECT_EQ(Read("prqs", "Volume"), c.pokeStored ? Z("12") : "");
  EXPECT_EQ(Read("prqs", "Price"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ServerCommands,
    ::testing::Values(CommandCase{0, 0, false, false, false, true},
                      CommandCase{1, 0, false, true, false, true},
                      CommandCase{2, 0, false, false, true, true},
                      CommandCase{3, 0, false, true, true, true},
                      // The host refuses the events: stored, not acknowledged.
                      CommandCase{3, 1, false, true, true, false},
                      // Held: no event, so the status of the call before counts.
                      CommandCase{3, 1, true, true, true, true}));

// The host refuses the event after calling RUZID from inside it, and that
// call makes DDEML run a transaction of the module's own server nested in
// this one. The nested acknowledgement must not become this reply: the module
// has one reply field, which the nested callback writes.
class NestedTransaction : public ServerEvents, public ::testing::WithParamInterface<std::string> {};

TEST_P(NestedTransaction, DoesNotAcknowledgeARefusedEvent) {
  const std::string code = GetParam();
  ItemTable served{{100, "Price"}};
  ASSERT_EQ(Serve("Shop", "Counter", served, 3).handle, kFirstServer);
  ItemTable wanted{{10, "Price"}};
  ASSERT_EQ(Connect("Shop", "Counter", wanted, 1).handle, 1025u) << "a client of its own server";
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  int events = 0;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 1008 || events++ != 0) return;
    ItemTable table{{1, "Price"}};
    Buffers buffers({1});
    buffers.Set(0, "x");
    BridgeRequest r = HandleRequest(code, 1025, 1);
    Ruzid(r, table.Data(), buffers.All());
    block->hostStatus = 1;
  };
  const bool acknowledged =
      code == "poke" ? client->Poke("Price", Z("12")) : client->Execute(Z("[go]"));
  host_.onTessel2 = nullptr;
  EXPECT_FALSE(acknowledged);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(code == "poke" ? Read("prqs") : Read("xrqs"), Z("x")) << "the nested one was served";
  clients_.clear();
  Simple("term");
}

INSTANTIATE_TEST_SUITE_P(PokeAndExecute, NestedTransaction,
                         ::testing::Values(std::string("poke"), std::string("xqt ")));

TEST_F(ServerEvents, AnExecuteOnTheSystemTopicGoesToTheFirstServerRecord) {
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items, 1);
  PeerClient* client = ConnectPeer("Shop", "System");
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->Execute(Z("[sys]")));
  EXPECT_EQ(Read("xrqs"), Z("[sys]"));
}

TEST_F(ServerEvents, APokeThatCannotBeStoredIsNeitherKeptNorAcknowledged) {
  ItemTable items{{100, "Price"}};
  Serve("Shop", "Counter", items, 3);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Poke("Price", Z("first")));
  host_.Clear();
  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  EXPECT_FALSE(client->Poke("Price", Z(std::string(300, 'p'))));
  bridge::FailAllocationsForTesting({.skip = 0, .times = 0});
  EXPECT_TRUE(host_.PostedEvents().empty());
  EXPECT_EQ(Read("prqs"), "") << "the old value is gone too";
  ASSERT_TRUE(client->Poke("Price", Z("again")));
  EXPECT_EQ(Read("prqs"), Z("again"));
}

// An execute or poke whose text (up to its first zero byte, or all of it)
// is longer than the data area is refused whole; one of exactly the area's
// size is taken.
struct LongTextCase {
  std::string name;
  std::string bytes;
  bool taken;
};

void PrintTo(const LongTextCase& c, std::ostream* os) {
  *os << c.name;
}

class LongCommands : public ServerEvents, public ::testing::WithParamInterface<LongTextCase> {
 protected:
  // "xrqs" or "prqs" of Price with room for more than the area: the bytes
  // delivered.
  std::string ReadWhole(std::string_view code) {
    constexpr uint32_t kRoom = DDESUB_DATA_SIZE + 16;
    ItemTable table{{kRoom, "Price"}};
    Buffers buffers({kRoom});
    BridgeRequest r = HandleRequest(code, kFirstServer, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(r.returnCode, 0);
    return buffers.Str(0).substr(0, table[0].itemValue);
  }
};

TEST_P(LongCommands, AreTakenWholeOrRefused) {
  const LongTextCase& c = GetParam();
  ItemTable items{{100, "Price"}};
  ASSERT_EQ(Serve("Shop", "Counter", items, 3).handle, kFirstServer);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Execute(Z("[before]")));
  ASSERT_TRUE(client->Poke("Price", Z("before")));
  host_.Clear();

  EXPECT_EQ(client->Execute(c.bytes), c.taken);
  EXPECT_EQ(client->Poke("Price", c.bytes), c.taken);

  const std::string text = Z(std::string(DDESUB_DATA_SIZE, 'x'));
  EXPECT_EQ(ReadWhole("xrqs"), c.taken ? text : Z("[before]"));
  EXPECT_EQ(ReadWhole("prqs"), c.taken ? text : Z("before"));
  EXPECT_EQ(host_.PostedEvents().size(), c.taken ? 2u : 0u) << "an event for each one taken";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongCommands,
    ::testing::Values(LongTextCase{"AreaSize", std::string(DDESUB_DATA_SIZE, 'x'), true},
                      LongTextCase{"AreaSizeWithZero", Z(std::string(DDESUB_DATA_SIZE, 'x')), true},
                      LongTextCase{"AreaSizeThenMoreAfterZero",
                                   Z(std::string(DDESUB_DATA_SIZE, 'x')) + std::string(500, 'y'),
                                   true},
                      LongTextCase{"OneByteMore", std::string(DDESUB_DATA_SIZE + 1, 'x'), false},
                      LongTextCase{"ShellCommand", Z(std::string(20000, 'x')), false}),
    [](const auto& testCase) { return testCase.param.name; });

// One module with a server and a client conversation: every event of the
// module reaches the handler of one slot, which serves both sides.
class ClientAndServer : public ServerEvents {
 protected:
  // The module's server side: requests and pokes from a peer client.
  void CheckServerSide(PeerClient& client, uint32_t handle) {
    Update(handle, "Price", "12");
    EXPECT_EQ(client.Request("Price"), Z("12"));
    EXPECT_TRUE(client.Poke("Price", Z("13")));
    EXPECT_EQ(Read("prqs", "Price", handle), Z("13"));
  }
  // The module's client side: advise data from the peer server.
  void CheckClientSide(PeerServer& peer) {
    peer.Advise("Gold", "1950");
    Pump();
    ItemTable table{{10, "Gold"}};
    Buffers buffers({10});
    BridgeRequest r = HandleRequest("recv", 1025, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(buffers.Str(0).substr(0, table[0].itemValue), Z("1950"));
  }
  std::vector<uint16_t> EventTypes() const {
    std::vector<uint16_t> types;
    for (const PostedEvent& e : host_.PostedEvents()) types.push_back(e.eventType);
    return types;
  }
};

TEST_F(ClientAndServer, TheServerEntryAlsoTakesTheClientsAdviseData) {
  PeerServer peer("Quotes", "Prices");
  peer.SetValue("Gold", "1900");
  ItemTable served{{100, "Price"}};
  ItemTable wanted{{10, "Gold"}};
  ASSERT_EQ(Serve("Shop", "Counter", served, 3).handle, kFirstServer);
  ASSERT_EQ(Connect("Quotes", "Prices", wanted).handle, 1025u);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  host_.Clear();

  CheckServerSide(*client, kFirstServer);
  CheckClientSide(peer);
  EXPECT_EQ(EventTypes(), (std::vector<uint16_t>{RUZID_EVENT_POKE, RUZID_EVENT_ADVISE_DATA}));
  clients_.clear();
  Simple("term");
}

TEST_F(ClientAndServer, TheClientEntryAlsoServes) {
  // Server 1 (slot 1), the client (slot 2) and server 2 (slot 3). Closing
  // server 1 frees slot 1, so the module's events go to the client slot's
  // handler; server 2's conversation with the peer client goes on.
  PeerServer peer("Quotes", "Prices");
  peer.SetValue("Gold", "1900");
  ItemTable first{{100, "Other"}};
  ItemTable served{{100, "Price"}};
  ItemTable wanted{{10, "Gold"}};
  ASSERT_EQ(Serve("First", "Desk", first, 3).handle, kFirstServer);
  ASSERT_EQ(Connect("Quotes", "Prices", wanted).handle, 1025u);
  ASSERT_EQ(Serve("Shop", "Counter", served, 3).handle, kFirstServer + 1);
  PeerClient* client = ConnectPeer("Shop", "Counter");
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(Simple("disc", kFirstServer), 0);
  host_.Clear();

  CheckServerSide(*client, kFirstServer + 1);
  CheckClientSide(peer);
  EXPECT_EQ(EventTypes(), (std::vector<uint16_t>{RUZID_EVENT_POKE, RUZID_EVENT_ADVISE_DATA}));
  clients_.clear();
  Simple("term");
}

}  // namespace
}  // namespace ruzid::test

// Several forms in one module: every form's conversations share the one
// library, its DDEML instance and its handlers. Two servers on one topic
// name under two services, a System topic after the instance has ended,
// two client conversations of one service, a server that withdraws its name
// and offers it again, and the handle a conversation leaves when it ends.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFirstClient = 1025;
constexpr uint32_t kFirstServer = 2049;

std::string Z(const std::string& text) {
  return text + std::string(1, '\0');
}

// The form events as (type, item number, event target), in order.
struct FormEvent {
  uint16_t type;
  uint16_t item;
  uint32_t target;
  bool operator==(const FormEvent&) const = default;
};

void PrintTo(const FormEvent& e, std::ostream* os) {
  *os << "{" << e.type << ", " << e.item << ", " << e.target << "}";
}

std::vector<FormEvent> FormEvents(const RecordingHost& host) {
  std::vector<FormEvent> out;
  for (const PostedEvent& e : host.PostedEvents()) {
    out.push_back({e.eventType, e.itemNumber, e.eventTarget});
  }
  return out;
}

// How many uses of `hsz` instance `inst` holds: each is given back once.
int UsesHeld(DWORD inst, uint32_t hsz) {
  int uses = 0;
  while (uses < 100 && DdeFreeStringHandle(inst, ToHsz(hsz))) ++uses;
  return uses;
}

// The name a parameterised case is shown with.
struct NameOfCaseFn {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& p) const {
    return p.param.name;
  }
};
constexpr NameOfCaseFn kNameOfCase;

class SharedModule : public BridgeTest {
 protected:
  void TearDown() override {
    clients_.clear();
    servers_.clear();
    BridgeTest::TearDown();
  }

  // Opens a conversation ("clnt" or "srvr") for `form`.
  BridgeRequest Open(HostContext& form, std::string_view code, std::string_view service,
                     std::string_view topic, uint16_t mode, ItemTable& items) {
    BridgeRequest r =
        OpenRequest(code, service, topic, mode, static_cast<uint32_t>(items.Size()), 0);
    Ruzid(form, r, items.Size() != 0 ? items.Data() : nullptr);
    return r;
  }

  // A data operation of one item on `handle`: the request as it came back
  // and the bytes delivered.
  std::pair<BridgeRequest, std::string> Data(std::string_view code, uint32_t handle,
                                             std::string_view item, const std::string& value = {}) {
    const size_t size = value.empty() ? 40 : value.size();
    ItemTable table{{static_cast<uint32_t>(size), std::string(item)}};
    Buffers buffers({size});
    if (!value.empty()) buffers.Set(0, value);
    BridgeRequest r = HandleRequest(code, handle, 1);
    Ruzid(r, table.Data(), buffers.All());
    return {r, buffers.Str(0).substr(0, code == "updt" ? size : table[0].itemValue)};
  }
  std::string Read(std::string_view code, uint32_t handle, std::string_view item) {
    const auto [r, bytes] = Data(code, handle, item);
    EXPECT_EQ(r.returnCode, 0) << code;
    return bytes;
  }
  void Update(uint32_t handle, std::string_view item, const std::string& value) {
    EXPECT_EQ(Data("updt", handle, item, value).first.returnCode, 0);
  }

  // A peer client connected to `service` and `topic`; null when refused.
  PeerClient* ConnectPeer(std::string_view service, std::string_view topic) {
    clients_.push_back(std::make_unique<PeerClient>());
    if (!clients_.back()->Connect(service, topic)) return nullptr;
    return clients_.back().get();
  }
  PeerServer& AddServer(std::string_view service, std::string_view topic) {
    servers_.push_back(std::make_unique<PeerServer>(service, topic));
    return *servers_.back();
  }

  static const bridge::ConversationRecord& Client(int index) {
    return *bridge::State().clientTable[static_cast<size_t>(index)];
  }

  HostContext formB_ = MakeHostContext(0x4812, "FORM-B");
  std::vector<std::unique_ptr<PeerClient>> clients_;
  std::vector<std::unique_ptr<PeerServer>> servers_;
};

// ---- Two servers on one topic name under two services ----

// Form A serves PRICES/NYSE with mode 0, form B RATES/NYSE with mode 3;
// each has an item "Last" with a value of its own.
struct TwoServersCase {
  bool bFirst;          // B's server opened before A's
  std::string service;  // the service the peer talks to
};

void PrintTo(const TwoServersCase& c, std::ostream* os) {
  *os << (c.bFirst ? "B first, " : "A first, ") << c.service;
}

class TwoServices : public SharedModule, public ::testing::WithParamInterface<TwoServersCase> {
 protected:
  struct Form {
    uint16_t mode;
    uint32_t target;
    std::string value;
    uint32_t handle = 0;
  };

  void SetUp() override {
    ItemTable itemsA{{a_.target, "Last"}};
    ItemTable itemsB{{b_.target, "Last"}};
    const auto openA = [&] {
      a_.handle = Open(context_, "srvr", "PRICES", "NYSE", a_.mode, itemsA).handle;
    };
    const auto openB = [&] {
      b_.handle = Open(formB_, "srvr", "RATES", "NYSE", b_.mode, itemsB).handle;
    };
    if (GetParam().bFirst) {
      openB();
      openA();
    } else {
      openA();
      openB();
    }
    ASSERT_NE(a_.handle, 0u);
    ASSERT_NE(b_.handle, 0u);
    Update(a_.handle, "Last", a_.value);
    Update(b_.handle, "Last", b_.value);
    host_.Clear();
  }

  Form& Own() { return GetParam().service == "PRICES" ? a_ : b_; }
  Form& Other() { return GetParam().service == "PRICES" ? b_ : a_; }

  Form a_{0, 10, "a-value"};
  Form b_{3, 20, "b-value"};
};

TEST_P(TwoServices, EachConversationReachesItsOwnForm) {
  PeerClient* client = ConnectPeer(GetParam().service, "NYSE");
  ASSERT_NE(client, nullptr);
  const Form& own = Own();
  const Form& other = Other();

  EXPECT_EQ(client->Request("Last"), Z(own.value));

  // Advise requests too, whichever form's update runs the advise round.
  ASSERT_TRUE(client->StartAdvise("Last"));
  Update(own.handle, "Last", "own-two");
  Update(other.handle, "Last", "other");
  Pump();
  ASSERT_FALSE(client->advised.empty());
  for (const auto& [item, bytes] : client->advised) EXPECT_EQ(bytes, Z("own-two")) << item;

  // The own form's mode decides, and the own form stores and is told.
  const bool pokes = (own.mode & 2) != 0;
  const bool executes = (own.mode & 1) != 0;
  EXPECT_EQ(client->Poke("Last", Z("poked")), pokes);
  EXPECT_EQ(client->Execute(Z("[cmd]")), executes);
  std::vector<FormEvent> expected;
  if (pokes) expected.push_back({RUZID_EVENT_POKE, 1, own.target});
  if (executes) expected.push_back({RUZID_EVENT_EXECUTE, 1, own.target});
  EXPECT_EQ(FormEvents(host_), expected);
  EXPECT_EQ(Read("prqs", own.handle, "Last"), pokes ? Z("poked") : "");
  EXPECT_EQ(Read("xrqs", own.handle, "Last"), executes ? Z("[cmd]") : "");
  EXPECT_EQ(Read("prqs", other.handle, "Last"), "");
  EXPECT_EQ(Read("xrqs", other.handle, "Last"), "");
}

// Many conversations open at once, from one peer to both forms, some ended
// on the way: each that stays, and each made after the ends, still reaches
// the form of its own service.
TEST_P(TwoServices, ManyConversationsEachKeepTheirOwnForm) {
  test::DdePeer peer;
  ASSERT_TRUE(peer.Start(APPCMD_CLIENTONLY));
  struct Open {
    HCONV conv;
    const Form* form;
  };
  std::vector<Open> open;
  const auto connect = [&](int i) {
    const bool toA = i % 2 == 0;
    const HCONV conv = peer.Connect(toA ? "PRICES" : "RATES", "NYSE");
    ASSERT_NE(conv, nullptr);
    open.push_back({conv, toA ? &a_ : &b_});
  };
  for (int i = 0; i < 120; ++i) connect(i);
  for (size_t i = 0; i < open.size(); i += 3) {
    ASSERT_TRUE(peer.Disconnect(open[i].conv));
    open[i].conv = nullptr;
  }
  for (int i = 0; i < 40; ++i) connect(i + 1);
  for (const Open& o : open) {
    if (o.conv != nullptr) {
      EXPECT_EQ(peer.Request(o.conv, "Last"), Z(o.form->value));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoServices,
                         ::testing::Values(TwoServersCase{false, "PRICES"},
                                           TwoServersCase{false, "RATES"},
                                           TwoServersCase{true, "PRICES"},
                                           TwoServersCase{true, "RATES"}));

// A connect names a service and a topic; a server record must have both.
struct ConnectCase {
  std::string service;
  std::string topic;
  bool connects;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
  *os << c.service << "/" << c.topic << " " << c.connects;
}

class ConnectNames : public SharedModule, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectNames, ComparesTheServiceAndTheTopic) {
  ItemTable none;
  ASSERT_EQ(Open(context_, "srvr", "PRICES", "NYSE", 3, none).returnCode, 0);
  ASSERT_EQ(Open(formB_, "srvr", "RATES", "LSE", 3, none).returnCode, 0);
  EXPECT_EQ(ConnectPeer(GetParam().service, GetParam().topic) != nullptr, GetParam().connects);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConnectNames,
                         ::testing::Values(ConnectCase{"PRICES", "NYSE", true},
                                           ConnectCase{"RATES", "LSE", true},
                                           ConnectCase{"RATES", "System", true},
                                           ConnectCase{"RATES", "NYSE", false},
                                           ConnectCase{"PRICES", "LSE", false}));

// ---- The System topic after the module's DDEML instance has ended ----

struct InstanceEndCase {
  std::string name;
  bool withClient;  // a client conversation is open beside the server
  std::vector<std::pair<std::string, uint32_t>> closes;
};

void PrintTo(const InstanceEndCase& c, std::ostream* os) {
  *os << c.name;
}

class SystemTopicAgain : public SharedModule,
                         public ::testing::WithParamInterface<InstanceEndCase> {};

TEST_P(SystemTopicAgain, AnswersForTheNextServer) {
  const InstanceEndCase& c = GetParam();
  ItemTable items{{10, "Last"}};
  ASSERT_EQ(Open(context_, "srvr", "FIRST", "One", 3, items).handle, kFirstServer);
  if (c.withClient) {
    AddServer("Quotes", "Prices");
    ItemTable wanted{{20, "Gold"}};
    ASSERT_EQ(Open(formB_, "clnt", "Quotes", "Prices", 1, wanted).handle, kFirstClient);
  }
  ASSERT_NE(ConnectPeer("FIRST", "System"), nullptr);
  clients_.clear();
  for (const auto& [code, handle] : c.closes) ASSERT_EQ(Simple(code, handle), 0) << code;
  ASSERT_EQ(ddesub::State().instanceCount, 0) << "the instance has ended";

  ASSERT_EQ(Open(formB_, "srvr", "SECOND", "Two", 3, items).returnCode, 0);
  PeerClient* client = ConnectPeer("SECOND", "System");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Request("Topics"), Z("Two\tSystem"));
  EXPECT_FALSE(client->StartAdvise("Topics")) << "advise links on System are refused";
  PeerClient* plain = ConnectPeer("SECOND", "Two");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->StartAdvise("Last"));
}

INSTANTIATE_TEST_SUITE_P(
    Closes, SystemTopicAgain,
    ::testing::Values(InstanceEndCase{"term", false, {{"term", 0}}},
                      InstanceEndCase{"disc", false, {{"disc", kFirstServer}}},
                      // The last slot given back is a client's.
                      InstanceEndCase{
                          "clientLast", true, {{"disc", kFirstServer}, {"disc", kFirstClient}}}),
    kNameOfCase);

TEST_F(SharedModule, TheSystemTopicOutlivesAServerWhileTheInstanceLives) {
  ItemTable items{{10, "Last"}};
  ASSERT_EQ(Open(context_, "srvr", "FIRST", "One", 3, items).handle, kFirstServer);
  ASSERT_EQ(Open(formB_, "srvr", "SECOND", "Two", 3, items).handle, kFirstServer + 1);
  const ddesub::StringHandle system = bridge::State().hszSystemTopic;
  ASSERT_EQ(Simple("disc", kFirstServer), 0);
  EXPECT_EQ(bridge::State().hszSystemTopic, system);
  PeerClient* client = ConnectPeer("SECOND", "System");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Request("Topics"), Z("Two\tSystem"));
}

// The last server is closed; a peer told inside that close that its
// conversation ended makes two forms open servers on one topic under two
// services, and another peer connects to the second at once. The new
// instance's System topic and the conversation learnt there outlive the
// close that ended the old instance.
TEST_F(SharedModule, ServersOpenedInsideTheLastCloseKeepTheirSystemTopicAndConversations) {
  ItemTable items{{10, "Last"}};
  ASSERT_EQ(Open(context_, "srvr", "FIRST", "One", 3, items).handle, kFirstServer);
  PeerClient* told = ConnectPeer("FIRST", "One");
  ASSERT_NE(told, nullptr);
  const ddesub::StringHandle oldSystem = bridge::State().hszSystemTopic;
  HostContext formC = MakeHostContext(0x4813, "FORM-C");
  PeerClient* early = nullptr;
  uint32_t handleA = 0;
  uint32_t handleB = 0;
  int opens = 0;
  told->onEvent = [&](const PeerEvent& e) {
    if (e.type != XTYP_DISCONNECT || opens++ != 0) return;
    ItemTable a{{10, "Last"}};
    ItemTable b{{10, "Last"}};
    handleA = Open(formB_, "srvr", "SVCA", "Counter", 3, a).handle;
    handleB = Open(formC, "srvr", "SVCB", "Counter", 3, b).handle;
    early = ConnectPeer("SVCB", "Counter");
  };
  ASSERT_EQ(Simple("disc", kFirstServer), 0);
  told->onEvent = nullptr;
  ASSERT_EQ(opens, 1) << "the peer heard its conversation end inside the close";
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(ddesub::State().instanceCount, 2);
  EXPECT_NE(bridge::State().hszSystemTopic, ddesub::kNoString);
  EXPECT_TRUE(bridge::State().hszSystemTopic != oldSystem ||
              UsesHeld(ddesub::Field(ddesub::State().sharedInst), ddesub::Field(oldSystem)) > 0)
      << "the System topic's handle is one the new instance holds";

  ASSERT_NE(handleA, 0u);
  ASSERT_NE(handleB, 0u);
  Update(handleA, "Last", "a");
  Update(handleB, "Last", "b");
  EXPECT_EQ(early->Request("Last"), Z("b")) << "answered by the server it connected to";
  PeerClient* system = ConnectPeer("SVCB", "System");
  ASSERT_NE(system, nullptr) << "the new server's System topic is reached";
  EXPECT_EQ(system->Request("Topics"), Z("Counter\tCounter\tSystem"));
}

// ---- Two client conversations of one service ----

// Form A is a client of Quotes/Prices, form B of Quotes/Metals, both served
// by one peer.
class TwoClients : public SharedModule {
 protected:
  void SetUp() override {
    PeerServer& peer = AddServer("Quotes", "Prices");
    peer.peer.AddTopic("Metals");
    peer.SetValue("Gold", "1");
    peer.SetValue("Tin", "2");
    peer.SetValue("Lead", "3");
    ItemTable itemsA{{10, "Gold"}};
    ItemTable itemsB{{20, "Tin"}, {30, "Lead"}};
    ASSERT_EQ(Open(context_, "clnt", "Quotes", "Prices", 0, itemsA).handle, kFirstClient);
    ASSERT_EQ(Open(formB_, "clnt", "Quotes", "Metals", 0, itemsB).handle, kFirstClient + 1);
    host_.Clear();
  }
  PeerServer& Peer() { return *servers_.front(); }
};

TEST_F(TwoClients, EveryConversationOfTheServiceHearsItGo) {
  Peer().Unregister();
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_UNREGISTERED, 1, 10},
                                                       {RUZID_EVENT_UNREGISTERED, 1, 20},
                                                       {RUZID_EVENT_UNREGISTERED, 2, 30}}));
}

TEST_F(TwoClients, EveryConversationOfTheServiceConnectsAgain) {
  const ddesub::ConversationHandle oldA = Client(0).Client().hConv;
  const ddesub::ConversationHandle oldB = Client(1).Client().hConv;
  servers_.clear();  // ends both conversations and unregisters
  Pump();
  PeerServer& again = AddServer("Quotes", "Prices");
  again.peer.AddTopic("Metals");
  again.SetValue("Gold", "new-1");
  again.SetValue("Tin", "new-2");
  Pump();

  EXPECT_EQ(again.peer.Conversations().size(), 2u);
  EXPECT_EQ(again.adviseStarts, (std::vector<std::string>{"Gold", "Tin", "Lead"}));
  EXPECT_NE(Client(0).Client().hConv, ddesub::kNoConversation);
  EXPECT_NE(Client(1).Client().hConv, ddesub::kNoConversation);
  EXPECT_NE(Client(0).Client().hConv, oldA);
  EXPECT_NE(Client(1).Client().hConv, oldB);
  EXPECT_NE(Client(0).slotNumber, Client(1).slotNumber) << "each in its own slot";
  EXPECT_EQ(Read("rqst", kFirstClient, "Gold"), "new-1");
  EXPECT_EQ(Read("rqst", kFirstClient + 1, "Tin"), "new-2");
}

// ---- A server that withdraws its name and offers it again ----

struct RegisterAgainCase {
  std::string name;
  bool endsConversation;  // the server ends the conversation first
  bool acceptsAgain;      // it accepts the form's new connect
};

void PrintTo(const RegisterAgainCase& c, std::ostream* os) {
  *os << c.name;
}

class RegistersAgain : public SharedModule,
                       public ::testing::WithParamInterface<RegisterAgainCase> {};

TEST_P(RegistersAgain, TheFormKeepsOneConversationThatDiscEnds) {
  const RegisterAgainCase& c = GetParam();
  PeerServer& peer = AddServer("Quotes", "Prices");
  peer.SetValue("Gold", "1");
  ItemTable items{{10, "Gold"}};
  ASSERT_EQ(Open(context_, "clnt", "Quotes", "Prices", 0, items).handle, kFirstClient);
  const ddesub::ConversationHandle first = Client(0).Client().hConv;
  ASSERT_EQ(peer.peer.Conversations().size(), 1u);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (c.endsConversation) {
      for (HCONV conv : std::vector<HCONV>(peer.peer.Conversations())) peer.peer.Disconnect(conv);
      Pump();
    }
    peer.Unregister();
    Pump();
    peer.peer.answers.connects = c.acceptsAgain;
    ASSERT_TRUE(peer.peer.Register("Quotes"));
    Pump();

    EXPECT_EQ(peer.peer.Conversations().size(), c.acceptsAgain ? 1u : 0u);
    if (c.acceptsAgain) {
      EXPECT_NE(Client(0).Client().hConv, ddesub::kNoConversation);
      EXPECT_NE(Client(0).Client().hConv, first);
    } else {
      EXPECT_EQ(Client(0).Client().hConv, ddesub::kNoConversation) << "no conversation came";
    }
  }

  // Advise data comes once, over the one conversation.
  host_.Clear();
  peer.Advise("Gold", "2");
  Pump();
  const std::vector<FormEvent> advised{{RUZID_EVENT_ADVISE_DATA, 1, 10}};
  EXPECT_EQ(FormEvents(host_), c.acceptsAgain ? advised : std::vector<FormEvent>{});
  EXPECT_EQ(Read("rqst", kFirstClient, "Gold"), c.acceptsAgain ? "2" : "");

  EXPECT_EQ(Simple("disc", kFirstClient), 0);
  EXPECT_TRUE(peer.peer.Conversations().empty()) << "no conversation outlives disc";
}

INSTANTIATE_TEST_SUITE_P(Ways, RegistersAgain,
                         ::testing::Values(RegisterAgainCase{"KeepsTheConversation", false, true},
                                           RegisterAgainCase{"EndsTheConversation", true, true},
                                           RegisterAgainCase{"KeepsItAndRefusesTheNewOne", false,
                                                             false}),
                         kNameOfCase);

// ---- The handle an ended conversation leaves ----

TEST_F(SharedModule, AnEndedConversationKeepsNoHandleThatALaterOneCouldHave) {
  PeerServer& peer = AddServer("Quotes", "Prices");
  peer.SetValue("Gold", "1");
  ItemTable items{{10, "Gold"}};
  ASSERT_EQ(Open(context_, "clnt", "Quotes", "Prices", 0, items).handle, kFirstClient);
  peer.Advise("Gold", "kept");
  Pump();
  const ddesub::ConversationHandle dead = Client(0).Client().hConv;
  const ddesub::StringHandle hszGold = Client(0).Client().items[0].hszItem;
  ASSERT_NE(dead, ddesub::kNoConversation);
  host_.Clear();
  peer.peer.Disconnect(peer.peer.Conversations().front());
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_DISCONNECTED, 1, 10}}));
  EXPECT_EQ(Client(0).Client().hConv, ddesub::kNoConversation);
  EXPECT_EQ(Read("recv", kFirstClient, "Gold"), Z("kept")) << "the stored value stays";
  EXPECT_EQ(Read("rqst", kFirstClient, "Gold"), "") << "refused";

  // DDEML gives the dead value to a later conversation, which brings advise
  // data and ends: neither is taken for the form's conversation.
  host_.Clear();
  std::string bytes = Z("other");
  HDDEDATA data =
      DdeCreateDataHandle(peer.Inst(), reinterpret_cast<LPBYTE>(bytes.data()),
                          static_cast<DWORD>(bytes.size()), 0, peer.Hsz("Gold"), CF_TEXT, 0);
  uint8_t registered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 0;
  RUZID0CLIENT(XTYP_ADVDATA, CF_TEXT, ddesub::Field(dead), ddesub::Field(Client(0).hszTopic),
               ddesub::Field(hszGold), FromHandle(data), 0, 0, &registered, &replyHandle,
               &replyResult);
  RUZID0CLIENT(XTYP_DISCONNECT, 0, ddesub::Field(dead), 0, 0, 0, 0, 0, &registered, &replyHandle,
               &replyResult);
  DdeFreeDataHandle(data);
  EXPECT_TRUE(host_.PostedEvents().empty());
  EXPECT_EQ(Read("recv", kFirstClient, "Gold"), Z("kept"));
}

// ---- What an event reads, and what a close gives back ----

// The advise data is read for each (record, item) pair it is stored with:
// for none when the conversation's link mode is 1 or no item has the name.
struct AdviseReadCase {
  std::string name;
  uint16_t mode;
  std::vector<std::string> items;
  size_t reads;
};

void PrintTo(const AdviseReadCase& c, std::ostream* os) {
  *os << c.name;
}

class AdviseReads : public SharedModule, public ::testing::WithParamInterface<AdviseReadCase> {};

TEST_P(AdviseReads, OnePerItemItIsStoredWith) {
  const AdviseReadCase& c = GetParam();
  PeerServer& peer = AddServer("Quotes", "Prices");
  peer.SetValue("Gold", "1");
  ItemTable items;
  uint32_t target = 10;
  for (const std::string& name : c.items) items.Add(target++, name);
  ASSERT_EQ(Open(context_, "clnt", "Quotes", "Prices", c.mode, items).returnCode, 0);
  // With link mode 1 there is no advise link: the data is handed to the
  // entry as DDEML would.
  std::string bytes = Z("42");
  HDDEDATA data =
      DdeCreateDataHandle(peer.Inst(), reinterpret_cast<LPBYTE>(bytes.data()),
                          static_cast<DWORD>(bytes.size()), 0, peer.Hsz("Gold"), CF_TEXT, 0);
  const uint32_t hszGold = FromHandle(peer.Hsz("Gold"));
  const auto readsSoFar = [] {
    return ddeml_call_count("DdeGetData") + ddeml_call_count("DdeAccessData");
  };
  const unsigned long before = readsSoFar();
  uint8_t registered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 0;
  RUZID0CLIENT(XTYP_ADVDATA, CF_TEXT, ddesub::Field(Client(0).Client().hConv),
               ddesub::Field(Client(0).hszTopic), hszGold, FromHandle(data), 0, 0, &registered,
               &replyHandle, &replyResult);
  const unsigned long reads = readsSoFar() - before;
  DdeFreeDataHandle(data);
  EXPECT_EQ(reads, c.reads);
  EXPECT_EQ(host_.Requests(1008).size(), c.mode == 1 ? 0u : c.reads);
}

INSTANTIATE_TEST_SUITE_P(Items, AdviseReads,
                         ::testing::Values(AdviseReadCase{"OneItem", 0, {"Gold"}, 1},
                                           AdviseReadCase{
                                               "TwoOfTheName", 0, {"Gold", "Tin", "Gold"}, 2},
                                           AdviseReadCase{"NoneOfTheName", 0, {"Tin"}, 0},
                                           AdviseReadCase{"LinkModeOne", 1, {"Gold", "Gold"}, 0}),
                         kNameOfCase);

TEST_F(SharedModule, DiscChoosesTheSideByTheWholeHandle) {
  ItemTable none;
  ASSERT_EQ(Open(context_, "srvr", "SVC", "Topic", 3, none).handle, kFirstServer);
  AddServer("Quotes", "Prices");
  ASSERT_EQ(Open(context_, "clnt", "Quotes", "Prices", 1, none).handle, kFirstClient);
  // Above 16 bits these are no client handles: the server side, where the
  // low 16 bits name no entry.
  for (const uint32_t handle : {kFirstClient + 0x10000u, kFirstClient + 0xFFFF0000u}) {
    EXPECT_EQ(Simple("disc", handle), RUZID_BAD_HANDLE) << handle;
  }
  EXPECT_NE(bridge::State().clientTable[0], nullptr);
  EXPECT_NE(bridge::State().serverTable[0], nullptr);
  Simple("term");
}

TEST_F(SharedModule, ClosingAServerGivesBackItsNames) {
  // A client conversation keeps the module's instance, so its counts of
  // uses can be looked at after the close.
  // Its names differ from every name of the server, without regard to case.
  AddServer("Quotes", "Desk");
  ItemTable wanted{{10, "Gold"}};
  ItemTable items{{20, "Last"}, {30, "Bid"}};
  ASSERT_EQ(Open(context_, "srvr", "PRICES", "NYSE", 3, items).handle, kFirstServer);
  ASSERT_EQ(Open(formB_, "clnt", "Quotes", "Desk", 1, wanted).handle, kFirstClient);
  PeerClient* client = ConnectPeer("PRICES", "NYSE");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->StartAdvise("Last"));
  const bridge::ConversationRecord& server = *bridge::State().serverTable[0];
  const std::vector<ddesub::StringHandle> names{server.Server().items[0].hszItem,
                                                server.Server().items[1].hszItem, server.hszTopic,
                                                server.hszService};
  const DWORD inst = ddesub::Field(ddesub::State().sharedInst);
  ASSERT_NE(inst, 0u);

  ASSERT_EQ(Simple("disc", kFirstServer), 0);
  ASSERT_EQ(ddesub::Field(ddesub::State().sharedInst), inst) << "the client keeps the instance";
  for (const ddesub::StringHandle hsz : names) {
    EXPECT_EQ(UsesHeld(inst, ddesub::Field(hsz)), 0) << ddesub::Field(hsz);
  }
}

}  // namespace
}  // namespace ruzid::test

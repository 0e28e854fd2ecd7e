// Client transactions of DDESUB against peer servers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddesub/own_block.h"
#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/recorded_calls.h"
#include "tests/ddesub/test_handler.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

// Copies the characters only, with no terminating zero; a case that needs one adds it itself, so
// Bytes(std::string("abc") + '\0') is four bytes.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Takes the whole fixed area instead of stopping at a zero byte, so a comparison also covers the
// padding behind the text.
std::string DataText(const DdeSubRequest& r) {
  return std::string(reinterpret_cast<const char*>(r.data), DDESUB_DATA_SIZE);
}

// Slot 1 is a client connected to the peer's service "PSVC", topic "T";
// hConv is its conversation and hszClientItem the handle of "Item".
class ClientTest : public DdeSubTest {
 protected:
  // The order matters: the peer registers before the client opens, because a connect list made
  // while no server is registered is 0 and would hold no conversation to query.
  void SetUp() override {
    DdeSubTest::SetUp();
    peer_ = std::make_unique<PeerApp>();
    peer_->Register("PSVC");
    request_ = NewRequest();
    ASSERT_EQ(OpenClient(*request_, "PSVC", "T"), 1);
    // With 0 as the position, the query gives the first conversation of the slot's list.
    request_->hConv = 0;
    ASSERT_EQ(Call(*request_, DDESUB_QUERY_NEXT_SERVER), DDESUB_RC_OK);
    ASSERT_NE(+request_->hConv, 0u);
    SetName(request_->clientItem, "Item");
    ASSERT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  }
  // Ends the peer while the fixture is still up. Left to the member's destructor, it would go only
  // after the base class's TearDown.
  void TearDown() override {
    peer_.reset();
    DdeSubTest::TearDown();
  }

  std::unique_ptr<PeerApp> peer_;
  std::unique_ptr<DdeSubRequest> request_;
};

// One reply of the peer and the text the caller must find. The text is shorter than the reply when
// a zero byte or the end of the area cuts it.
struct RequestCase {
  const char* what;
  std::vector<uint8_t> reply;
  std::string text;  // expected text, padded with spaces to the whole area
};

// The text ends at the first zero byte or at the end of the area, whichever comes first. The reply
// with a zero byte at position 5 is 105 bytes long, yet its text is "abcd" and its length 4; the
// 20000-byte reply is cut to DDESUB_DATA_SIZE.
TEST_F(ClientTest, RequestLeavesTheReplyTextPaddedWithSpaces) {
  std::vector<uint8_t> zeroAtFive = Bytes("abcd");
  zeroAtFive.push_back(0);
  for (int i = 0; i < 100; ++i) zeroAtFive.push_back('e');
  const std::vector<RequestCase> cases = {
      {"three letters and a zero byte", Bytes(std::string("abc") + '\0'), "abc"},
      {"a zero byte at position 5", zeroAtFive, "abcd"},
      {"20000 bytes without a zero byte", std::vector<uint8_t>(20000, 'x'),
       std::string(DDESUB_DATA_SIZE, 'x')},
      {"first byte zero", std::vector<uint8_t>{0, 'a', 'b'}, ""},
      {"empty reply", {}, ""},
      {"spaces inside stay", Bytes(std::string(" a b ") + '\0'), " a b "},
      {"16384 spaces", std::vector<uint8_t>(DDESUB_DATA_SIZE, ' '),
       std::string(DDESUB_DATA_SIZE, ' ')},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    peer_->items["Item"] = c.reply;
    // The '#' bytes, the length 77 and the zero handle are leftovers that the call must replace;
    // anything it fails to write shows up in the checks below.
    std::memset(request_->data, '#', DDESUB_DATA_SIZE);
    ddesub_set_data_length(request_.get(), 77);
    request_->hData = 0;
    // The counter runs on through the cases, so each case compares with its own starting value.
    const unsigned long freed = ddeml_call_count("DdeFreeDataHandle");
    ASSERT_EQ(Call(*request_, DDESUB_REQUEST), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, 0);
    EXPECT_EQ(ddesub_data_length(request_.get()), c.text.size());
    std::string expected = c.text;
    expected.resize(DDESUB_DATA_SIZE, ' ');
    EXPECT_EQ(DataText(*request_), expected);
    // The field keeps the handle's number although the reply has been freed. It shows that a reply
    // came, but the data can no longer be read through it.
    EXPECT_NE(+request_->hData, 0u);
    EXPECT_EQ(Slot(1).lastResult, +request_->hData);
    EXPECT_EQ(ddeml_call_count("DdeFreeDataHandle"), freed + 1) << "the reply is freed";
  }
}

// A missing reply is no error to the caller: the return code is OK and ddeError is 0, as for an
// empty reply, which also has length 0. The difference is in hData, which an empty reply sets and
// a missing one leaves alone, and in the slot's lastResult, which is 0 here.
TEST_F(ClientTest, RequestWithoutAReplyLeavesSpacesAndTheCallersHandle) {
  struct Case {
    const char* what;
    bool block;
  };
  for (const Case& c : {Case{"item refused", false}, Case{"no answer in time", true}}) {
    SCOPED_TRACE(c.what);
    peer_->items.clear();
    peer_->blockRequests = c.block;
    std::memset(request_->data, '#', DDESUB_DATA_SIZE);
    ddesub_set_data_length(request_.get(), 77);
    request_->hData = 0x55;
    EXPECT_EQ(Call(*request_, DDESUB_REQUEST), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, 0);
    EXPECT_EQ(ddesub_data_length(request_.get()), 0u);
    EXPECT_EQ(DataText(*request_), std::string(DDESUB_DATA_SIZE, ' '));
    EXPECT_EQ(+request_->hData, 0x55u);
    EXPECT_EQ(Slot(1).lastResult, 0u);
  }
}

// A nested DDESUB call inside the transaction makes another slot current;
// each transaction still finishes with its own slot.
TEST_F(ClientTest, TransactionsKeepTheirSlotWhenANestedCallChangesTheCurrentSlot) {
  auto other = NewRequest();
  other->role = 3;
  ASSERT_EQ(Call(*other, DDESUB_INITIALIZE), DDESUB_RC_OK);
  ASSERT_EQ(other->slotNumber, 2);
  peer_->Serve("Item", "value");
  struct Case {
    uint16_t code;
    UINT peerSees;
  };
  for (const Case& c :
       {Case{DDESUB_REQUEST, XTYP_REQUEST}, Case{DDESUB_POKE, XTYP_POKE},
        Case{DDESUB_EXECUTE, XTYP_EXECUTE}, Case{DDESUB_ADVISE_START, XTYP_ADVSTART}}) {
    SCOPED_TRACE(c.code);
    State().slots[0].lastResult = 0;
    const UINT type = c.peerSees;
    peer_->onEvent = [&other, type](const PeerEvent& e) {
      if (e.type == type) MakeCurrent(*other, 2);
    };
    request_->slotNumber = 1;
    request_->role = DDESUB_ROLE_CLIENT;
    ddesub_set_data_length(request_.get(), 3);
    ASSERT_EQ(Call(*request_, c.code), DDESUB_RC_OK);
    EXPECT_EQ(Place(State().currentSlot), 1u) << "the nested call ran";
    EXPECT_NE(Slot(1).lastResult, 0u);
    EXPECT_EQ(Slot(2).lastResult, 0u);
  }
  EXPECT_EQ(ddeml_call_count("DdeGetLastError"), 0u) << "every transaction succeeded";
}

// A handler that calls DDESUB again with the very block of the call that is
// waiting, and fails there: once the outer call returns, the block holds the
// outer call's own outcome, not the nested one's.
TEST_F(ClientTest, TheBlockEndsWithTheOuterCallsOutcomeWhenANestedCallOnItFails) {
  peer_->Serve("Item", "value");
  for (const uint16_t code : {uint16_t{DDESUB_REQUEST}, uint16_t{DDESUB_POKE}}) {
    SCOPED_TRACE(code);
    DdeSubRequest& block = *request_;
    bool nested = false;
    peer_->onEvent = [&block, &nested](const PeerEvent& e) {
      if (e.type != XTYP_REQUEST && e.type != XTYP_POKE) return;
      nested = true;
      const uint16_t function = block.functionCode;
      block.functionCode = DDESUB_REGISTER_SERVICE;
      block.slotNumber = 0;
      DDESUB(&block);
      EXPECT_EQ(+block.returnCode, DDESUB_RC_BAD_SLOT) << "the nested call failed";
      block.functionCode = function;
      block.slotNumber = 1;
    };
    request_->slotNumber = 1;
    request_->role = DDESUB_ROLE_CLIENT;
    ddesub_set_data_length(request_.get(), 3);
    EXPECT_EQ(Call(*request_, code), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, 0);
    EXPECT_TRUE(nested);
  }
}

// A nested call inside the transaction gives the slot back while another
// slot keeps the instance: the function still finishes in the instance it
// started with.
TEST_F(ClientTest, TransactionsFinishInTheirInstanceWhenANestedCallReleasesTheSlot) {
  auto other = NewRequest();
  other->role = 3;
  ASSERT_EQ(Call(*other, DDESUB_INITIALIZE), DDESUB_RC_OK);
  const uint32_t inst = Field(State().sharedInst);
  auto release = [&other](UINT type) {
    return [&other, type](const PeerEvent& e) {
      if (e.type != type) return;
      other->slotNumber = 1;
      other->role = DDESUB_ROLE_CLIENT;
      other->functionCode = DDESUB_UNINITIALIZE;
      DDESUB(other.get());
    };
  };

  // The advise gives back the one use of the item string that it made.
  peer_->onEvent = release(XTYP_ADVSTART);
  SetName(request_->clientItem, "Ticker");
  request_->role = DDESUB_ROLE_CLIENT;
  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_OK);
  ASSERT_FALSE(Slot(1).HasInstance()) << "the nested release ran";
  EXPECT_FALSE(DdeFreeStringHandle(inst, ddepeer::HandleFromNumber<HSZ>(request_->hszClientItem)))
      << "no use of the item is left behind";

  // A refused poke reports the refusal, not a missing instance.
  other->role = 3;
  other->functionCode = DDESUB_INITIALIZE;
  DDESUB(other.get());
  ASSERT_EQ(other->slotNumber, 1);  // slot 1 in use again; the poke goes on hConv
  peer_->acceptPokes = false;
  peer_->onEvent = release(XTYP_POKE);
  request_->slotNumber = 1;
  ddesub_set_data_length(request_.get(), 3);
  ASSERT_EQ(Call(*request_, DDESUB_POKE), DDESUB_RC_OK);
  ASSERT_FALSE(Slot(1).HasInstance()) << "the nested release ran";
  EXPECT_EQ(+request_->ddeError, DMLERR_NOTPROCESSED);
}

// The bytes sent are the smaller of dataLength and the size of the area: 5 gives 5, and 20000
// gives DDESUB_DATA_SIZE.
struct SendCase {
  const char* what;
  uint16_t code;
  uint32_t length;  // dataLength
  size_t sent;      // bytes the peer receives
};

TEST_F(ClientTest, PokeAndExecuteSendExactlyDataLengthBytes) {
  const std::vector<SendCase> cases = {
      {"poke of five bytes", DDESUB_POKE, 5, 5},
      {"poke of nothing", DDESUB_POKE, 0, 0},
      {"poke of the whole area", DDESUB_POKE, DDESUB_DATA_SIZE, DDESUB_DATA_SIZE},
      {"poke longer than the area", DDESUB_POKE, 20000, DDESUB_DATA_SIZE},
      {"poke of the largest length", DDESUB_POKE, 0xFFFFFF, DDESUB_DATA_SIZE},
      {"execute of five bytes", DDESUB_EXECUTE, 5, 5},
      {"execute longer than the area", DDESUB_EXECUTE, 16385, DDESUB_DATA_SIZE},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the events of earlier cases, since the check below expects exactly one.
    peer_->events.clear();
    // Fills the whole area with a repeating alphabet, 'a' at byte 0 and again at byte 26, so that
    // a copy shifted by one byte would not match.
    for (size_t i = 0; i < DDESUB_DATA_SIZE; ++i)
      request_->data[i] = static_cast<uint8_t>('a' + i % 26);
    ddesub_set_data_length(request_.get(), c.length);
    request_->slotNumber = 1;
    EXPECT_EQ(Call(*request_, c.code), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, 0);
    EXPECT_NE(Slot(1).lastResult, 0u);
    const UINT type = c.code == DDESUB_POKE ? XTYP_POKE : XTYP_EXECUTE;
    const auto got = peer_->OfType(type);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(request_->data, request_->data + c.sent));
    // An execute carries no item, so the peer sees an empty name even though hszClientItem is set.
    EXPECT_EQ(got[0].item, c.code == DDESUB_POKE ? "Item" : "");
    EXPECT_EQ(ddesub_data_length(request_.get()), c.length) << "the length is not rewritten";
  }
}

// The return code stays OK when the partner refuses; the refusal is found in ddeError and in a
// zero lastResult. This differs from a refused Request, which leaves ddeError at 0.
TEST_F(ClientTest, RefusedPokeAndExecuteReportTheDdemlError) {
  peer_->acceptPokes = false;
  peer_->acceptExecutes = false;
  for (uint16_t code : {DDESUB_POKE, DDESUB_EXECUTE}) {
    SCOPED_TRACE(code);
    ddesub_set_data_length(request_.get(), 3);
    request_->slotNumber = 1;
    EXPECT_EQ(Call(*request_, code), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, DMLERR_NOTPROCESSED);
    EXPECT_EQ(Slot(1).lastResult, 0u);
  }
}

// Where DDEML returns TRUE for a refused poke and leaves the refusal in the
// result word, the poke is reported refused all the same.
TEST_F(ClientTest, APokeRefusedOnlyInTheResultWordIsReportedRefused) {
  ddeml_refused_pokes_return_true(1);
  // The accepted poke is the counter-check: with the same setting, a poke that the peer takes must
  // not be reported as refused.
  for (bool accepted : {false, true}) {
    SCOPED_TRACE(accepted);
    peer_->acceptPokes = accepted;
    ddesub_set_data_length(request_.get(), 3);
    request_->slotNumber = 1;
    // A leftover nonzero result, which the refused poke has to overwrite with 0.
    State().slots[0].lastResult = 0x77;
    EXPECT_EQ(Call(*request_, DDESUB_POKE), DDESUB_RC_OK);
    EXPECT_EQ(+request_->ddeError, accepted ? 0 : DMLERR_NOTPROCESSED);
    EXPECT_EQ(Slot(1).lastResult != 0, accepted);
  }
  EXPECT_EQ(peer_->OfType(XTYP_POKE).size(), 2u);
}

// Slot 11 lies above the ten slots. The number is checked before any DDEML call, so nothing is
// sent although hConv names a live conversation.
TEST_F(ClientTest, PokeAndExecuteOutOfRangeSendNothing) {
  for (uint16_t code : {DDESUB_POKE, DDESUB_EXECUTE}) {
    SCOPED_TRACE(code);
    request_->slotNumber = 11;
    ddesub_set_data_length(request_.get(), 3);
    const unsigned long calls = TotalDdemlCalls();
    EXPECT_EQ(Call(*request_, code), DDESUB_RC_BAD_SLOT);
    EXPECT_EQ(TotalDdemlCalls(), calls);
    EXPECT_TRUE(peer_->OfType(XTYP_POKE).empty());
    EXPECT_TRUE(peer_->OfType(XTYP_EXECUTE).empty());
  }
}

// Disconnect works from hConv alone. The field keeps its number afterwards, so a nonzero hConv
// does not mean that the conversation still exists.
TEST_F(ClientTest, DisconnectEndsTheConversationAndKeepsTheField) {
  const uint32_t conv = request_->hConv;
  request_->slotNumber = 0;  // not used
  EXPECT_EQ(Call(*request_, DDESUB_DISCONNECT), DDESUB_RC_OK);
  EXPECT_EQ(+request_->hConv, conv);
  // Lets DDEML deliver what is pending before the peer's events are counted.
  ddeml_pump();
  EXPECT_EQ(peer_->OfType(XTYP_DISCONNECT).size(), 1u);
}

TEST_F(ClientTest, AdviseStartStopRunOverTheListAndFreeTheItemHandleOnce) {
  TestHandler handler(0);
  // SetUp opens the slot without a handler, so one is put straight into the slot for the advise
  // data.
  State().slots[0].eventHandler = handler.Ref();
  const unsigned long transactions = ddeml_call_count("DdeClientTransaction");
  const unsigned long frees = ddeml_call_count("DdeFreeStringHandle");
  SetName(request_->clientItem, "Ticker");
  // Cleared so that the nonzero value checked below must come from the advise, which makes the
  // handle from clientItem.
  request_->hszClientItem = 0;
  request_->role = DDESUB_ROLE_CLIENT;
  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeClientTransaction"), transactions + 1);
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), frees + 1);
  EXPECT_NE(+request_->hszClientItem, 0u);
  ASSERT_EQ(peer_->OfType(XTYP_ADVSTART).size(), 1u);
  EXPECT_EQ(peer_->OfType(XTYP_ADVSTART)[0].item, "Ticker");

  // The link is live: the peer's new value reaches the slot's handler.
  peer_->Serve("Ticker", "101");
  DdePostAdvise(peer_->Inst(), peer_->Hsz("T"), peer_->Hsz("Ticker"));
  ddeml_pump();
  EXPECT_EQ(handler.OfType(XTYP_ADVDATA).size(), 1u);

  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_STOP), DDESUB_RC_OK);
  EXPECT_EQ(peer_->OfType(XTYP_ADVSTOP).size(), 1u);
  // Start and stop each make their own handle from the name and free it once, which gives two
  // frees in all.
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), frees + 2);
}

// On the block of an owner that names the item handle it holds, advise
// start and stop use that handle: none is made or given back, and the link
// is live.
TEST_F(ClientTest, AdviseOnAnOwnersBlockUsesTheItemHandleItNames) {
  TestHandler handler(0);
  State().slots[0].eventHandler = handler.Ref();
  SetName(request_->clientItem, "Ticker");
  request_->role = DDESUB_ROLE_CLIENT;
  ASSERT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  const uint32_t held = request_->hszClientItem;
  ASSERT_NE(held, 0u);
  BlockKnowledge known;
  known.KnowName(BlockName::kClientItem, 6);
  known.KnowHandle(BlockName::kClientItem, Kept<StringHandle>(held));
  const unsigned long creates = ddeml_call_count("DdeCreateStringHandleA");
  const unsigned long frees = ddeml_call_count("DdeFreeStringHandle");
  request_->hszClientItem = 0;
  request_->functionCode = DDESUB_ADVISE_START;
  CallOwnBlock(*request_, known);
  ASSERT_EQ(+request_->returnCode, DDESUB_RC_OK);
  EXPECT_EQ(+request_->hszClientItem, held);
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), creates);
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), frees);
  ASSERT_EQ(peer_->OfType(XTYP_ADVSTART).size(), 1u);
  EXPECT_EQ(peer_->OfType(XTYP_ADVSTART)[0].item, "Ticker");
  peer_->Serve("Ticker", "101");
  DdePostAdvise(peer_->Inst(), peer_->Hsz("T"), peer_->Hsz("Ticker"));
  ddeml_pump();
  EXPECT_EQ(handler.OfType(XTYP_ADVDATA).size(), 1u);

  const unsigned long createsBeforeStop = ddeml_call_count("DdeCreateStringHandleA");
  const unsigned long freesBeforeStop = ddeml_call_count("DdeFreeStringHandle");
  request_->functionCode = DDESUB_ADVISE_STOP;
  CallOwnBlock(*request_, known);
  EXPECT_EQ(peer_->OfType(XTYP_ADVSTOP).size(), 1u);
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), createsBeforeStop);
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), freesBeforeStop);
  EXPECT_EQ(HszText(Field(State().sharedInst), held), "Ticker") << "the owner's use is kept";
}

TEST_F(ClientTest, AdviseStartRefusesServerRoleAndFreeSlots) {
  request_->role = DDESUB_ROLE_SERVER;
  const unsigned long calls = TotalDdemlCalls();
  EXPECT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_NOT_CLIENT);
  EXPECT_EQ(TotalDdemlCalls(), calls);
  request_->slotNumber = 0;
  EXPECT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_BAD_SLOT)
      << "the slot is checked before the role";
  // Slot 6 is within the range but not in use, and is refused like slot 0. The role is still that
  // of a server, so this too shows the slot being checked first.
  request_->slotNumber = 6;
  EXPECT_EQ(Call(*request_, DDESUB_ADVISE_STOP), DDESUB_RC_BAD_SLOT);
  EXPECT_EQ(TotalDdemlCalls(), calls);
  EXPECT_TRUE(peer_->OfType(XTYP_ADVSTART).empty());
}

// Every client transaction is synchronous and waits the same time for its
// answer; a DDEML that takes a zero wait as an immediate time-out would keep
// no advise link. The engine here answers at once, so the wait is read off
// the call.
TEST_F(ClientTest, EveryTransactionWaitsForItsAnswer) {
  peer_->Serve("Item", "value");
  struct Case {
    uint16_t code;
    UINT type;
  };
  std::vector<DWORD> waits;
  // The stop comes directly after the start so that there is a link for it to end.
  for (const Case& c : {Case{DDESUB_ADVISE_START, XTYP_ADVSTART},
                        Case{DDESUB_ADVISE_STOP, XTYP_ADVSTOP}, Case{DDESUB_REQUEST, XTYP_REQUEST},
                        Case{DDESUB_POKE, XTYP_POKE}, Case{DDESUB_EXECUTE, XTYP_EXECUTE}}) {
    SCOPED_TRACE(c.code);
    // A new recorder in each round sees only this round's call, so index 0 is the transaction
    // under test.
    CallRecorder recorder;
    request_->slotNumber = 1;
    request_->role = DDESUB_ROLE_CLIENT;
    ddesub_set_data_length(request_.get(), 3);
    ASSERT_EQ(Call(*request_, c.code), DDESUB_RC_OK);
    ASSERT_EQ(recorder.TransactionCalls().size(), 1u);
    EXPECT_EQ(recorder.TransactionCalls()[0].type, c.type);
    EXPECT_NE(recorder.TransactionCalls()[0].timeout, 0u) << "a synchronous call waits";
    waits.push_back(recorder.TransactionCalls()[0].timeout);
  }
  // Compares each wait with the first; all five must be equal, and one that differs would make the
  // count 4.
  EXPECT_EQ(std::count(waits.begin(), waits.end(), waits.front()), std::ssize(waits))
      << "every transaction waits as long";
}

// Three servers of one service: one list, three conversations.
class ThreeServerTest : public DdeSubTest {
 protected:
  // All three peers register before the client opens, since the list takes in the servers that
  // exist when it is made.
  void SetUp() override {
    DdeSubTest::SetUp();
    for (auto& peer : peers_) {
      peer = std::make_unique<PeerApp>();
      peer->Register("MULTI");
    }
    request_ = NewRequest();
    ASSERT_EQ(OpenClient(*request_, "MULTI", "T"), 1);
  }
  void TearDown() override {
    for (auto& peer : peers_) peer.reset();
    DdeSubTest::TearDown();
  }
  std::unique_ptr<PeerApp> peers_[3];
  std::unique_ptr<DdeSubRequest> request_;
};

TEST_F(ThreeServerTest, QueryNextServerWalksTheList) {
  std::vector<uint32_t> seen;
  request_->hConv = 0;
  // Each call takes the previous conversation from hConv and puts the next one there. Three calls
  // give a conversation and the fourth gives 0, so the limit of five only stops a walk that never
  // ends.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Call(*request_, DDESUB_QUERY_NEXT_SERVER), DDESUB_RC_OK);
    if (request_->hConv == 0) break;
    seen.push_back(+request_->hConv);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(+request_->hConv, 0u) << "0 after the last";
}

// One item handle serves the whole list: three transactions but a single free. A handle made for
// each conversation would give three.
TEST_F(ThreeServerTest, AdviseStartRunsOneTransactionPerConversation) {
  const unsigned long transactions = ddeml_call_count("DdeClientTransaction");
  const unsigned long frees = ddeml_call_count("DdeFreeStringHandle");
  SetName(request_->clientItem, "Level");
  request_->role = DDESUB_ROLE_CLIENT;
  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeClientTransaction"), transactions + 3);
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), frees + 1);
  for (auto& peer : peers_) {
    ASSERT_EQ(peer->OfType(XTYP_ADVSTART).size(), 1u);
    EXPECT_EQ(peer->OfType(XTYP_ADVSTART)[0].item, "Level");
  }
}

TEST_F(ThreeServerTest, ConnectListMakesANewListWithoutEndingTheOld) {
  const uint32_t old = Slot(1).conversation;
  // The slot is chosen by connectSlotNumber; slotNumber gets another value to show that it plays
  // no part.
  request_->connectSlotNumber = 1;
  request_->slotNumber = 9;
  ASSERT_EQ(Call(*request_, DDESUB_CONNECT_LIST), DDESUB_RC_OK);
  EXPECT_EQ(request_->slotNumber, 9) << "not read or written";
  EXPECT_NE(+request_->hConvList, 0u);
  EXPECT_NE(+request_->hConvList, old);
  EXPECT_EQ(Slot(1).conversation, +request_->hConvList);
  // Without the pump, a disconnect still pending would go unseen and the empty event lists would
  // prove nothing.
  ddeml_pump();
  for (auto& peer : peers_) EXPECT_TRUE(peer->OfType(XTYP_DISCONNECT).empty());

  // With every server gone, the list is 0 and still marked as a list.
  for (auto& peer : peers_) peer->Unregister("MULTI");
  ASSERT_EQ(Call(*request_, DDESUB_CONNECT_LIST), DDESUB_RC_OK);
  EXPECT_EQ(+request_->hConvList, 0u);
  EXPECT_EQ(Slot(1).conversation, 0u);
  // The kind must stay a list although the value is 0, because it decides whether an advise walks
  // a list or uses the value as one conversation.
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kDdemlList);
}

// Role 3 opens no list, so the slot's value is taken as a conversation itself: one transaction and
// no DdeQueryNextServer call.
TEST_F(DdeSubTest, AdviseOnASlotWithoutAListUsesItsOneConversation) {
  auto request = NewRequest();
  request->role = 3;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  State().slots[0].conversation = 0x1234;  // as a confirmed connect leaves it
  // Only the request's role changes, to pass the advise's role check; the slot stays as Initialize
  // left it.
  request->role = DDESUB_ROLE_CLIENT;
  SetName(request->clientItem, "X");
  const unsigned long transactions = ddeml_call_count("DdeClientTransaction");
  EXPECT_EQ(Call(*request, DDESUB_ADVISE_START), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeClientTransaction"), transactions + 1);
  EXPECT_EQ(ddeml_call_count("DdeQueryNextServer"), 0u);
  // 0x1234 is no real conversation, so the transaction fails, yet both the return code and
  // ddeError report nothing. A caller cannot tell from them whether a link was made.
  EXPECT_EQ(+request->ddeError, 0) << "advise failures are not reported";
}

}  // namespace
}  // namespace ruzid::ddesub::test

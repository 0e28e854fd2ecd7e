// Synchronous transactions: request, poke, execute and their refusals.
#include <cstring>
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

// A server on "Svc" and a client with a conversation on topic "Topic".
class Transactions : public ServerAndClient {
 protected:
  // The pump and the clear at the end let tests count the client's notices from zero. The server's
  // events are kept, because BadCallsAreRefusedWithoutCrashing takes the server's conversation
  // handle from its XTYP_CONNECT_CONFIRM event.
  void SetUp() override {
    ServerAndClient::SetUp();
    conv_ = client_->Connect("Svc", "Topic");
    ASSERT_NE(conv_, nullptr);
    item_ = client_->Hsz("Item");
    ddeml_pump();  // the registration notice
    client_->events.clear();
  }

  // Sends one synchronous transaction on conv_. The size includes the closing zero, so "[open]"
  // goes out as 7 bytes, and no payload gives a null pointer with size 0. XTYP_EXECUTE has no item
  // name, so it passes null instead of item_.
  HDDEDATA Run(UINT type, const char* payload = nullptr, LPDWORD result = nullptr) {
    const DWORD size = payload ? static_cast<DWORD>(std::strlen(payload) + 1) : 0;
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(payload)), size, conv_,
                                type == XTYP_EXECUTE ? nullptr : item_, CF_TEXT, type, 10000,
                                result);
  }

  HCONV conv_ = nullptr;
  HSZ item_ = nullptr;
};

TEST_F(Transactions, RequestHandsTheClientItsOwnCopy) {
  server_->reply[XTYP_REQUEST] = [this](const Event&) { return server_->Text("42.5"); };
  const HDDEDATA reply = Run(XTYP_REQUEST);
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(BytesOf(reply).c_str(), "42.5");
  const Event req = server_->Of(XTYP_REQUEST).at(0);
  EXPECT_EQ(req.format, UINT{CF_TEXT});
  EXPECT_EQ(NameOf(server_->id, req.hsz1), "Topic");
  EXPECT_EQ(req.hsz2, item_);
  EXPECT_TRUE(DdeFreeDataHandle(reply));
  EXPECT_FALSE(DdeFreeDataHandle(reply));
}

TEST_F(Transactions, ReturnedHandleIsTakenOverUnlessAppOwned) {
  HDDEDATA given = nullptr;
  for (UINT flags : {0u, UINT{HDATA_APPOWNED}}) {
    server_->reply[XTYP_REQUEST] = [&, flags](const Event&) {
      given = server_->Text("v", flags);
      return given;
    };
    const HDDEDATA reply = Run(XTYP_REQUEST);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(BytesOf(reply).c_str(), "v");
    // The server's own handle is gone unless it owns it.
    EXPECT_EQ(DdeGetData(given, nullptr, 0, 0), flags ? 2u : 0u) << flags;
    // For flags 0 the engine has taken the handle, so its size reads 0 and the server's free
    // fails; with HDATA_APPOWNED the size is 2 ("v" and its zero) and the server has to free it
    // itself.
    EXPECT_EQ(DdeFreeDataHandle(given), flags ? TRUE : FALSE);
    // This free succeeds although the server's handle is already gone, so the reply is a separate
    // object.
    EXPECT_TRUE(DdeFreeDataHandle(reply));
  }
}

TEST_F(Transactions, PokeAndExecuteLendTheDataForTheCallbackOnly) {
  HDDEDATA lent = nullptr;
  for (UINT type : {UINT{XTYP_POKE}, UINT{XTYP_EXECUTE}}) {
    server_->reply[type] = [&](const Event& e) {
      lent = e.hdata;
      EXPECT_FALSE(DdeFreeDataHandle(e.hdata));  // the engine's, not the server's
      return FlagReply(DDE_FACK);
    };
    DWORD result = 0;
    EXPECT_EQ(Run(type, "[open]", &result), FlagReply(TRUE));
    EXPECT_EQ(result & DDE_FACK, DWORD{DDE_FACK});
    const Event got = server_->Of(type).at(0);
    // The bytes come from the copy that Peer read during the callback; lent itself has size 0 by
    // now.
    EXPECT_STREQ(got.data.c_str(), "[open]");
    EXPECT_EQ(got.data.size(), 7u);
    EXPECT_EQ(got.hsz2, type == XTYP_EXECUTE ? nullptr : item_);
    EXPECT_EQ(DdeGetData(lent, nullptr, 0, 0), 0u);
  }
}

TEST_F(Transactions, ADataHandleMayStandForTheData) {
  server_->reply[XTYP_POKE] = [](const Event&) { return FlagReply(DDE_FACK); };
  const HDDEDATA mine = client_->Text("by handle");
  // A length of 0xFFFFFFFF says that the pointer argument is really a data handle. The engine
  // takes the handle over, so the client may neither free it nor send it a second time.
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(mine), 0xFFFFFFFFu, conv_, item_, CF_TEXT,
                                 XTYP_POKE, 1000, nullptr),
            FlagReply(TRUE));
  EXPECT_STREQ(server_->Of(XTYP_POKE).at(0).data.c_str(), "by handle");
  EXPECT_FALSE(DdeFreeDataHandle(mine));  // given to the engine
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(mine), 0xFFFFFFFFu, conv_, item_, CF_TEXT,
                                 XTYP_POKE, 1000, nullptr),
            nullptr);
  EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_INVALIDPARAMETER});
}

TEST_F(Transactions, ServerAnswersBecomeErrors) {
  struct Case {
    UINT type;
    uintptr_t answer;
    UINT error;
  } cases[] = {
      {XTYP_REQUEST, 0, DMLERR_NOTPROCESSED},
      {XTYP_POKE, 0, DMLERR_NOTPROCESSED},
      {XTYP_POKE, DDE_FBUSY, DMLERR_BUSY},
      {XTYP_EXECUTE, DDE_FNOTPROCESSED, DMLERR_NOTPROCESSED},
      {XTYP_EXECUTE, DDE_FBUSY, DMLERR_BUSY},
      {XTYP_ADVSTART, FALSE, DMLERR_NOTPROCESSED},
  };
  // An answer of 0 or DDE_FNOTPROCESSED becomes DMLERR_NOTPROCESSED and DDE_FBUSY becomes
  // DMLERR_BUSY; in each case the client gets null and has to ask for the last error.
  for (const Case& c : cases) {
    server_->reply[c.type] = [&c](const Event&) { return FlagReply(c.answer); };
    EXPECT_EQ(Run(c.type, "x"), nullptr) << c.type << " " << c.answer;
    EXPECT_EQ(DdeGetLastError(client_->id), c.error) << c.type << " " << c.answer;
  }
  // A blocked stop keeps the link, and so does its late run once enabled;
  // a stop answered in time ends it.
  server_->reply[XTYP_ADVSTART] = [](const Event&) { return FlagReply(TRUE); };
  ASSERT_EQ(Run(XTYP_ADVSTART), FlagReply(TRUE));
  server_->reply[XTYP_ADVSTOP] = [](const Event&) { return CBR_BLOCK; };
  EXPECT_EQ(Run(XTYP_ADVSTOP), nullptr);
  EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_UNADVACKTIMEOUT});
  // The reply has to go before the callback is enabled, or it would block the held stop again. The
  // stop is then delivered a second time, hence two events; the next Run ends the link and the
  // last one finds none.
  server_->reply.erase(XTYP_ADVSTOP);
  ASSERT_TRUE(DdeEnableCallback(server_->id, nullptr, EC_ENABLEALL));
  EXPECT_EQ(server_->Of(XTYP_ADVSTOP).size(), 2u);
  EXPECT_EQ(Run(XTYP_ADVSTOP), FlagReply(TRUE));
  EXPECT_EQ(Run(XTYP_ADVSTOP), nullptr);
  EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_NOTPROCESSED});
}

// The test control that imitates a platform returning TRUE for a refused
// poke: the refusal is then only in the result word.
TEST_F(Transactions, RefusedPokesMayReturnTrueWithTheRefusalInTheResultWord) {
  ddeml_refused_pokes_return_true(1);
  struct Case {
    UINT type;
    uintptr_t answer;
    bool returnsTrue;
    DWORD resultWord;
  } cases[] = {
      {XTYP_POKE, 0, true, 0},
      {XTYP_POKE, DDE_FBUSY, true, DDE_FBUSY},
      {XTYP_POKE, DDE_FACK, true, DDE_FACK},
      {XTYP_EXECUTE, 0, false, 0},  // only pokes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    server_->reply[c.type] = [&c](const Event&) { return FlagReply(c.answer); };
    // The result word starts with a value that no case expects, so an expected 0 proves that the
    // engine wrote it.
    DWORD result = 0x1234;
    EXPECT_EQ(Run(c.type, "x", &result) != nullptr, c.returnsTrue);
    EXPECT_EQ(result, c.resultWord);
    EXPECT_EQ(DdeGetLastError(client_->id), UINT{c.returnsTrue ? 0u : DMLERR_NOTPROCESSED});
  }
  // A poke the server never heard, and one that timed out, still fail.
  Peer probe(CBF_FAIL_POKES);
  // CBF_FAIL_POKES refuses the poke before any callback, so there is no server answer to put in a
  // result word and the call still returns null.
  probe.Serve("Flagged");
  const HCONV flagged = client_->Connect("Flagged", "T");
  ASSERT_NE(flagged, nullptr);
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>("x")), 2, flagged,
                                 item_, CF_TEXT, XTYP_POKE, 1000, nullptr),
            nullptr);
  // A blocked callback gives no answer in time, which counts as a timeout and not as a refusal.
  server_->reply[XTYP_POKE] = [](const Event&) { return CBR_BLOCK; };
  EXPECT_EQ(Run(XTYP_POKE, "x"), nullptr);
  EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_POKEACKTIMEOUT});

  // Off after a reset.
  ddeml_reset();
  // New instances and a new conversation are made after the reset; the same answer of 0 that
  // returned TRUE above must now return null.
  Peer again, other;
  again.Serve("Svc");
  const HCONV plain = other.Connect("Svc", "Topic");
  ASSERT_NE(plain, nullptr);
  again.reply[XTYP_POKE] = [](const Event&) { return FlagReply(0); };
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>("x")), 2, plain,
                                 other.Hsz("Item"), CF_TEXT, XTYP_POKE, 1000, nullptr),
            nullptr);
}

TEST_F(Transactions, FailFlagsRefuseWithoutCallingTheServer) {
  struct Case {
    DWORD flags;
    UINT type;
  } cases[] = {{CBF_FAIL_REQUESTS, XTYP_REQUEST},
               {CBF_FAIL_POKES, XTYP_POKE},
               {CBF_FAIL_EXECUTES, XTYP_EXECUTE},
               {CBF_FAIL_ADVISES, XTYP_ADVSTART}};
  for (const Case& c : cases) {
    Peer probe(c.flags);  // a server with the flags
    probe.Serve("Flagged");
    const HCONV flagged = client_->Connect("Flagged", "T");
    ASSERT_NE(flagged, nullptr);
    // This reply would accept the transaction, so the refusal can come only from the flag.
    probe.reply[c.type] = [](const Event&) { return FlagReply(TRUE); };
    EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>("x")), 2, flagged,
                                   item_, CF_TEXT, c.type, 1000, nullptr),
              nullptr);
    EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_NOTPROCESSED});
    EXPECT_TRUE(probe.Of(c.type).empty()) << c.flags;
  }
}

TEST_F(Transactions, BadCallsAreRefusedWithoutCrashing) {
  struct Case {
    HCONV conv;
    HSZ item;
    UINT type;
    DWORD timeout;
  } cases[] = {
      {nullptr, item_, XTYP_REQUEST, 1000},
      {reinterpret_cast<HCONV>(0xDEADBEEF), item_, XTYP_REQUEST, 1000},
      {conv_, nullptr, XTYP_REQUEST, 1000},
      {conv_, reinterpret_cast<HSZ>(0x60000001), XTYP_POKE, 1000},
      {conv_, item_, XTYP_CONNECT, 1000},
      {conv_, item_, XTYP_REQUEST | XTYPF_NODATA, 1000},
      {conv_, item_, XTYP_REQUEST, TIMEOUT_ASYNC},
  };
  // The rows are, in turn, a null and a made-up conversation, a missing and a made-up item, a type
  // that is no client transaction, a stray flag bit and an asynchronous timeout.
  for (const Case& c : cases) {
    EXPECT_EQ(DdeClientTransaction(nullptr, 0, c.conv, c.item, CF_TEXT, c.type, c.timeout, nullptr),
              nullptr);
    // A bad conversation handle does not lead to an instance, so the client's last error is
    // checked for the rows that use conv_.
    if (c.conv == conv_) {
      EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_INVALIDPARAMETER});
    }
  }
  // The server side of a conversation cannot start transactions.
  const HCONV serverSide = server_->Of(XTYP_CONNECT_CONFIRM).at(0).conv;
  // The error lands on the server's instance, which owns this end of the conversation. The last
  // check covers the rows above too: none of their requests reached the server's callback.
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, serverSide, item_, CF_TEXT, XTYP_REQUEST, 1000, nullptr),
      nullptr);
  EXPECT_EQ(DdeGetLastError(server_->id), UINT{DMLERR_INVALIDPARAMETER});
  EXPECT_TRUE(server_->Of(XTYP_REQUEST).empty());
}

TEST_F(Transactions, PostedNoticesAreDeliveredBeforeTheTransactionReturns) {
  Peer watcher;
  // The server registers another name while answering: the notice reaches
  // the others inside the client's call, as a modal loop would deliver it.
  std::vector<size_t> seenInside;
  server_->reply[XTYP_REQUEST] = [&](const Event&) {
    server_->Serve("Late");
    // Registering queues the notice, so the watcher has seen none at this moment; it gets the
    // notice after the answer and before Run returns. The pump returning 0 shows that nothing was
    // left for later.
    seenInside.push_back(watcher.Of(XTYP_REGISTER).size());
    return server_->Text("ok");
  };
  const HDDEDATA reply = Run(XTYP_REQUEST);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(seenInside, std::vector<size_t>{0});
  EXPECT_EQ(watcher.Of(XTYP_REGISTER).size(), 1u);
  EXPECT_EQ(client_->Of(XTYP_REGISTER).size(), 1u);
  EXPECT_EQ(ddeml_pump(), 0);
  DdeFreeDataHandle(reply);
}

TEST_F(Transactions, CallbacksNestInsideTransactions) {
  // The client, told of a registration inside its request, makes another
  // request from its callback; the server answers both.
  int depth = 0, maxDepth = 0;
  server_->reply[XTYP_REQUEST] = [&](const Event&) {
    maxDepth = std::max(maxDepth, ++depth);
    // The event being answered is already recorded, so the size is 1 for the outer request and 2
    // for the inner one. Registering for the first alone stops the client's nested requests from
    // setting off further notices without end.
    if (server_->Of(XTYP_REQUEST).size() == 1) server_->Serve("Again");
    const HDDEDATA h = server_->Text(std::to_string(server_->Of(XTYP_REQUEST).size()));
    --depth;
    return h;
  };
  std::string inner;
  client_->reply[XTYP_REGISTER] = [&](const Event&) {
    const HDDEDATA h = Run(XTYP_REQUEST);
    // BytesOf includes the closing zero; going through c_str() drops it so that the comparison
    // with "2" holds.
    inner = BytesOf(h).c_str();
    DdeFreeDataHandle(h);
    return nullptr;
  };
  const HDDEDATA outer = Run(XTYP_REQUEST);
  EXPECT_STREQ(BytesOf(outer).c_str(), "1");
  EXPECT_EQ(inner, "2");
  EXPECT_EQ(maxDepth, 1);  // the inner request ran after the outer answer
  DdeFreeDataHandle(outer);
}

TEST_F(Transactions, ClientOnlyServesNothing) {
  Peer clientOnly(APPCMD_CLIENTONLY);
  EXPECT_EQ(DdePostAdvise(clientOnly.id, nullptr, nullptr), FALSE);
  EXPECT_EQ(DdeGetLastError(clientOnly.id), UINT{DMLERR_DLL_USAGE});
  EXPECT_EQ(DdeNameService(clientOnly.id, clientOnly.Hsz("S"), nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(clientOnly.id), UINT{DMLERR_DLL_USAGE});
  // It can still be a client.
  server_->reply[XTYP_REQUEST] = [this](const Event&) { return server_->Text("yes"); };
  const HCONV c = clientOnly.Connect("Svc", "Topic");
  ASSERT_NE(c, nullptr);
  // item_ was made by client_ but serves here too, since string handles are shared by the process.
  const HDDEDATA h =
      DdeClientTransaction(nullptr, 0, c, item_, CF_TEXT, XTYP_REQUEST, 1000, nullptr);
  EXPECT_STREQ(BytesOf(h).c_str(), "yes");
  DdeFreeDataHandle(h);
}

TEST_F(Transactions, NoDataWithALengthIsRefused) {
  for (UINT type : {UINT{XTYP_POKE}, UINT{XTYP_EXECUTE}}) {
    SCOPED_TRACE(type);
    // The reply would accept the data, so the refusal comes from checking the arguments: null with
    // length 5 must be turned away before the callback runs.
    server_->reply[type] = [](const Event&) { return FlagReply(DDE_FACK); };
    EXPECT_EQ(DdeClientTransaction(nullptr, 5, conv_, type == XTYP_EXECUTE ? nullptr : item_,
                                   CF_TEXT, type, 1000, nullptr),
              nullptr);
    EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_INVALIDPARAMETER});
    EXPECT_TRUE(server_->Of(type).empty());
  }
}

// The client ends its instance from inside the server's answer: the data
// handle the server returns has no one to go to and is freed.
TEST_F(Transactions, AnAnswerForAClientThatEndedIsFreed) {
  HDDEDATA given = nullptr;
  server_->reply[XTYP_REQUEST] = [&](const Event&) {
    // The client goes first and the handle is made after, so the engine comes back from the
    // callback with an answer and no client to pass it to.
    client_->End();
    given = server_->Text("late");
    return given;
  };
  EXPECT_EQ(Run(XTYP_REQUEST), nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(DdeGetData(given, nullptr, 0, 0), 0u) << "the handle is gone";
  EXPECT_FALSE(DdeFreeDataHandle(given));
}

// An answered request gives back the use of the item name it took: once the
// client frees its own use, the name is gone.
TEST_F(Transactions, AnAnsweredRequestGivesBackItsUseOfTheItemName) {
  server_->reply[XTYP_REQUEST] = [this](const Event&) { return server_->Text("v"); };
  // A name of its own is needed, because item_ has a use that SetUp took for the whole test.
  const HSZ fresh = client_->Hsz("FreshItem");
  const HDDEDATA reply =
      DdeClientTransaction(nullptr, 0, conv_, fresh, CF_TEXT, XTYP_REQUEST, 1000, nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(DdeFreeDataHandle(reply));
  ASSERT_TRUE(DdeFreeStringHandle(client_->id, fresh));
  // conv_ is still open here, so an item name is not held for the life of the conversation, unlike
  // the topic. A use left behind by the transaction would make these lengths 9.
  EXPECT_EQ(DdeQueryStringA(client_->id, fresh, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(DdeQueryStringA(server_->id, fresh, nullptr, 0, CP_WINANSI), 0u);
}

}  // namespace
}  // namespace ruzid::ddeml::test

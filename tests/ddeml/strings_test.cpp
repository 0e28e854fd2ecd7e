// String handles: process-wide, case-insensitive, counted per instance.
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Strings = Engine;

TEST_F(Strings, EqualTextGivesOneHandleInEveryInstance) {
  Peer a, b;
  const HSZ upper = a.Hsz("Prices");
  EXPECT_NE(upper, nullptr);
  EXPECT_EQ(a.Hsz("PRICES"), upper);
  EXPECT_EQ(b.Hsz("prices"), upper);
  EXPECT_NE(b.Hsz("Price"), upper);
  // The first spelling is kept.
  EXPECT_EQ(NameOf(b.id, upper), "Prices");
}

TEST_F(Strings, RefusedTexts) {
  Peer a;
  // The length limit is tried from both sides: 255 characters are accepted, 256 refused.
  const std::string longest(255, 'x');
  const std::string tooLong(256, 'x');
  struct Case {
    const char* text;
    bool made;
  } cases[] = {{nullptr, false},
               {"", false},
               {tooLong.c_str(), false},
               {longest.c_str(), true},
               {"a", true}};
  for (const Case& c : cases) {
    const HSZ h = DdeCreateStringHandleA(a.id, c.text, CP_WINANSI);
    EXPECT_EQ(h != nullptr, c.made) << (c.text ? std::string(c.text).size() : 0);
    // The accepted texts follow the refused ones in the table, so DMLERR_NO_ERROR here also proves
    // that an earlier refusal does not linger.
    EXPECT_EQ(DdeGetLastError(a.id), c.made ? DMLERR_NO_ERROR : DMLERR_INVALIDPARAMETER);
  }
  EXPECT_EQ(DdeCreateStringHandleA(a.id, "x", 437), nullptr);
  EXPECT_EQ(DdeCreateStringHandleA(0, "x", CP_WINANSI), nullptr);
}

// Uses held by a and b through the test: 1/1 at first, 1/0 after b's free, 1/1 after b's keep, 0/1
// after a's free, then 0/0, when the handle is no longer valid.
TEST_F(Strings, EachInstanceCountsItsOwnUses) {
  Peer a, b;
  const HSZ h = a.Hsz("Topic");
  ASSERT_EQ(b.Hsz("topic"), h);
  // b holds one use: it may give back one, not two.
  EXPECT_TRUE(DdeFreeStringHandle(b.id, h));
  EXPECT_FALSE(DdeFreeStringHandle(b.id, h));
  EXPECT_EQ(DdeGetLastError(b.id), DMLERR_INVALIDPARAMETER);
  // a's use keeps the string alive for everyone.
  EXPECT_EQ(NameOf(b.id, h), "Topic");
  EXPECT_TRUE(DdeKeepStringHandle(b.id, h));
  EXPECT_TRUE(DdeFreeStringHandle(a.id, h));
  EXPECT_EQ(NameOf(a.id, h), "Topic");
  EXPECT_TRUE(DdeFreeStringHandle(b.id, h));
  // No use left: the handle is gone.
  EXPECT_EQ(DdeQueryStringA(a.id, h, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_FALSE(DdeKeepStringHandle(a.id, h));
  EXPECT_FALSE(DdeFreeStringHandle(a.id, h));
}

TEST_F(Strings, UninitializeGivesBackTheInstancesUses) {
  Peer a;
  Peer b;
  const HSZ shared = a.Hsz("Shared");
  const HSZ own = b.Hsz("OnlyB");
  // b now holds two uses of "Shared" beside a's one. When b ends, a's single use must be left as
  // it was: one free succeeds and the next is refused.
  b.Hsz("Shared");
  b.Hsz("Shared");
  b.End();
  EXPECT_EQ(NameOf(a.id, shared), "Shared");
  EXPECT_EQ(DdeQueryStringA(a.id, own, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_TRUE(DdeFreeStringHandle(a.id, shared));
  EXPECT_FALSE(DdeFreeStringHandle(a.id, shared));
}

// Ending an instance gives back exactly the uses it still holds: none of a
// string it gave back already, all of one it made again after that.
TEST_F(Strings, UninitializeGivesBackOnlyTheUsesStillHeld) {
  Peer a;
  Peer b;
  const HSZ returned = b.Hsz("Returned");
  // a takes its use before b frees, so the string outlives b's use and the handle can still be
  // checked after b ends.
  a.Hsz("Returned");
  ASSERT_TRUE(DdeFreeStringHandle(b.id, returned));
  const HSZ again = b.Hsz("Again");
  ASSERT_TRUE(DdeFreeStringHandle(b.id, again));
  // Each side of the comparison takes a use, so b ends holding two of "Again"; if ending gave back
  // just one, the query below would still find the name.
  ASSERT_EQ(b.Hsz("Again"), b.Hsz("AGAIN"));
  const HSZ kept = b.Hsz("KeptByBoth");
  a.Hsz("KeptByBoth");
  b.End();
  EXPECT_EQ(NameOf(a.id, returned), "Returned");
  EXPECT_EQ(NameOf(a.id, kept), "KeptByBoth");
  EXPECT_EQ(DdeQueryStringA(a.id, again, nullptr, 0, CP_WINANSI), 0u);
  // a's own uses are untouched: one each.
  EXPECT_TRUE(DdeFreeStringHandle(a.id, returned));
  EXPECT_FALSE(DdeFreeStringHandle(a.id, returned));
  EXPECT_TRUE(DdeFreeStringHandle(a.id, kept));
  EXPECT_FALSE(DdeFreeStringHandle(a.id, kept));
}

TEST_F(Strings, NamesOfAConversationLiveAsLongAsItDoes) {
  Peer server, client;
  server.Serve("Svc");
  // With the service unregistered, the registration no longer keeps names for the server; turning
  // the filter off lets it still be offered the connect.
  DdeNameService(server.id, nullptr, nullptr, DNS_UNREGISTER);
  DdeNameService(server.id, nullptr, nullptr, DNS_FILTEROFF);
  const HSZ svc = client.Hsz("Svc"), topic = client.Hsz("OnlyHere");
  const HCONV conv = DdeConnect(client.id, svc, topic, nullptr);
  ASSERT_NE(conv, nullptr);
  // From here the conversation alone keeps the topic alive.
  ASSERT_TRUE(DdeFreeStringHandle(client.id, topic));
  ASSERT_FALSE(DdeFreeStringHandle(server.id, topic));  // the server never held a use
  // Nothing answers the request, so its result is ignored; what matters is the event the server
  // records, with the topic in hsz1.
  DdeClientTransaction(nullptr, 0, conv, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr);
  ASSERT_EQ(server.Of(XTYP_REQUEST).size(), 1u);
  EXPECT_EQ(server.Of(XTYP_REQUEST)[0].hsz1, topic);
  EXPECT_EQ(NameOf(server.id, topic), "OnlyHere");
  ASSERT_TRUE(DdeDisconnect(conv));
  // The topic is looked up after the posted events have run, when both sides are done with the
  // conversation.
  ddeml_pump();
  EXPECT_EQ(DdeQueryStringA(server.id, topic, nullptr, 0, CP_WINANSI), 0u);
}

TEST_F(Strings, QueryStringCopiesAndTruncates) {
  Peer a;
  const HSZ h = a.Hsz("Service");  // 7 characters
  struct Case {
    DWORD cchMax;
    DWORD result;
    const char* text;
  } cases[] = {{100, 7, "Service"}, {8, 7, "Service"}, {7, 6, "Servic"}, {2, 1, "S"}, {1, 0, ""}};
  // cchMax counts the closing zero: for the 7 characters of "Service", 8 fits all, 7 copies
  // "Servic" and returns 6, and 1 leaves room for the zero alone.
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes EXPECT_STREQ depend on the engine writing the zero itself.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(DdeQueryStringA(a.id, h, buffer, c.cchMax, CP_WINANSI), c.result) << c.cchMax;
    EXPECT_STREQ(buffer, c.text);
  }
  // Without a buffer the call returns the full length, even though cchMax is 3; with a buffer of
  // size 0 it returns 0 and writes nothing, not even a zero.
  EXPECT_EQ(DdeQueryStringA(a.id, h, nullptr, 3, CP_WINANSI), 7u);
  char untouched[4] = "abc";
  EXPECT_EQ(DdeQueryStringA(a.id, h, untouched, 0, CP_WINANSI), 0u);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(DdeQueryStringA(a.id, reinterpret_cast<HSZ>(0x1234), untouched, 4, CP_WINANSI), 0u);
  EXPECT_EQ(DdeGetLastError(a.id), DMLERR_INVALIDPARAMETER);
}

TEST_F(Strings, CompareIgnoresCaseAndSortsZeroFirst) {
  Peer a;
  const HSZ alpha = a.Hsz("alpha"), beta = a.Hsz("BETA"), alpha2 = a.Hsz("ALPHA");
  struct Case {
    HSZ x, y;
    int result;
  } cases[] = {{alpha, alpha2, 0},   {alpha, beta, -1},   {beta, alpha, 1},
               {nullptr, alpha, -1}, {alpha, nullptr, 1}, {nullptr, nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(DdeCmpStringHandles(c.x, c.y), c.result);
}

TEST_F(Strings, CompareWithAHandleNoInstanceHoldsGivesOppositeSigns) {
  Peer a;
  const HSZ live = a.Hsz("alpha");
  const HSZ gone = a.Hsz("gone");
  ASSERT_TRUE(DdeFreeStringHandle(a.id, gone));
  const HSZ made = reinterpret_cast<HSZ>(0x7FFF1234);
  for (HSZ foreign : {gone, made}) {
    const int forward = DdeCmpStringHandles(live, foreign);
    const int backward = DdeCmpStringHandles(foreign, live);
    EXPECT_NE(forward, 0);
    EXPECT_NE(backward, 0);
    // Both results are nonzero, so differing here means that one is positive and the other
    // negative; which one is left open.
    EXPECT_NE(forward > 0, backward > 0) << "opposite signs";
  }
}

}  // namespace
}  // namespace ruzid::ddeml::test

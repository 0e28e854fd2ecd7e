// Data handles: copies, reads, ownership, refusal of stale and foreign ones.
#include <cstring>
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Data = Engine;

LPBYTE Bytes(const char* text) {
  return reinterpret_cast<LPBYTE>(const_cast<char*>(text));
}

TEST_F(Data, CreateCopiesFromTheOffset) {
  Peer a;
  char source[] = "0123456789";
  const HDDEDATA h = DdeCreateDataHandle(a.id, Bytes(source), 4, 3, a.Hsz("I"), CF_TEXT, 0);
  ASSERT_NE(h, nullptr);
  source[3] = 'X';  // a copy was taken
  EXPECT_EQ(BytesOf(h), "3456");
  const HDDEDATA empty = DdeCreateDataHandle(a.id, nullptr, 3, 0, nullptr, CF_TEXT, 0);
  EXPECT_EQ(DdeGetData(empty, nullptr, 0, 0), 3u);
  EXPECT_EQ(DdeCreateDataHandle(a.id, Bytes("x"), 1, 0, reinterpret_cast<HSZ>(0x42), CF_TEXT, 0),
            nullptr);
  EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_INVALIDPARAMETER});
  EXPECT_EQ(DdeCreateDataHandle(a.id, Bytes("x"), 1, 0, nullptr, CF_TEXT, 0x80), nullptr);
  EXPECT_EQ(DdeCreateDataHandle(0, Bytes("x"), 1, 0, nullptr, CF_TEXT, 0), nullptr);
}

TEST_F(Data, GetDataCopiesWhatFits) {
  Peer a;
  const HDDEDATA h = DdeCreateDataHandle(a.id, Bytes("abcdef"), 6, 0, nullptr, CF_TEXT, 0);
  struct Case {
    DWORD cbMax, cbOff, result;
    const char* copied;
  } cases[] = {
      {16, 0, 6, "abcdef"}, {3, 0, 3, "abc"}, {3, 4, 2, "ef"}, {16, 6, 0, ""}, {0, 0, 0, ""}};
  for (const Case& c : cases) {
    char out[16] = {};
    EXPECT_EQ(DdeGetData(h, reinterpret_cast<LPBYTE>(out), c.cbMax, c.cbOff), c.result)
        << c.cbMax << "," << c.cbOff;
    EXPECT_STREQ(out, c.copied);
  }
  EXPECT_EQ(DdeGetData(h, nullptr, 2, 0), 6u);
  char out[4] = {};
  EXPECT_EQ(DdeGetData(h, reinterpret_cast<LPBYTE>(out), 4, 7), 0u);
  EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_INVALIDPARAMETER});
}

TEST_F(Data, AccessGivesTheBytesInPlace) {
  Peer a;
  const HDDEDATA h = DdeCreateDataHandle(a.id, Bytes("xyz"), 4, 0, nullptr, CF_TEXT, 0);
  DWORD size = 0;
  LPBYTE p = DdeAccessData(h, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 4u);
  p[0] = 'X';
  EXPECT_TRUE(DdeUnaccessData(h));
  EXPECT_STREQ(BytesOf(h).c_str(), "Xyz");
}

TEST_F(Data, FreedForeignAndGarbageHandlesAreRefused) {
  Peer a;
  const HDDEDATA h = DdeCreateDataHandle(a.id, Bytes("x"), 2, 0, nullptr, CF_TEXT, 0);
  ASSERT_TRUE(DdeFreeDataHandle(h));
  const HDDEDATA bad[] = {h, nullptr, reinterpret_cast<HDDEDATA>(0xA0001234u),
                          reinterpret_cast<HDDEDATA>(a.Hsz("NotData")), CBR_BLOCK};
  for (HDDEDATA x : bad) {
    DWORD size = 99;
    char out[4];
    EXPECT_FALSE(DdeFreeDataHandle(x));
    EXPECT_EQ(DdeGetData(x, reinterpret_cast<LPBYTE>(out), 4, 0), 0u);
    EXPECT_EQ(DdeAccessData(x, &size), nullptr);
    EXPECT_EQ(size, 99u);
    EXPECT_FALSE(DdeUnaccessData(x));
  }
  // The freed handle is reported to the instance that had it.
  DdeGetData(h, nullptr, 0, 0);
  EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_INVALIDPARAMETER});
}

TEST_F(Data, UninitializeFreesOnlyWhatTheInstanceOwns) {
  Peer a, b;
  const HDDEDATA mine = DdeCreateDataHandle(a.id, Bytes("a"), 2, 0, a.Hsz("I"), CF_TEXT, 0);
  const HDDEDATA theirs = DdeCreateDataHandle(b.id, Bytes("b"), 2, 0, b.Hsz("I"), CF_TEXT, 0);
  a.End();
  EXPECT_EQ(DdeGetData(mine, nullptr, 0, 0), 0u);
  EXPECT_EQ(DdeGetData(theirs, nullptr, 0, 0), 2u);
  EXPECT_TRUE(DdeFreeDataHandle(theirs));
}

}  // namespace
}  // namespace ruzid::ddeml::test

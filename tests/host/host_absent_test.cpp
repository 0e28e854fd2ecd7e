// A program that neither exports nor binds host routines: the lookup by name
// finds none, and every request is skipped without touching its block.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/host/host_requests.h"
#include "bridge/host/host_routines.h"

namespace ruzid::host {
namespace {

TEST(HostLookup, FindsNothingInAProgramWithoutHostRoutines) {
  const RuzidHostRoutines& r = Routines();
  EXPECT_EQ(r.osInfo, nullptr);
  EXPECT_EQ(r.registerCd, nullptr);
  EXPECT_EQ(r.tessel2, nullptr);
}

TEST(HostLookup, WithoutRoutinesEveryCallIsSkipped) {
  int32_t result = 99;
  EXPECT_EQ(QueryOsType(&result), std::nullopt);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(RegisterEntry(kRegisterTerm, 0, nullptr), 0);

  const HostCallBlock before{1, 2, 3, 4, 5};
  HostCallBlock block = before;
  uint8_t value[4] = {'a', 'b', 'c', 'd'};
  char title[20] = {};
  char text[64] = {};
  EXPECT_EQ(RegisterClientItem(block, 7, 8), 0);
  EXPECT_EQ(RegisterServerItem(block, 7, 8), 0);
  EXPECT_EQ(PostEvent(block, 8, 9, 7, 1, 0, 1, 10), 0);
  EXPECT_EQ(ReleaseItem(block, 7, 8), 0);
  EXPECT_EQ(FetchText(block, kRequestFetchText, 7, 8, 4, value), 0);
  EXPECT_EQ(ShowTrace(block, 8, title, text), 0);
  EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
  EXPECT_EQ(std::memcmp(value, "abcd", 4), 0);
}

}  // namespace
}  // namespace ruzid::host

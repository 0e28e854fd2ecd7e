// A program that neither exports nor binds host routines: the lookup by name
// finds none, and every request is skipped without touching its block.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/host/host_requests.h"
#include "bridge/host/host_routines.h"
#include "bridge/host/last_result.h"

namespace ruzid::host {
namespace {

TEST(HostLookup, FindsNothingInAProgramWithoutHostRoutines) {
  const RuzidHostRoutines& r = Routines();
  EXPECT_EQ(r.osInfo, nullptr);
  EXPECT_EQ(r.registerCd, nullptr);
  EXPECT_EQ(r.tessel2, nullptr);
}

TEST(HostLookup, WithoutRoutinesEveryCallIsSkipped) {
  RecordResult(99);
  EXPECT_EQ(QueryOsType(), std::nullopt);
  EXPECT_EQ(LastResult(), 0);
  RecordResult(99);
  RegisterEntry(kRegisterTerm, 0, nullptr);
  EXPECT_EQ(LastResult(), 0);

  const HostCallBlock before{1, 2, 3, 4, 5};
  CallBlockForTesting() = before;
  uint8_t value[4] = {'a', 'b', 'c', 'd'};
  char title[20] = {};
  char text[64] = {};
  // Each skipped request answers with the block as it was: status 2, object 4.
  const auto unchanged = [](HostAnswer a) { return a.status == 2 && a.object == 4u; };
  EXPECT_TRUE(unchanged(RegisterClientItem(HostObject{7, 8})));
  EXPECT_TRUE(unchanged(RegisterServerItem(HostObject{7, 8})));
  EXPECT_TRUE(unchanged(PostEvent(FormEvent{8, 9, 7, 1, 0, 1, 10})));
  EXPECT_TRUE(unchanged(ReleaseItem(HostObject{7, 8})));
  EXPECT_TRUE(unchanged(FetchText(TextFetch::kFetchText, HostObject{7, 8}, 4, value)));
  RecordResult(99);
  EXPECT_TRUE(unchanged(ShowTrace(8, title, text)));
  EXPECT_EQ(LastResult(), 0);
  EXPECT_EQ(std::memcmp(&CallBlockForTesting(), &before, sizeof before), 0);
  EXPECT_EQ(std::memcmp(value, "abcd", 4), 0);
}

}  // namespace
}  // namespace ruzid::host

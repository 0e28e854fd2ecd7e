// The binding by name: this program exports GxOsInfo, GxRegisterCd and
// Tessel2, as a host run-time would, and the bridge must find them unless a
// binding with ruzid_bind_host replaces them.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/host/host_requests.h"
#include "bridge/host/host_routines.h"
#include "bridge/host/last_result.h"

namespace {

// What the exported routines saw. Each leaves a mark that no bound routine
// leaves, so a test can tell which of the two answered.
struct ExportedCalls {
  int osInfo = 0;
  int registerCd = 0;
  int tessel2 = 0;
};
ExportedCalls g_exported;

constexpr uint8_t kExportedOsType = 5;
constexpr uint16_t kExportedStatus = 0x0E0E;

}  // namespace

extern "C" int32_t GxOsInfo(uint8_t* block) {
  ++g_exported.osInfo;
  block[2] = kExportedOsType;
  return 1;
}

extern "C" int32_t GxRegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  ++g_exported.registerCd;
  return 2;
}

extern "C" int32_t Tessel2(HostCallBlock* block, void*, void*, void*) {
  ++g_exported.tessel2;
  block->hostStatus = kExportedStatus;
  return 3;
}

namespace ruzid::host {
namespace {

// Routines that a program binds explicitly.
int g_bound = 0;
int32_t BoundOsInfo(uint8_t* block) {
  ++g_bound;
  block[2] = 131;
  return 10;
}
int32_t BoundRegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  ++g_bound;
  return 20;
}
int32_t BoundTessel2(HostCallBlock* block, void*, void*, void*) {
  ++g_bound;
  block->hostStatus = 0;
  return 30;
}

class HostByName : public ::testing::Test {
 protected:
  void SetUp() override {
    ruzid_bind_host(nullptr);
    g_exported = {};
    g_bound = 0;
  }
  void TearDown() override { ruzid_bind_host(nullptr); }

  // One call of each routine through the requests; returns their results.
  static std::array<int32_t, 3> CallEach() {
    std::array<int32_t, 3> results{};
    QueryOsType();
    results[0] = LastResult();
    RegisterEntry(kRegisterTerm, 0, nullptr);
    results[1] = LastResult();
    RegisterClientItem(HostObject{1, 2});
    results[2] = LastResult();
    return results;
  }
};

TEST_F(HostByName, FindsTheExportedRoutines) {
  const RuzidHostRoutines& r = Routines();
  EXPECT_EQ(r.osInfo, &GxOsInfo);
  EXPECT_EQ(r.registerCd, &GxRegisterCd);
  EXPECT_EQ(r.tessel2, &Tessel2);

  CallBlockForTesting() = HostCallBlock{};
  EXPECT_EQ(QueryOsType(), kExportedOsType);
  EXPECT_EQ(CallEach(), (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(CallBlockForTesting().hostStatus, kExportedStatus);
  EXPECT_EQ(g_exported.osInfo, 2);
  EXPECT_EQ(g_exported.registerCd, 1);
  EXPECT_EQ(g_exported.tessel2, 1);
}

TEST_F(HostByName, BoundRoutinesTakePrecedenceUntilUnbound) {
  const RuzidHostRoutines routines{&BoundOsInfo, &BoundRegisterCd, &BoundTessel2};
  ruzid_bind_host(&routines);
  EXPECT_EQ(CallEach(), (std::array<int32_t, 3>{10, 20, 30}));
  EXPECT_EQ(g_bound, 3);
  EXPECT_EQ(g_exported.osInfo + g_exported.registerCd + g_exported.tessel2, 0);

  ruzid_bind_host(nullptr);
  EXPECT_EQ(CallEach(), (std::array<int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(g_bound, 3);
  EXPECT_EQ(g_exported.osInfo + g_exported.registerCd + g_exported.tessel2, 3);
}

TEST_F(HostByName, BindingCopiesTheRoutines) {
  RuzidHostRoutines routines{&BoundOsInfo, &BoundRegisterCd, &BoundTessel2};
  ruzid_bind_host(&routines);
  routines = RuzidHostRoutines{};  // the caller's record may go away
  EXPECT_EQ(Routines().tessel2, &BoundTessel2);
}

// A null member means the host has no such routine: the exported one of the
// same name is not used in its place.
TEST_F(HostByName, NullBoundMemberIsAbsentNotLookedUp) {
  struct Case {
    const char* name;
    RuzidHostRoutines routines;
  };
  const Case cases[] = {
      {"no GxOsInfo", {nullptr, &BoundRegisterCd, &BoundTessel2}},
      {"no GxRegisterCd", {&BoundOsInfo, nullptr, &BoundTessel2}},
      {"no Tessel2", {&BoundOsInfo, &BoundRegisterCd, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_exported = {};
    g_bound = 0;
    ruzid_bind_host(&c.routines);

    EXPECT_EQ(QueryOsType().has_value(), c.routines.osInfo != nullptr);
    RegisterEntry(kRegisterTerm, 0, nullptr);
    const HostCallBlock before{0xAAAA, 0x5555, 0x11111111u, 0x22222222u, 0x33333333u};
    CallBlockForTesting() = before;
    RegisterClientItem(HostObject{7, 8});
    const HostCallBlock& block = CallBlockForTesting();
    if (c.routines.tessel2 == nullptr) {
      EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
    } else {
      EXPECT_EQ(block.hostFunction, kRequestRegisterItem);
    }
    EXPECT_EQ(g_bound, 2);
    EXPECT_EQ(g_exported.osInfo + g_exported.registerCd + g_exported.tessel2, 0);
  }
}

}  // namespace
}  // namespace ruzid::host

// The engine's string record taken alone: what it keeps per instance must
// follow the uses held, so that an instance that makes and frees names all
// its life does not make the record grow.
#include <gtest/gtest.h>

#include <string>

#include "ddeml/string_atoms.h"

namespace ruzid::ddeml::test {
namespace {

constexpr ruzid::ddeml::InstanceId kInst{7};
constexpr ruzid::ddeml::InstanceId kOther{8};

TEST(StringAtoms, RecordOfHeldStringsDoesNotGrowOverCreateAndFreeCycles) {
  ruzid::ddeml::StringAtoms atoms;
  const uint32_t kept = atoms.Acquire(kInst, "Kept");
  ASSERT_NE(kept, 0u);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    const std::string name = "Name" + std::to_string(cycle % 3);
    const uint32_t hsz = atoms.Acquire(kInst, name);
    ASSERT_NE(hsz, 0u);
    ASSERT_TRUE(atoms.Keep(kInst, hsz));  // a second use, given back too
    ASSERT_TRUE(atoms.Release(kInst, hsz));
    ASSERT_TRUE(atoms.Release(kInst, hsz));
  }
  EXPECT_EQ(atoms.HeldListed(kInst), 1u) << "only the kept name is held";
  EXPECT_EQ(atoms.Uses(kInst, kept), 1u);
  ASSERT_TRUE(atoms.Release(kInst, kept));
  EXPECT_EQ(atoms.HeldListed(kInst), 0u);
}

// A name that another instance also holds stays, and each instance's record
// lists it exactly while that instance holds a use.
TEST(StringAtoms, EachInstancesRecordListsWhatItHolds) {
  ruzid::ddeml::StringAtoms atoms;
  const uint32_t hsz = atoms.Acquire(kOther, "Shared");
  for (int cycle = 0; cycle < 100; ++cycle) {
    ASSERT_EQ(atoms.Acquire(kInst, "shared"), hsz);
    EXPECT_EQ(atoms.HeldListed(kInst), 1u);
    ASSERT_TRUE(atoms.Release(kInst, hsz));
    EXPECT_EQ(atoms.HeldListed(kInst), 0u);
  }
  EXPECT_TRUE(atoms.Valid(hsz));
  EXPECT_EQ(atoms.HeldListed(kOther), 1u);
  atoms.ReleaseAll(kOther);
  EXPECT_FALSE(atoms.Valid(hsz));
  EXPECT_EQ(atoms.HeldListed(kOther), 0u);
}

}  // namespace
}  // namespace ruzid::ddeml::test

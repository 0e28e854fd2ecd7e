// The C++ types the public headers make of their code lists, and the names
// and meanings they give a code, which tools show instead of numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"

namespace {

using ruzid::BridgeCode;
using ruzid::DdeSubCode;
using ruzid::FormEvent;

std::string OrNull(const char* text) {
  return text != nullptr ? text : "(null)";
}

TEST(CodeNames, BridgeCodesKeepTheirValuesAndAreNamed) {
  struct Case {
    BridgeCode code;
    uint16_t value;
    const char* name;
    const char* meaning;
    bool adds;
  };
  for (const Case& c : {
           Case{BridgeCode::RUZID_OK, 0, "RUZID_OK", "success", false},
           Case{BridgeCode::RUZID_UNKNOWN_ITEM, 10005, "RUZID_UNKNOWN_ITEM",
                "item name not among the conversation's items", false},
           Case{BridgeCode::RUZID_SERVICE_REGISTRATION_FAILED, 11000,
                "RUZID_SERVICE_REGISTRATION_FAILED", "registering the service failed", true},
           Case{BridgeCode::RUZID_DDE_INIT_FAILED, 12000, "RUZID_DDE_INIT_FAILED",
                "DDE start or connect failed", true},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<uint16_t>(c.code), c.value);
    EXPECT_EQ(OrNull(ruzid::BridgeCodeName(c.code)), c.name);
    EXPECT_EQ(OrNull(ruzid::BridgeCodeMeaning(c.code)), c.meaning);
    EXPECT_EQ(ruzid::BridgeCodeAddsLibraryCode(c.code), c.adds);
  }
}

TEST(CodeNames, AnAddedCodeIsItsBasePlusTheLibraryCodeAndHasNoName) {
  const BridgeCode added =
      ruzid::WithLibraryCode(BridgeCode::RUZID_DDE_INIT_FAILED,
                             static_cast<uint16_t>(DdeSubCode::DDESUB_RC_NO_CONVERSATION));
  EXPECT_EQ(static_cast<uint16_t>(added), 12007);
  EXPECT_EQ(ruzid::BridgeCodeName(added), nullptr);
  EXPECT_EQ(ruzid::BridgeCodeMeaning(added), nullptr);
  EXPECT_FALSE(ruzid::BridgeCodeAddsLibraryCode(added));
}

TEST(CodeNames, EveryListedBridgeCodeIsListedOnceWithItsOwnName) {
  for (const BridgeCode code : ruzid::kBridgeCodes) {
    const char* name = ruzid::BridgeCodeName(code);
    ASSERT_NE(name, nullptr) << static_cast<int>(code);
    int same = 0;
    for (const BridgeCode other : ruzid::kBridgeCodes) same += other == code ? 1 : 0;
    EXPECT_EQ(same, 1) << name;
  }
  EXPECT_EQ(ruzid::kBridgeCodes[0], BridgeCode::RUZID_OK);
}

TEST(CodeNames, LibraryCodesAreNamedAndOtherValuesAreNot) {
  struct Case {
    uint16_t value;
    const char* name;
    const char* meaning;
  };
  for (const Case& c : {
           Case{0, "DDESUB_RC_OK", "nothing to report"},
           Case{9, "DDESUB_RC_BAD_SLOT", "the instance slot is not in use"},
           Case{11, "DDESUB_RC_STARTUP_FAILED", "the run-time start-up failed"},
           Case{3, "(null)", "(null)"},
           Case{10, "(null)", "(null)"},
       }) {
    SCOPED_TRACE(c.value);
    const auto code = static_cast<DdeSubCode>(c.value);
    EXPECT_EQ(OrNull(ruzid::DdeSubCodeName(code)), c.name);
    EXPECT_EQ(OrNull(ruzid::DdeSubCodeMeaning(code)), c.meaning);
  }
  for (const DdeSubCode code : ruzid::kDdeSubCodes) {
    EXPECT_NE(ruzid::DdeSubCodeName(code), nullptr) << static_cast<int>(code);
  }
}

TEST(CodeNames, FormEventsHaveTheirMeanings) {
  EXPECT_EQ(OrNull(ruzid::FormEventMeaning(FormEvent::RUZID_EVENT_POKE)), "poke");
  EXPECT_EQ(OrNull(ruzid::FormEventMeaning(FormEvent::RUZID_EVENT_DISCONNECTED)),
            "conversation ended");
  EXPECT_EQ(static_cast<uint16_t>(FormEvent::RUZID_EVENT_EXECUTE), 4);
  EXPECT_EQ(ruzid::FormEventMeaning(static_cast<FormEvent>(1)), nullptr);
}

// The names serve in constant expressions too.
static_assert(ruzid::BridgeCodeName(BridgeCode::RUZID_BAD_HANDLE)[6] == 'B');

}  // namespace

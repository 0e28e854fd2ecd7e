// The words for return codes: the fixed codes and the "+ r" codes, whose
// library part is spelled out too.
#include <gtest/gtest.h>

#include <optional>

#include "ruzid/dde.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

// One row pairs a code with the exact text expected for it, so a change of wording in the lookup
// has to be made here too.
struct CodeWords {
  uint32_t code;
  const char* words;
};

class ReturnCodeWords : public ::testing::TestWithParam<CodeWords> {};

TEST_P(ReturnCodeWords, SayWhatTheCodeMeans) {
  EXPECT_EQ(ReturnCodeMeaning(GetParam().code), GetParam().words);
}

// 10012 and 11012 end in the same library words behind different first parts, so the two halves of
// a "+ r" text are checked separately. 12000 is the case where r adds nothing and still has words
// of its own, and 42 checks the fallback.
INSTANTIATE_TEST_SUITE_P(
    Table, ReturnCodeWords,
    ::testing::Values(
        CodeWords{0, "success"}, CodeWords{10001, "unknown function code"},
        CodeWords{10005, "item name not among the conversation's items"},
        CodeWords{10012, "a client item could not be registered: the instance slot is not in use"},
        CodeWords{11004, "registering the service failed: DDE refused the service name"},
        CodeWords{11002, "no free server conversation (32 open)"},
        CodeWords{11012, "a server item could not be registered: the instance slot is not in use"},
        CodeWords{12007,
                  "DDE start or connect failed: no server answered for the service and topic"},
        CodeWords{12000, "DDE start or connect failed: a name handle is missing"},
        CodeWords{42, "unknown return code"}));

// An empty code means the name must be refused, which keeps a refusal apart from the valid code 0.
struct NamedCode {
  const char* name;
  std::optional<uint32_t> code;
};

class ReturnCodeNames : public ::testing::TestWithParam<NamedCode> {};

// Scripts write return codes by these names; a "+ r" code takes DDESUB's r
// by name after a "+", and only such a code does.
TEST_P(ReturnCodeNames, NameTheCodeOfTheBridgesList) {
  // The name is streamed into the failure message because the codes alone would not tell which
  // spelling went wrong.
  EXPECT_EQ(ReturnCodeNamed(GetParam().name), GetParam().code) << GetParam().name;
}

// The DDESUB_RC_OK row yields 12000 and the DDESUB_RC_NO_CONVERSATION row 12007, so the number
// after the "+" is 7. The refused rows also fix that case matters, that r cannot be given as a
// digit, and that a library name cannot stand alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ReturnCodeNames,
    ::testing::Values(NamedCode{"RUZID_OK", 0u}, NamedCode{"RUZID_UNKNOWN_ITEM", 10005u},
                      NamedCode{"RUZID_NO_FREE_SERVER", 11002u},
                      NamedCode{"RUZID_DDE_INIT_FAILED+DDESUB_RC_NO_CONVERSATION", 12007u},
                      NamedCode{"RUZID_CLIENT_ITEM_FAILED+DDESUB_RC_BAD_SLOT", 10012u},
                      NamedCode{"RUZID_DDE_INIT_FAILED+DDESUB_RC_OK", 12000u},
                      // A "+ r" code alone is not a code: its r is part of it.
                      NamedCode{"RUZID_DDE_INIT_FAILED", std::nullopt},
                      // Only a "+ r" code adds r.
                      NamedCode{"RUZID_UNKNOWN_ITEM+DDESUB_RC_NO_SLOT", std::nullopt},
                      NamedCode{"RUZID_DDE_INIT_FAILED+7", std::nullopt},
                      NamedCode{"RUZID_DDE_INIT_FAILED+", std::nullopt},
                      NamedCode{"ruzid_ok", std::nullopt}, NamedCode{"DDESUB_RC_OK", std::nullopt},
                      NamedCode{"", std::nullopt}));

// Number 1 has no words of its own and must come back as "event 1", with the number kept readable.
TEST(EventWords, NameEveryEventNumber) {
  EXPECT_EQ(EventName(0), "advise data");
  EXPECT_EQ(EventName(2), "service unregistered");
  EXPECT_EQ(EventName(3), "conversation ended");
  EXPECT_EQ(EventName(4), "execute");
  EXPECT_EQ(EventName(5), "poke");
  EXPECT_EQ(EventName(1), "event 1");
}

// An unlisted value must still show its number: transaction types in hexadecimal, as in 0x1234,
// errors and host requests in decimal. DMLERR_NO_ERROR is the exception among the listed errors,
// since it reads as plain words instead of its constant's name.
TEST(DdeWords, NameTransactionTypesErrorsAndHostRequestsFromTheHeaderLists) {
  EXPECT_EQ(TransactionName(XTYP_POKE), "XTYP_POKE");
  EXPECT_EQ(TransactionName(XTYP_WILDCONNECT), "XTYP_WILDCONNECT");
  EXPECT_EQ(TransactionName(0x1234), "0x1234");
  EXPECT_EQ(DdeErrorName(DMLERR_NO_ERROR), "no error");
  EXPECT_EQ(DdeErrorName(DMLERR_BUSY), "DMLERR_BUSY");
  EXPECT_EQ(DdeErrorName(DMLERR_UNFOUND_QUEUE_ID), "DMLERR_UNFOUND_QUEUE_ID");
  EXPECT_EQ(DdeErrorName(1), "DDEML error 1");
  EXPECT_EQ(HostRequestName(1008), "post form event");
  EXPECT_EQ(HostRequestName(3257), "fetch object text (12)");
  EXPECT_EQ(HostRequestName(22), "request 22");
}

}  // namespace
}  // namespace ruzid::formhost

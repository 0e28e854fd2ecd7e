// What each transaction type answers through DDESUB's reply fields, with no
// conversation open: a field the handler gives no answer in keeps what
// DDESUB preset, and an answer replaces the preset whole. Both entries
// answer alike, and neither writes a reply field it was not given.
#include <cstdint>
#include <optional>

#include "bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kPresetHandle = 0xA5A55A5Au;
constexpr int32_t kPresetResult = 0x7777;

struct AnswerCase {
  const char* name;
  uint32_t uType;
  uint32_t uFmt;
  std::optional<uint32_t> handle;  // nullopt: the preset stays
  std::optional<int32_t> result;
};

using Entry = int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t, uint8_t*, uint32_t*, int32_t*);

class EventAnswer : public BridgeTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EventAnswer, ReplacesOnlyTheFieldsItAnswers) {
  const AnswerCase& c = GetParam();
  for (const Entry entry : {Entry{&RUZID0CLIENT}, Entry{&RUZID0SERVER}}) {
    uint8_t registered = 0;
    uint32_t replyHandle = kPresetHandle;
    int32_t replyResult = kPresetResult;
    entry(c.uType, c.uFmt, 0, 0, 0, 0, 0, 0, &registered, &replyHandle, &replyResult);
    EXPECT_EQ(replyHandle, c.handle.value_or(kPresetHandle));
    EXPECT_EQ(replyResult, c.result.value_or(kPresetResult));
    // Without reply fields the same event runs and writes nowhere.
    entry(c.uType, c.uFmt, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  }
}

constexpr uint32_t kNoSuchType = 0x1234;

INSTANTIATE_TEST_SUITE_P(
    Types, EventAnswer,
    ::testing::Values(AnswerCase{"advdata", XTYP_ADVDATA, CF_TEXT, std::nullopt, std::nullopt},
                      AnswerCase{"register", XTYP_REGISTER, 0, std::nullopt, std::nullopt},
                      AnswerCase{"disconnect", XTYP_DISCONNECT, 0, std::nullopt, std::nullopt},
                      AnswerCase{"unregister", XTYP_UNREGISTER, 0, std::nullopt, std::nullopt},
                      AnswerCase{"request", XTYP_REQUEST, CF_TEXT, 0u, std::nullopt},
                      AnswerCase{"advreq_not_text", XTYP_ADVREQ, CF_TEXT + 1, 0u, std::nullopt},
                      AnswerCase{"wildconnect", XTYP_WILDCONNECT, 0, 0u, std::nullopt},
                      AnswerCase{"connect", XTYP_CONNECT, 0, std::nullopt, 0},
                      AnswerCase{"connect_confirm", XTYP_CONNECT_CONFIRM, 0, std::nullopt, 1},
                      AnswerCase{"advstart", XTYP_ADVSTART, CF_TEXT, std::nullopt, 1},
                      AnswerCase{"advstart_not_text", XTYP_ADVSTART, CF_TEXT + 1, std::nullopt, 0},
                      AnswerCase{"execute", XTYP_EXECUTE, 0, std::nullopt, 0},
                      AnswerCase{"poke", XTYP_POKE, CF_TEXT, std::nullopt, 0},
                      AnswerCase{"unknown", kNoSuchType, 0, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

}  // namespace
}  // namespace ruzid::test

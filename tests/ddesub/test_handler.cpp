/*
 * Gives each of three handler numbers its own function and static record, because a plain function
 * pointer carries no object; a TestHandler reads and steers the record its number selects.
 */
#include "tests/ddesub/test_handler.h"

#include <array>

#include "ruzid/ddesub.h"

namespace ruzid::ddesub::test {
namespace {

struct HandlerRecord {
  std::vector<ForwardedEvent> events;
  Reaction reaction;
};

std::array<HandlerRecord, 3>& Records() {
  static std::array<HandlerRecord, 3> records;
  return records;
}

template <int Which>
int32_t RUZID_CDECL Handle(uint32_t uType, uint32_t uFmt, uint32_t hconv, uint32_t hsz1,
                           uint32_t hsz2, uint32_t hdata, uint32_t dwData1, uint32_t dwData2,
                           uint8_t* serviceRegistered, uint32_t* replyHandle,
                           int32_t* replyResult) {
  HandlerRecord& record = Records()[Which];
  // Copies the reply presets before the reaction can overwrite them.
  const ForwardedEvent event{
      uType,        uFmt,        hconv, hsz1, hsz2, hdata, dwData1, dwData2, *serviceRegistered,
      *replyResult, *replyHandle};
  record.events.push_back(event);
  // With no reaction set, the presets stay as they came.
  if (!record.reaction) return 0;
  Reaction reaction = record.reaction;  // the reaction may replace itself
  return reaction(event, *replyHandle, *replyResult);
}

constexpr DdeSubEventHandler kHandlers[3] = {&Handle<0>, &Handle<1>, &Handle<2>};

}  // namespace

// Two live objects with one number would share a record, and the second would clear it.
TestHandler::TestHandler(int which) : which_(which) {
  Records()[which_] = HandlerRecord{};
}

// Also drops the reaction, whose captures may refer to a finished test's locals.
TestHandler::~TestHandler() {
  Records()[which_] = HandlerRecord{};
}

uint32_t TestHandler::Ref() const {
  return ddesub_handler_ref(kHandlers[which_]);
}

// Refers to the live list, which later events extend and may reallocate; OfType returns copies.
const std::vector<ForwardedEvent>& TestHandler::Events() const {
  return Records()[which_].events;
}

std::vector<ForwardedEvent> TestHandler::OfType(uint32_t uType) const {
  std::vector<ForwardedEvent> out;
  for (const ForwardedEvent& e : Events()) {
    if (e.uType == uType) out.push_back(e);
  }
  return out;
}

void TestHandler::React(Reaction reaction) {
  Records()[which_].reaction = std::move(reaction);
}

}  // namespace ruzid::ddesub::test

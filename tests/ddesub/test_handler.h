// Event handlers for DDESUB slots that record what they are called with and
// answer as a test tells them. Three independent handlers exist, so a test
// can tell which slot's handler an event reached.
#ifndef RUZID_TESTS_DDESUB_TEST_HANDLER_H_
#define RUZID_TESTS_DDESUB_TEST_HANDLER_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace ruzid::ddesub::test {

struct ForwardedEvent {
  uint32_t uType, uFmt, hconv, hsz1, hsz2, hdata, dwData1, dwData2;
  uint8_t serviceRegistered;  // as the handler found it
  int32_t replyResultIn;      // the preset
  uint32_t replyHandleIn;
};

// Runs inside the handler after the event is recorded; may call DDESUB. Its
// result is the handler's function result.
using Reaction = std::function<int32_t(const ForwardedEvent& event, uint32_t& replyHandle,
                                       int32_t& replyResult)>;

class TestHandler {
 public:
  explicit TestHandler(int which);  // 0, 1 or 2
  ~TestHandler();
  TestHandler(const TestHandler&) = delete;
  TestHandler& operator=(const TestHandler&) = delete;

  // The value to put in the request's eventHandler.
  uint32_t Ref() const;
  const std::vector<ForwardedEvent>& Events() const;
  std::vector<ForwardedEvent> OfType(uint32_t uType) const;
  void React(Reaction reaction);

 private:
  int which_;
};

}  // namespace ruzid::ddesub::test

#endif  // RUZID_TESTS_DDESUB_TEST_HANDLER_H_

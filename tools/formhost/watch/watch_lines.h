// What formhost watch prints: one readable line per happening, as
// formhost's transcript writes them (the time, then quoted and escaped
// texts), or with --json one JSON object per line of kind conversation,
// message, service, ended, lost and, last, end.
//
// A value is shown on a readable line up to `shownBytes` bytes; a JSON
// record carries what the hook's record carries of it (kValueBytes), with
// "cut" true when the message's value was longer still.
#ifndef RUZID_FORMHOST_WATCH_WATCH_LINES_H_
#define RUZID_FORMHOST_WATCH_WATCH_LINES_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "tools/formhost/watch/watch_events.h"

namespace ruzid::formhost::watch {

enum class LineStyle : uint8_t { kReadable, kJson };

// The time of day of a hook's tick, "HH:MM:SS.mmm".
using TickClock = std::function<std::string(uint32_t tick)>;

class WatchLines : public WatchListener {
 public:
  WatchLines(std::ostream& out, LineStyle style, uint32_t shownBytes, TickClock clock)
      : out_(out), style_(style), shownBytes_(shownBytes), clock_(std::move(clock)) {}

  void Conversation(const ShownConversation& conversation) override;
  void Message(const ShownConversation& conversation, const ShownMessage& message) override;
  void Initiate(const ShownMessage& initiate) override;
  void Ended(const ShownConversation& conversation, const ShownEnd& end) override;
  void Service(const ShownService& service) override;
  void Lost(uint32_t tick, uint64_t count, uint64_t total) override;
  // The last line: the messages shown and those not seen.
  void End(bool interrupted, uint64_t lost);

  // Messages shown so far (initiates included), for --count.
  uint64_t MessagesShown() const { return shown_; }

 private:
  void Line(const std::string& text);

  std::ostream& out_;
  LineStyle style_;
  uint32_t shownBytes_;
  TickClock clock_;
  uint64_t shown_ = 0;
};

// A value as a readable line shows it: quoted and escaped as the
// transcript does, cut after `limit` bytes with its length said.
std::string ShownValue(const std::string& bytes, uint32_t length, uint32_t limit);

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_LINES_H_

// Turns the hook's raw records, in the order the ring gave them, into what
// the watch shows (watch_events.h):
// - one conversation per pair of windows, numbered from 1 as first seen;
//   its client is the window that sent the initiate, its server the window
//   that answered it. A pair seen first in the middle of its talk is a
//   conversation already running: names unknown, roles from the message.
// - one initiate broadcast (one record per top-level window it reached) is
//   shown once, with the conversations its answers opened, when it is over:
//   at the client's next message, at its next broadcast, or
//   kInitiateSettleMs after its last record.
// - each acknowledgement is matched with the message it answers (the oldest
//   unanswered one from the other side for the same item, or the execute).
// - a conversation ends when both sides have sent their terminate, or when
//   a side's window is gone (Poll).
// - with services named, only the conversations (and initiates) with those
//   services are shown, compared without case.
#ifndef RUZID_FORMHOST_WATCH_WATCH_DECODER_H_
#define RUZID_FORMHOST_WATCH_WATCH_DECODER_H_

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/formhost/watch/hook/watch_record.h"
#include "tools/formhost/watch/watch_events.h"

namespace ruzid::formhost::watch {

constexpr uint32_t kInitiateSettleMs = 250;

// The standard format's name (CF_TEXT, ...), or empty.
std::string StandardFormatName(uint16_t format);

class Decoder {
 public:
  Decoder(const Desktop& desktop, WatchListener& listener, std::vector<std::string> services);

  void Take(const WatchRecord& record);
  void Lost(uint32_t tick, uint64_t count);
  void Service(const ShownService& service);
  // Shows the initiates that are over by `tick` and ends the conversations
  // whose windows are gone.
  void Poll(uint32_t tick);
  // Shows what is still held back (the end of the watch).
  void Finish(uint32_t tick);

  uint64_t LostTotal() const { return lost_; }

 private:
  struct Pending {
    MessageType type;
    bool fromClient;
    std::string item;  // lower case
  };
  struct Tracked {
    ShownConversation shown;
    bool visible = true;
    bool ended = false;
    bool clientTerminated = false;
    bool serverTerminated = false;
    std::deque<Pending> unanswered;
  };
  struct Broadcast {
    ShownMessage initiate;
    std::vector<uint32_t> reached;  // the windows it reached
    uint32_t lastProcess = 0;       // of the window it reached last
    uint32_t lastTick = 0;
    std::vector<size_t> opened;  // indexes into conversations_
  };
  using WindowPair = std::pair<uint32_t, uint32_t>;

  void TakeInitiate(const WatchRecord& record);
  void TakeInitiateAnswer(const WatchRecord& record);
  void TakeMessage(const WatchRecord& record);
  void Flush(uint32_t client);
  void SettleBroadcasts(uint32_t tick);
  size_t Open(ShownConversation shown);
  size_t FindOrGuess(const WatchRecord& record, MessageType type);
  void Describe(const WatchRecord& record, Tracked& conversation, ShownMessage& message);
  void MatchAck(Tracked& conversation, ShownMessage& message);
  void End(Tracked& conversation, uint32_t tick, EndReason reason);
  // A window, and its process when a record told it (0: ask).
  struct SeenWindow {
    uint32_t window;
    uint32_t process;
  };
  Party PartyOf(SeenWindow seen) const;
  std::string FormatName(uint16_t format) const;
  bool Watched(const std::string& service) const;

  const Desktop& desktop_;
  WatchListener& listener_;
  std::vector<std::string> services_;  // lower case; empty: every one
  std::vector<Tracked> conversations_;
  std::map<WindowPair, size_t> byWindows_;    // the open ones
  std::map<uint32_t, Broadcast> broadcasts_;  // by the client window
  std::map<uint32_t, uint32_t> processOf_;    // windows seen receiving
  uint64_t lost_ = 0;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_DECODER_H_

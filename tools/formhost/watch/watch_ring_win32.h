// The watch's side of the shared ring (hook/watch_record.h): it makes the
// named mapping, lets the hooks write, and takes their records in ticket
// order. A ticket whose writer never finished (its program was killed
// while it wrote) is given up after kAbandonedMs and counted as lost.
#ifndef RUZID_FORMHOST_WATCH_WATCH_RING_WIN32_H_
#define RUZID_FORMHOST_WATCH_WATCH_RING_WIN32_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/formhost/watch/hook/watch_record.h"

namespace ruzid::formhost::watch {

constexpr uint32_t kAbandonedMs = 1000;

class WatchRing {
 public:
  WatchRing() = default;
  ~WatchRing();
  WatchRing(const WatchRing&) = delete;
  WatchRing& operator=(const WatchRing&) = delete;

  // Makes (or takes over, when programs still map an earlier watch's) the
  // mapping, with `slots` slots in use. Empty when done, else why not.
  std::string Open(uint32_t slots);
  void SetActive(bool active);
  // Gives each record waiting, in order, to `take`; returns how many
  // messages were lost since the last call.
  uint64_t Drain(const std::function<void(const WatchRecord&)>& take);

 private:
  HANDLE mapping_ = nullptr;
  RingHeader* ring_ = nullptr;
  std::unique_ptr<WatchRecord> copy_;
  uint32_t lostSeen_ = 0;
  uint32_t stuckTicket_ = 0;
  uint32_t stuckSince_ = 0;
  bool stuck_ = false;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_RING_WIN32_H_

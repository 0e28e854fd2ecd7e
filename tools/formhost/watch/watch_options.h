// The arguments of formhost watch:
//   watch [--service S]... [--json] [--for SECONDS] [--count N] [--bytes N]
//         [--record FILE] [--ring SLOTS]
// --ring sets how many messages the shared ring holds before the hooks
// count them as lost (2 to 256; tests make it small).
#ifndef RUZID_FORMHOST_WATCH_WATCH_OPTIONS_H_
#define RUZID_FORMHOST_WATCH_WATCH_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruzid::formhost::watch {

constexpr uint32_t kDefaultShownBytes = 64;

struct WatchOptions {
  std::vector<std::string> services;  // empty: every one
  bool json = false;
  bool help = false;
  std::optional<uint64_t> seconds;
  std::optional<uint64_t> count;  // messages shown
  uint32_t shownBytes = kDefaultShownBytes;
  std::string record;      // the script's file; empty: none
  uint32_t ringSlots = 0;  // 0: as many as the mapping has
};

// args[0] is the sub-command's name. Empty when the arguments are right,
// else the mistake.
std::string ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& options);

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_OPTIONS_H_

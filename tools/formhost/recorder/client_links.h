// The recorder's clients' advise links: those that exist, those whose advise
// start is being forwarded now, and TARGET's advise data not yet taken by
// the client's link, oldest first (each value goes to the link of the
// conversation it came on, once).
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_CLIENT_LINKS_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_CLIENT_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ruzid/dde.h"

namespace ruzid::formhost {

struct LinkKey {
  size_t conversation;
  std::string item;  // lower case
  UINT format;
  bool operator<(const LinkKey& other) const;
};

class ClientLinks {
 public:
  ClientLinks() = default;
  ~ClientLinks() { Clear(); }
  ClientLinks(const ClientLinks&) = delete;
  ClientLinks& operator=(const ClientLinks&) = delete;

  // Wine's DdePostAdvise takes one reference to the item's global atom per
  // call while each message it posts gives one back, so TARGET's posts to
  // the recorder's several links of an item can use up the atom while the
  // recorder's own posts to its clients still name it. Each link holds a
  // reference of its own: exactly one, given back with the link.
  void Link(const LinkKey& key, const std::string& item);
  void Unlink(const LinkKey& key);
  // The conversation ended: its links and held data go.
  void ForgetConversation(size_t conversation);
  void Clear();

  void SetStarting(const LinkKey& key, bool starting);
  // A link that exists and is not being started: data can be posted to it.
  bool Live(const LinkKey& key) const;
  std::vector<LinkKey> Linked() const;
  // The live links with data held for them.
  std::vector<LinkKey> Due() const;

  std::deque<std::string>& Held(const LinkKey& key) { return held_[key]; }
  void DropHeld(const LinkKey& key) { held_.erase(key); }
  // The oldest value held for the link, taken; false when none is.
  bool TakeHeld(const LinkKey& key, std::string& value);

 private:
  std::map<LinkKey, std::deque<std::string>> held_;
  // Each link with the reference to its item's global atom (0 where the
  // platform has none).
  std::map<LinkKey, uint16_t> linked_;
  std::set<LinkKey> starting_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_CLIENT_LINKS_H_

// A server's advise links, per item, as its callback saw them made and
// ended, and what Wine's DdePostAdvise does to the item's global atom with
// them: the arithmetic of the workaround in advise_posts.h, free of any
// platform so that it can be tested alone.
//
// Wine's DdePostAdvise adds one reference to the item's atom per call while
// every WM_DDE_DATA it posts, or fails to post, uses one up; on Windows each
// message carries its own. So before a post the server adds one reference
// per link beyond the first, and after it gives back one per link that the
// call never reached (Wine stops at the first link whose post fails).
#ifndef RUZID_DDESUB_ADVISE_LINKS_H_
#define RUZID_DDESUB_ADVISE_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruzid::ddesub {

// A link as handle values: the server's instance, its conversation and the
// names linked.
struct AdviseLink {
  uint32_t instance = 0;
  uintptr_t conversation = 0;
  uintptr_t topic = 0;
  uintptr_t item = 0;
  bool operator==(const AdviseLink&) const = default;
};

class AdviseLinks {
 public:
  // An XTYP_ADVSTART the server accepted; a link made again is one link.
  void Started(const AdviseLink& link);
  // An XTYP_ADVSTOP.
  void Stopped(const AdviseLink& link);
  // An XTYP_DISCONNECT: every link of the conversation ends.
  void Disconnected(uint32_t instance, uintptr_t conversation);
  // The instance ended: its links with it.
  void InstanceEnded(uint32_t instance);

  // Links on `item` of `topic` of the instance.
  size_t CountOn(uint32_t instance, uintptr_t topic, uintptr_t item) const;

  // The references to add before a post that reaches `links` links.
  static size_t ReferencesToAdd(size_t links) { return links > 1 ? links - 1 : 0; }
  // The references to give back after a post to `links` links that reached
  // (ran XTYP_ADVREQ for) `reached` of them: never more than were added, so
  // that a reference the server or a partner holds is never taken.
  static size_t ReferencesLeftOver(size_t links, size_t reached) {
    const size_t unused = links > reached ? links - reached : 0;
    return unused < ReferencesToAdd(links) ? unused : ReferencesToAdd(links);
  }

 private:
  std::vector<AdviseLink> links_;
};

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_ADVISE_LINKS_H_

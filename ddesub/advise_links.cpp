/*
 * Keeps one flat list of distinct links, which the callback events grow and prune, so a linear
 * count gives an item's links.
 */
#include "ddesub/advise_links.h"

#include <algorithm>

namespace ruzid::ddesub {

void AdviseLinks::Started(const AdviseLink& link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void AdviseLinks::Stopped(const AdviseLink& link) {
  // Erasing a link that was never recorded changes nothing.
  std::erase(links_, link);
}

void AdviseLinks::Disconnected(uint32_t instance, uintptr_t conversation) {
  std::erase_if(links_, [&](const AdviseLink& link) {
    return link.instance == instance && link.conversation == conversation;
  });
}

void AdviseLinks::InstanceEnded(uint32_t instance) {
  std::erase_if(links_, [instance](const AdviseLink& link) { return link.instance == instance; });
}

size_t AdviseLinks::CountOn(uint32_t instance, uintptr_t topic, uintptr_t item) const {
  return static_cast<size_t>(std::count_if(links_.begin(), links_.end(), [&](const AdviseLink& l) {
    // The conversation is left out: two conversations linked to the same item count as 2.
    return l.instance == instance && l.topic == topic && l.item == item;
  }));
}

}  // namespace ruzid::ddesub

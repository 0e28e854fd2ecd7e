#include "ddeml/advise_index.h"

#include <algorithm>
#include <tuple>

namespace ruzid::ddeml {
namespace {

// The order of a post: table slot, then link.
bool RunsBefore(const LinkPlace& a, const LinkPlace& b) {
  return std::tie(a.slot, a.id) < std::tie(b.slot, b.id);
}

bool Matches(const LinkPlace& link, const PostedNames& names) {
  return link.owner == names.owner && (names.topic == 0 || link.topic == names.topic) &&
         (names.item == 0 || link.item == names.item);
}

}  // namespace

void AdviseIndex::Add(const LinkPlace& place) {
  // Must come before the group is looked up: a sweep afterwards could erase the new, still empty
  // group.
  SweepEmptyGroups();
  Group& group = groups_[KeyOf(place.topic, place.item)];
  // Slot 3 added after slot 5 clears the flag; a later slot 7 does not set it again, only sorting
  // does.
  if (!group.links.empty() && RunsBefore(place, group.links.back())) group.ordered = false;
  group.links.push_back(place);
}

void AdviseIndex::Remove(const LinkPlace& place) {
  const auto at = groups_.find(KeyOf(place.topic, place.item));
  if (at == groups_.end()) return;
  std::vector<LinkPlace>& links = at->second.links;
  const auto it = std::find_if(links.begin(), links.end(), [&](const LinkPlace& l) {
    return l.id == place.id && l.conv == place.conv;
  });
  // Erasing keeps the other links in sequence, so the ordered flag stays valid.
  if (it != links.end()) links.erase(it);
}

void AdviseIndex::Clear() {
  groups_.clear();
  sweepAt_ = kFirstSweep;
}

void AdviseIndex::InOrder(Group& group) {
  if (group.ordered) return;
  std::sort(group.links.begin(), group.links.end(), RunsBefore);
  group.ordered = true;
}

std::vector<LinkPlace> AdviseIndex::Due(const PostedNames& names) {
  std::vector<LinkPlace> due;
  if (names.topic != 0 && names.item != 0) {
    const auto at = groups_.find(KeyOf(names.topic, names.item));
    if (at == groups_.end()) return due;
    InOrder(at->second);
    for (const LinkPlace& link : at->second.links) {
      if (link.owner == names.owner) due.push_back(link);
    }
    return due;
  }
  for (const auto& [key, group] : groups_) {
    for (const LinkPlace& link : group.links) {
      if (Matches(link, names)) due.push_back(link);
    }
  }
  // The groups come in hash order, so the whole result is sorted and their own order does not
  // matter.
  std::sort(due.begin(), due.end(), RunsBefore);
  return due;
}

void AdviseIndex::SweepEmptyGroups() {
  if (groups_.size() < sweepAt_) return;
  for (auto it = groups_.begin(); it != groups_.end();) {
    it = it->second.links.empty() ? groups_.erase(it) : std::next(it);
  }
  // If 100 groups remain, the next sweep waits for 200; if 10 remain, for 64.
  sweepAt_ = std::max(kFirstSweep, 2 * groups_.size());
}

}  // namespace ruzid::ddeml

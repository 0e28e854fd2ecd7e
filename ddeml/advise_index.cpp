#include "advise_index.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace ddeml {
namespace {

auto Key(const LinkPlace& p) {
  return std::tie(p.owner, p.topic, p.item, p.slot, p.id);
}

// The order of a post that crosses topics or items: slot, then link.
bool RunsBefore(const LinkPlace& a, const LinkPlace& b) {
  return std::tie(a.slot, a.id) < std::tie(b.slot, b.id);
}

// The first and one past the last place that `names` can match, given as
// the places that bound them.
struct Bounds {
  LinkPlace first;
  LinkPlace last;
};

Bounds BoundsOf(const PostedNames& names) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t kMaxId = std::numeric_limits<uint64_t>::max();
  Bounds b;
  b.first.owner = b.last.owner = names.owner;
  if (names.topic == 0) {
    b.last.topic = b.last.item = b.last.slot = kMax;
  } else {
    b.first.topic = b.last.topic = names.topic;
    if (names.item == 0) {
      b.last.item = b.last.slot = kMax;
    } else {
      b.first.item = b.last.item = names.item;
      b.last.slot = kMax;
    }
  }
  b.last.id = kMaxId;
  return b;
}

}  // namespace

bool AdviseIndex::Order::operator()(const LinkPlace& a, const LinkPlace& b) const {
  return Key(a) < Key(b);
}

void AdviseIndex::Add(const LinkPlace& place) {
  links_.insert(place);
}

void AdviseIndex::Remove(const LinkPlace& place) {
  links_.erase(place);
}

void AdviseIndex::Clear() {
  links_.clear();
}

std::vector<LinkPlace> AdviseIndex::Due(const PostedNames& names) const {
  const Bounds bounds = BoundsOf(names);
  std::vector<LinkPlace> due;
  const auto end = links_.upper_bound(bounds.last);
  for (auto at = links_.lower_bound(bounds.first); at != end; ++at) {
    if (names.item == 0 || at->item == names.item) due.push_back(*at);
  }
  // One topic and item are already in slot order; across names they are
  // merged into it.
  if (names.topic == 0 || names.item == 0) std::sort(due.begin(), due.end(), RunsBefore);
  return due;
}

}  // namespace ddeml

// The advise links of every server side, grouped by the names a post asks
// for, so that DdePostAdvise reaches the links it serves without walking
// every conversation of the engine.
//
// A post runs its links in the order the engine's conversations occupy their
// table slots, and a conversation's links in the order they were made; the
// index gives them in that order. Links come and go with every advise start
// and conversation end, so a group keeps its storage while its names live:
// adding and removing a link allocates nothing once the group exists.
#ifndef DDEML_ADVISE_INDEX_H_
#define DDEML_ADVISE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ddeml/ids.h"

namespace ruzid::ddeml {

// One link as the index holds it.
struct LinkPlace {
  InstanceId owner = kNoInstance;  // the server instance
  uint32_t topic = 0;              // the conversation's topic
  uint32_t item = 0;
  uint32_t slot = 0;    // the server side's table slot
  LinkId id = kNoLink;  // a conversation's links grow in id
  uint32_t conv = 0;    // the server side's handle
};

// The names a post asks for; 0 matches any topic or item.
struct PostedNames {
  InstanceId owner = kNoInstance;
  uint32_t topic = 0;
  uint32_t item = 0;
};

class AdviseIndex {
 public:
  void Add(const LinkPlace& place);
  void Remove(const LinkPlace& place);
  void Clear();

  // The links a post of `names` runs, in the order it runs them. With topic
  // and item given it costs the links on those names; a zero name costs
  // every link of the engine.
  std::vector<LinkPlace> Due(const PostedNames& names);

 private:
  // The links on one topic and item, of every instance.
  struct Group {
    std::vector<LinkPlace> links;
    bool ordered = true;  // in slot, then link order
  };
  static uint64_t KeyOf(uint32_t topic, uint32_t item) {
    return (static_cast<uint64_t>(topic) << 32) | item;
  }
  void InOrder(Group& group);
  // Drops the groups left empty, once they are as many as the rest.
  void SweepEmptyGroups();

  std::unordered_map<uint64_t, Group> groups_;
  std::size_t sweepAt_ = kFirstSweep;
  static constexpr std::size_t kFirstSweep = 64;
};

}  // namespace ruzid::ddeml

#endif  // DDEML_ADVISE_INDEX_H_

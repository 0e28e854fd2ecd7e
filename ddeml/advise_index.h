// The advise links of every server side, ordered by the names a post asks
// for, so that DdePostAdvise reaches the links it serves without walking
// every conversation of the engine.
//
// A post runs its links in the order the engine's conversations occupy their
// table slots, and a conversation's links in the order they were made; the
// index keeps that order within each instance, topic and item.
#ifndef DDEML_ADVISE_INDEX_H_
#define DDEML_ADVISE_INDEX_H_

#include <cstdint>
#include <set>
#include <vector>

namespace ddeml {

// One link as the index holds it.
struct LinkPlace {
  uint32_t owner = 0;  // the server instance
  uint32_t topic = 0;  // the conversation's topic
  uint32_t item = 0;
  uint32_t slot = 0;  // the server side's table slot
  uint64_t id = 0;    // the link's id: a conversation's links grow in id
  uint32_t conv = 0;  // the server side's handle
};

// The names a post asks for; 0 matches any topic or item.
struct PostedNames {
  uint32_t owner = 0;
  uint32_t topic = 0;
  uint32_t item = 0;
};

class AdviseIndex {
 public:
  void Add(const LinkPlace& place);
  void Remove(const LinkPlace& place);
  void Clear();

  // The links a post of `names` runs, in the order it runs them. Costs the
  // links found when topic and item are given; a zero name costs the links
  // of the instance (or of its topic).
  std::vector<LinkPlace> Due(const PostedNames& names) const;

 private:
  struct Order {
    bool operator()(const LinkPlace& a, const LinkPlace& b) const;
  };
  std::set<LinkPlace, Order> links_;
};

}  // namespace ddeml

#endif  // DDEML_ADVISE_INDEX_H_

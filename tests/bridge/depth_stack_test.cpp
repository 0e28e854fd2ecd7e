// One T per nesting depth: what a nested entry writes stays in its own T,
// the entry it ran in finds its T as it left it, and a nested T starts as
// StartNested makes it from the outer one. The work block's start copies
// every byte but the data area and the names.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "bridge/depth_stack.h"
#include "bridge/work_block.h"

namespace ruzid::test {
namespace {

struct Pair {
  int copied = 0;
  int kept = 0;  // not copied: what the depth's T held last
};

struct CopyFirstOnly {
  void operator()(Pair& nested, const Pair& outer) const { nested.copied = outer.copied; }
};

TEST(DepthStack, EachDepthWritesItsOwnAndTheOuterFindsItsOwn) {
  bridge::DepthStack<Pair, CopyFirstOnly> stack;
  {
    const bridge::DepthStack<Pair, CopyFirstOnly>::Scope outer(stack);
    stack.Current() = {1, 10};
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      const bridge::DepthStack<Pair, CopyFirstOnly>::Scope nested(stack);
      EXPECT_EQ(stack.Current().copied, 1) << "starts from the outer T";
      EXPECT_EQ(stack.Current().kept, run == 0 ? 0 : 20) << "the depth's T is kept";
      stack.Current() = {2, 20};
      {
        const bridge::DepthStack<Pair, CopyFirstOnly>::Scope deeper(stack);
        EXPECT_EQ(stack.Current().copied, 2);
        stack.Current() = {3, 30};
      }
      EXPECT_EQ(stack.Current().copied, 2);
      EXPECT_EQ(stack.Current().kept, 20);
    }
    EXPECT_EQ(stack.Current().copied, 1);
    EXPECT_EQ(stack.Current().kept, 10);
  }
  int seen = 0;
  stack.ForEach([&](const Pair&) { ++seen; });
  EXPECT_EQ(seen, 3) << "the outermost and one T per nested depth";
  stack.ResetForTesting();
  EXPECT_EQ(stack.Current().copied, 0);
  EXPECT_EQ(stack.Current().kept, 0);
}

bool SameBytes(const DdeSubRequest& a, const DdeSubRequest& b, size_t begin, size_t end) {
  return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + begin,
                     reinterpret_cast<const uint8_t*>(&b) + begin, end - begin) == 0;
}

TEST(WorkBlockStart, CopiesEveryByteButTheAreaAndTheNames) {
  bridge::WorkBlock outer;
  auto* bytes = reinterpret_cast<uint8_t*>(&outer.RequestForTesting());
  for (size_t i = 0; i < sizeof(DdeSubRequest); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  bridge::WorkBlock nested;
  nested.StartFrom(outer);
  const DdeSubRequest& from = outer.Request();
  const DdeSubRequest& to = nested.Request();
  struct Range {
    size_t begin;
    size_t end;
    bool copied;
  };
  const Range ranges[] = {
      {0, offsetof(DdeSubRequest, data), true},
      {offsetof(DdeSubRequest, data), offsetof(DdeSubRequest, dataLength), false},
      {offsetof(DdeSubRequest, dataLength), offsetof(DdeSubRequest, serverService), true},
      {offsetof(DdeSubRequest, serverService), offsetof(DdeSubRequest, hszServerService), false},
      {offsetof(DdeSubRequest, hszServerService), offsetof(DdeSubRequest, clientService), true},
      {offsetof(DdeSubRequest, clientService), offsetof(DdeSubRequest, hszClientService), false},
      {offsetof(DdeSubRequest, hszClientService), sizeof(DdeSubRequest), true},
  };
  const DdeSubRequest zero{};
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.begin);
    if (r.copied) {
      EXPECT_TRUE(SameBytes(to, from, r.begin, r.end));
    } else {
      EXPECT_TRUE(SameBytes(to, zero, r.begin, r.end)) << "no call reads it before writing it";
    }
  }
}

}  // namespace
}  // namespace ruzid::test

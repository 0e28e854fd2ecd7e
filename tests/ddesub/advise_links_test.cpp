// A server's advise links per item as its callbacks make and end them, and
// the atom references a post under Wine adds and gives back with them.
#include "ddesub/advise_links.h"

#include <gtest/gtest.h>

namespace ruzid::ddesub::test {
namespace {

constexpr uint32_t kServer = 7;
constexpr uintptr_t kTopic = 0x100;
constexpr uintptr_t kItem = 0x200;
constexpr AdviseLink kFirst{kServer, 0x10, kTopic, kItem};
constexpr AdviseLink kSecond{kServer, 0x20, kTopic, kItem};

size_t OnItem(const AdviseLinks& links) {
  return links.CountOn(kServer, kTopic, kItem);
}

TEST(AdviseLinks, AreCountedPerItemOfTheInstance) {
  AdviseLinks links;
  links.Started(kFirst);
  links.Started(kFirst);  // made again on the same conversation: one link
  links.Started(kSecond);
  links.Started({kServer, 0x10, kTopic, 0x201});  // another item
  links.Started({kServer, 0x10, 0x101, kItem});   // another topic
  links.Started({8, 0x10, kTopic, kItem});        // another instance
  EXPECT_EQ(OnItem(links), 2u);
  links.Stopped(kFirst);
  EXPECT_EQ(OnItem(links), 1u);
  EXPECT_EQ(links.CountOn(kServer, kTopic, 0x201), 1u) << "the conversation's other link stays";
}

TEST(AdviseLinks, EndWithTheirConversationOrInstance) {
  AdviseLinks links;
  links.Started(kFirst);
  links.Started({kServer, 0x10, kTopic, 0x201});
  links.Started(kSecond);
  links.Disconnected(kServer, 0x10);
  EXPECT_EQ(OnItem(links), 1u);
  EXPECT_EQ(links.CountOn(kServer, kTopic, 0x201), 0u);
  links.Disconnected(8, 0x20);  // another instance's conversation of that value
  EXPECT_EQ(OnItem(links), 1u);
  links.InstanceEnded(kServer);
  EXPECT_EQ(OnItem(links), 0u);
}

struct Post {
  size_t links;
  size_t reached;
  size_t added;
  size_t givenBack;
};

class AdvisePostReferences : public ::testing::TestWithParam<Post> {};

TEST_P(AdvisePostReferences, AddWhatWineLacksAndGiveBackWhatNoLinkUsed) {
  const Post& p = GetParam();
  EXPECT_EQ(AdviseLinks::ReferencesToAdd(p.links), p.added);
  EXPECT_EQ(AdviseLinks::ReferencesLeftOver(p.links, p.reached), p.givenBack);
}

INSTANTIATE_TEST_SUITE_P(, AdvisePostReferences,
                         ::testing::Values(Post{0, 0, 0, 0},  // Wine's own reference serves
                                           Post{1, 1, 0, 0},  // one link
                                           Post{3, 3, 2, 0},  // every link reached
                                           Post{3, 1, 2, 2},  // stopped at the first
                                           Post{3, 2, 2, 1},
                                           // A link the platform did not have: never
                                           // more given back than added.
                                           Post{3, 0, 2, 2}, Post{1, 0, 0, 0}));

}  // namespace
}  // namespace ruzid::ddesub::test

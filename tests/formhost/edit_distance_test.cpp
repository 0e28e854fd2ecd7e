// The distance that finds the sub-command a mistyped first word meant.
#include "tools/formhost/shared/edit_distance.h"

#include <gtest/gtest.h>

namespace ruzid::formhost {
namespace {

struct Distance {
  const char* from;
  const char* to;
  size_t distance;
};

TEST(EditDistance, LettersInsertedRemovedOrChanged) {
  // Exchanging two neighbouring letters costs 2, as in "lsit", because there is no step for a
  // swap. "script.fh" to "list" keeps i and t, changes two letters and removes five: 7.
  const Distance cases[] = {
      {"list", "list", 0},    {"lsit", "list", 2},      {"lst", "list", 1}, {"lists", "list", 1},
      {"poek", "poke", 2},    {"", "poke", 4},          {"advise", "", 6},  {"recrod", "record", 2},
      {"request", "rqst", 3}, {"script.fh", "list", 7},
  };
  for (const Distance& c : cases) {
    EXPECT_EQ(EditDistance(c.from, c.to), c.distance) << c.from << " -> " << c.to;
    // The distance must be the same in both directions.
    EXPECT_EQ(EditDistance(c.to, c.from), c.distance) << c.to << " -> " << c.from;
  }
}

}  // namespace
}  // namespace ruzid::formhost

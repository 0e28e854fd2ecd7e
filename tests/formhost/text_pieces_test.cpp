// Cutting listings and System items into their pieces.
#include "tools/formhost/shared/text_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruzid::formhost {
namespace {

struct PiecesCase {
  std::string text;
  std::vector<std::string> pieces;
};

TEST(TextPieces, KeepEmptyPiecesButStartNoneAfterAFinalSeparator) {
  const PiecesCase cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"\none\n", {"", "one"}},
      {"one\ttwo\n", {"one\ttwo"}},
  };
  for (const PiecesCase& c : cases) {
    EXPECT_EQ(TextPieces(c.text, '\n'), c.pieces) << ::testing::PrintToString(c.text);
  }
  EXPECT_EQ(TextPieces("Topics\tFormats\t", '\t'), (std::vector<std::string>{"Topics", "Formats"}));
}

}  // namespace
}  // namespace ruzid::formhost

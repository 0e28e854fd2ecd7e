/*
 * Turns draws from a ByteSource into names, padding, text and lengths for DDE traffic. Nothing is
 * kept between calls apart from constant tables, so a result depends only on the arguments and the
 * draws.
 */
#include "tests/fuzz/names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ruzid::fuzz {
namespace {

std::string RandomName(ByteSource& src) {
  const unsigned length = 1 + src.Below(12);
  std::string name;
  for (unsigned i = 0; i < length; ++i) name.push_back(static_cast<char>(src.Next()));
  return name;
}

}  // namespace

std::string PickName(ByteSource& src, NameKind kind) {
  static const std::array<std::string_view, 5> kServices = {kFormService, kPeerService, "FORM2",
                                                            "form", "System"};
  static const std::array<std::string_view, 5> kTopics = {kTopic, kSystemTopic, "T2", "topic",
                                                          "A B"};
  static const std::array<std::string_view, 6> kItems = {"I1", "I2", "I3", "i1", "X", "I1\t"};
  // Of 16 values, 0 to 10 pick from the dictionary, 11 and 12 give random bytes, 13 the empty
  // name, 14 and 15 one letter repeated 40 or 300 times. The modulo favours the front: of five
  // services, index 0 is hit by 0, 5 and 10.
  const unsigned choice = src.Below(16);
  if (choice < 11) {
    switch (kind) {
      case NameKind::kService:
        return std::string(kServices[choice % kServices.size()]);
      case NameKind::kTopic:
        return std::string(kTopics[choice % kTopics.size()]);
      case NameKind::kItem:
        return std::string(kItems[choice % kItems.size()]);
    }
  }
  if (choice < 13) return RandomName(src);
  if (choice == 13) return std::string();
  // Longer than the 32-, 255- and 256-byte fields.
  return std::string(choice == 14 ? 40 : 300, static_cast<char>('A' + src.Below(26)));
}

char PickPad(ByteSource& src) {
  return src.Chance(4) ? '\0' : ' ';
}

std::string PickText(ByteSource& src, size_t length) {
  std::string text(length, ' ');
  const char letter = static_cast<char>('a' + src.Below(26));
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(letter + (i % 7));
  // Must return before the switch, which takes remainders by length.
  if (length == 0) return text;
  switch (src.Below(4)) {
    case 0:  // a zero byte somewhere inside
      text[src.U16() % length] = '\0';
      break;
    case 1:  // trailing spaces
      // Blanks at least one byte and at most all of them: with length 10 and a draw of 3 the fill
      // starts at 6 and covers four bytes.
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(length - (src.U16() % length) - 1),
                text.end(), ' ');
      break;
    case 2:  // a few raw bytes at the start
      for (size_t i = 0; i < std::min<size_t>(length, 4); ++i)
        text[i] = static_cast<char>(src.Next());
      break;
    default:
      break;
  }
  return text;
}

size_t PickLength(ByteSource& src, size_t max) {
  static const std::array<size_t, 12> kEdges = {0,   1,     2,     5,     255,   256,
                                                257, 16383, 16384, 16385, 20000, 300};
  size_t n;
  if (src.Chance(2)) {
    n = kEdges[src.Below(kEdges.size())];
  } else if (src.Chance(2)) {
    n = src.Below(40);
  } else {
    n = src.U16() % (max + 1);
  }
  // An edge above max becomes max, so 16384 with a max of 300 gives 300.
  return std::min(n, max);
}

}  // namespace ruzid::fuzz

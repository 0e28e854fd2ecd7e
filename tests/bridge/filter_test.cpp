// "filt": control characters to spaces, or one byte to another.
#include <string>

#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

// One row of the table. Some rows have text longer than count, so expected also pins the tail that
// must stay as it was.
struct FilterCase {
  uint16_t mode;
  std::string text;
  uint32_t count;
  char find, replacement;
  std::string expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << "mode " << c.mode << " count " << c.count;
}

class Filter : public BridgeTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, FiltersTheFirstCountBytes) {
  // The parameter is const and the filter edits text in place, so the call works on copies.
  const FilterCase& c = GetParam();
  std::string text = c.text;
  char find = c.find;
  char replacement = c.replacement;
  BridgeRequest r = MakeRequest("filt");
  r.mode = c.mode;
  r.count = c.count;
  r.handle = 1234;
  Ruzid(r, text.data(), {&find, &replacement});
  // Unary plus hands the macro a temporary value instead of a reference to the request's field.
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(+r.count, +c.count);
  EXPECT_EQ(+r.handle, 1234u);
}

// Mode 1 blanks bytes below 0x20 and keeps 0x7F and above; modes 0, 2 and 7 swap find for
// replacement. Explicit string lengths keep embedded zeros. With count 3, "a;b;c" gives "a,b;c",
// as the second semicolon sits at index 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, Filter,
    ::testing::Values(
        FilterCase{1, "\x41\x09\x0D\x0A\x42\xE9", 6, 0, 0, "\x41\x20\x20\x20\x42\xE9"},
        FilterCase{1, std::string("a\0b\x1F\x20\x7F\x80", 7), 7, 0, 0, "a b \x20\x7F\x80"},
        FilterCase{1, "\t\t\t\t", 2, 0, 0, "  \t\t"}, FilterCase{0, "a;b;c", 3, ';', ',', "a,b;c"},
        FilterCase{2, "a;b;c", 5, ';', ',', "a,b,c"},
        FilterCase{7, "\x09x\x09", 3, '\x09', 'y', "yxy"},
        FilterCase{0, "aaaa", 4, 'a', 'a', "aaaa"},
        FilterCase{0, "\xE9\xE9x", 2, '\xE9', '\0', std::string("\0\0x", 3)}));

TEST_F(BridgeTest, FilterRefusesMissingInputAndChangesNothing) {
  struct Case {
    uint16_t mode;
    uint32_t count;
    bool text, find, replacement;
  };
  for (const Case& c : {Case{1, 0, true, true, true}, Case{0, 0, true, true, true},
                        Case{1, 3, false, true, true}, Case{0, 3, true, false, true},
                        Case{0, 3, true, true, false}, Case{5, 3, true, false, false}}) {
    // Holds both a semicolon and a tab within the first three bytes, so a filter that ran in
    // either mode would show.
    std::string text = "a;\tb";
    char find = ';', replacement = ',';
    BridgeRequest r = MakeRequest("filt");
    r.mode = c.mode;
    r.count = c.count;
    Ruzid(r, c.text ? text.data() : nullptr,
          {c.find ? &find : nullptr, c.replacement ? &replacement : nullptr});
    EXPECT_EQ(+r.returnCode, RUZID_MISSING_PARAMETER) << +c.mode << " " << +c.count;
    EXPECT_EQ(text, "a;\tb");
  }
  // Mode 1 needs no bytes to find and replace.
  std::string text = "a;\tb";
  BridgeRequest r = MakeRequest("filt");
  r.mode = 1;
  r.count = 4;
  Ruzid(r, text.data());
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(text, "a; b");
}

TEST_F(BridgeTest, FilterModeOneStopsAtSixteenBits) {
  std::string text(65536 + 8, '\t');
  BridgeRequest r = MakeRequest("filt");
  r.mode = 1;
  r.count = static_cast<uint32_t>(text.size());
  Ruzid(r, text.data());
  EXPECT_EQ(+r.returnCode, 0);
  // Indexes 0 to 65534 became spaces: the count of 65544 is capped at 65535, not wrapped to 8.
  EXPECT_EQ(text.find('\t'), 65535u);
}

}  // namespace
}  // namespace ruzid::test

// The data moves every operation shares: item lookup and the data loop's
// stop rules (through "recv" on a record made here), value delivery, text
// preparation and the work block's name fields.
#include <optional>
#include <string>

#include "bridge/ddesub_calls.h"
#include "bridge/item_data.h"
#include "bridge/text_sends.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::State;

// A client conversation at handle 1025 with items named I1..In, item k
// holding the stored value "Vk" and its zero byte.
void MakeClient(int n) {
  auto record = bridge::AllocateRecord(bridge::Side::kClient, static_cast<uint32_t>(n));
  // The item count is stored by hand because the data loop stops at it: the "item count" case
  // registers 2 items, passes 3 entries and gets a count of 2.
  record->itemCount = static_cast<uint16_t>(n);
  for (int k = 0; k < n; ++k) {
    bridge::ClientItem& item = record->Client().items[k];
    SetField(reinterpret_cast<char*>(item.itemName.data()), 256, "I" + std::to_string(k + 1));
    // For item 1 this is the three bytes 'V', '1' and zero, which is why a delivered entry reports
    // an itemValue of 3 below.
    const std::string value = "V" + std::to_string(k + 1) + std::string(1, '\0');
    // A fatal assertion leaves only this helper, so after a failure the calling test would go on
    // with client entry 0 not filled.
    ASSERT_TRUE(bridge::AllocateValue(item.value, static_cast<uint32_t>(value.size())));
    std::memcpy(item.value.bytes.get(), value.data(), value.size());
  }
  // The record moves into the table last, once it is complete. Entry 0 is the one that handle 1025
  // selects.
  State().clientTable[0] = std::move(record);
}

struct LoopCase {
  const char* what;
  int items;                       // registered
  std::vector<std::string> names;  // item table; "" blank, "~I2" I2 padded with zeros
  uint32_t count;
  int missingBuffer;  // 0-based, or -1
  // Serves twice: it is the count the call must report, and the number of leading table entries
  // that must have received data.
  uint32_t expectedCount;
  uint16_t expectedCode;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.what;
}

class DataLoop : public BridgeTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(DataLoop, StopsByItsRules) {
  const LoopCase& c = GetParam();
  Simple("hold");  // initialise
  MakeClient(c.items);
  ItemTable table;
  for (const std::string& name : c.names) {
    if (!name.empty() && name[0] == '~') {
      table.Add(8, name.substr(1), '\0');
    } else {
      table.Add(8, name);
    }
  }
  Buffers buffers({8, 8, 8, 8, 8, 8});
  std::array<void*, 6> b = buffers.All();
  if (c.missingBuffer >= 0) b[c.missingBuffer] = nullptr;
  BridgeRequest r = HandleRequest("recv", 1025, c.count);
  Ruzid(r, table.Data(), b);
  EXPECT_EQ(+r.count, c.expectedCount) << c.what;
  EXPECT_EQ(+r.returnCode, c.expectedCode) << c.what;
  for (uint32_t i = 0; i < 6 && i < table.Size(); ++i) {
    if (i < c.expectedCount) {
      const std::string value = "V" + TrimmedField(table[i].itemName, 256).substr(1);
      EXPECT_EQ(buffers.Str(i), value + std::string(1, '\0') + "     ") << c.what << " " << i;
      EXPECT_EQ(+table[i].itemValue, 3u);
    } else if (b[i] != nullptr) {
      EXPECT_EQ(buffers.Str(i), std::string(8, '#')) << c.what << " entry " << i << " untouched";
      EXPECT_EQ(+table[i].itemValue, 8u);
    }
  }
}

// A blank name, the item count, the request count and the limit of six end the loop with code 0.
// An unknown name or a missing buffer ends it with an error, and the count still tells how many
// entries were delivered before it: "I1", "X9", "I3" gives 1.
INSTANTIATE_TEST_SUITE_P(
    StopRules, DataLoop,
    ::testing::Values(
        LoopCase{"all six", 6, {"I1", "I2", "I3", "I4", "I5", "I6"}, 6, -1, 6, 0},
        LoopCase{"any order", 6, {"I4", "I1", "I6"}, 3, -1, 3, 0},
        LoopCase{"blank third", 6, {"I1", "I2", "", "I4", "I5", "I6"}, 6, -1, 2, 0},
        LoopCase{"at most six", 8, {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8"}, 8, -1, 6, 0},
        LoopCase{"count first", 6, {"I1", "I2", "I3"}, 2, -1, 2, 0},
        LoopCase{"count zero", 6, {"I1"}, 0, -1, 0, 0},
        LoopCase{"item count", 2, {"I1", "I2", "I3"}, 3, -1, 2, 0},
        LoopCase{"unknown name", 6, {"I1", "X9", "I3"}, 3, -1, 1, RUZID_UNKNOWN_ITEM},
        LoopCase{"case counts", 6, {"i1"}, 1, -1, 0, RUZID_UNKNOWN_ITEM},
        LoopCase{"padding counts", 6, {"I1", "~I2"}, 2, -1, 1, RUZID_UNKNOWN_ITEM},
        LoopCase{"missing buffer", 6, {"I1", "I2", "I3"}, 3, 1, 1, RUZID_MISSING_PARAMETER},
        LoopCase{"missing first buffer", 6, {"I1"}, 1, 0, 0, RUZID_MISSING_PARAMETER},
        LoopCase{"huge count", 3, {"I1", "I2", "I3"}, 0xFFFFFFFFu, -1, 3, 0}));

// Each name differs from the others in one byte only, at the start, at the
// end or anywhere between: the lookup tells them all apart.
TEST_F(BridgeTest, LookupTellsApartNamesDifferingInAnyOneByte) {
  const size_t positions[] = {0, 7, 8, 100, 247, 248, 255};
  const size_t n = std::size(positions);
  auto record = bridge::AllocateRecord(bridge::Side::kClient, static_cast<uint32_t>(n));
  ASSERT_NE(record, nullptr);
  record->itemCount = static_cast<uint16_t>(n);
  auto nameWith = [](size_t at, char c) {
    std::array<char, 256> name;
    name.fill('N');
    name[at] = c;
    return name;
  };
  for (size_t k = 0; k < n; ++k) {
    const std::array<char, 256> name = nameWith(positions[k], 'x');
    std::memcpy(record->Client().items[k].itemName.data(), name.data(), name.size());
  }
  for (size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(positions[k]);
    ItemEntry entry{};
    std::array<char, 256> name = nameWith(positions[k], 'x');
    std::memcpy(entry.itemName, name.data(), name.size());
    const bridge::Found<int> known = bridge::LookupItem(*record, entry);
    EXPECT_EQ(known.value, static_cast<int>(k + 1));
    EXPECT_EQ(known.code, BridgeCode::RUZID_OK);
    name = nameWith(positions[k], 'y');
    std::memcpy(entry.itemName, name.data(), name.size());
    const bridge::Found<int> unknown = bridge::LookupItem(*record, entry);
    EXPECT_EQ(unknown.value, std::nullopt);
    EXPECT_EQ(unknown.code, BridgeCode::RUZID_UNKNOWN_ITEM);
  }
}

// A form calls again with the same item table, and sometimes with other
// names in its entries: each call gets the items its names name now.
TEST_F(BridgeTest, DataLoopFollowsNamesChangedBetweenCalls) {
  Simple("hold");
  MakeClient(6);
  // Item 5 has the name of item 3 too; the first of them is the one named.
  SetField(reinterpret_cast<char*>(State().clientTable[0]->Client().items[4].itemName.data()), 256,
           "I3");
  struct Step {
    std::vector<std::string> names;
    uint32_t expectedCount;
    uint16_t expectedCode;
  };
  const Step steps[] = {
      {{"I6", "I1"}, 2, 0}, {{"I1", "I6"}, 2, 0},
      {{"I3", "I3"}, 2, 0}, {{"I6", "X9"}, 1, RUZID_UNKNOWN_ITEM},
      {{"I2", "I4"}, 2, 0}, {{"I6", "I1"}, 2, 0},
  };
  for (const Step& step : steps) {
    ItemTable table;
    for (const std::string& name : step.names) table.Add(8, name);
    Buffers buffers({8, 8});
    BridgeRequest r = HandleRequest("recv", 1025, static_cast<uint32_t>(step.names.size()));
    Ruzid(r, table.Data(), buffers.All());
    SCOPED_TRACE(step.names[0] + "," + step.names[1]);
    EXPECT_EQ(+r.count, step.expectedCount);
    EXPECT_EQ(+r.returnCode, step.expectedCode);
    for (uint32_t i = 0; i < step.expectedCount; ++i) {
      const std::string value = "V" + step.names[i].substr(1);
      EXPECT_EQ(buffers.Str(i), value + std::string(1, '\0') + "     ") << i;
    }
  }
}

TEST_F(BridgeTest, DataLoopWithoutItemTable) {
  Simple("hold");
  MakeClient(2);
  Buffers buffers({8});
  BridgeRequest r = HandleRequest("recv", 1025, 1);
  Ruzid(r, nullptr, buffers.All());
  EXPECT_EQ(+r.returnCode, RUZID_MISSING_PARAMETER);
  EXPECT_EQ(+r.count, 0u);
}

TEST(DeliverValue, CopiesPadsAndReportsTheLength) {
  struct Case {
    uint32_t room;
    std::string source;
    std::string expected;
    uint32_t itemValue;
  };
  const std::string ab0("AB\0", 3);
  // itemValue goes in as the room and comes out as the bytes delivered. Room 10 takes 3 bytes and
  // 7 spaces, room 2 cuts the value to "AB", and an empty source gives 0 without even padding the
  // buffer.
  for (const Case& c : {Case{10, ab0, ab0 + "       ", 3}, Case{3, ab0, ab0 + "#######", 3},
                        Case{2, ab0, "AB########", 2}, Case{0, ab0, "##########", 0},
                        Case{10, "", "##########", 0}, Case{4, "xyz", "xyz ######", 3}}) {
    // The buffer is ten bytes whatever room the entry declares, so a write past the room shows as
    // a lost '#'.
    std::string buffer(10, '#');
    ItemEntry entry{};
    entry.itemValue = c.room;
    bridge::DeliverValue(entry, reinterpret_cast<uint8_t*>(buffer.data()),
                         reinterpret_cast<const uint8_t*>(c.source.data()),
                         static_cast<uint32_t>(c.source.size()));
    EXPECT_EQ(buffer, c.expected.substr(0, 10)) << c.room << " " << c.source;
    EXPECT_EQ(+entry.itemValue, +c.itemValue);
  }
  // No value yet: nothing delivered, the buffer untouched.
  std::string buffer(4, '#');
  ItemEntry entry{};
  entry.itemValue = 4;
  bridge::DeliverValue(entry, reinterpret_cast<uint8_t*>(buffer.data()), nullptr, 0);
  EXPECT_EQ(buffer, "####");
  EXPECT_EQ(+entry.itemValue, 0u);
}

class TextToSend : public BridgeTest {
 protected:
  // Prepares `text` with itemValue `length` and returns the sent text and
  // its dataLength; checks that the rest of the area is zero.
  std::pair<std::string, uint32_t> Prepare(const std::string& text, uint32_t length) {
    // Bytes the bridge did not write: the block's area is then not known.
    bridge::WorkBlock& block = State().work.Current();
    std::memset(block.RequestForTesting().data, '?', DDESUB_DATA_SIZE);
    block.KnownForTesting().area.Forget();
    ItemEntry entry{};
    entry.itemValue = length;
    bridge::dde::PrepareTextToSend(entry, reinterpret_cast<const uint8_t*>(text.data()));
    const uint32_t n = ddesub_data_length(&block.Request());
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, static_cast<uint32_t>(DDESUB_DATA_SIZE));
    for (uint32_t i = n - 1; i < DDESUB_DATA_SIZE; ++i) {
      if (block.Request().data[i] != 0) {
        ADD_FAILURE() << "byte " << i << " after the text is not zero";
        break;
      }
    }
    return {std::string(reinterpret_cast<const char*>(block.Request().data), n), n};
  }
};

TEST_F(TextToSend, TrailingSpacesGoAndAZeroByteFollows) {
  struct Case {
    std::string text;
    uint32_t length;
    std::string sent;
  };
  using std::string;
  for (const Case& c : {Case{"AB   ", 5, string("AB\0", 3)}, Case{"12   ", 5, string("12\0", 3)},
                        Case{"", 0, string("\0", 1)}, Case{"     ", 5, string("\0", 1)},
                        Case{"A B ", 4, string("A B\0", 4)}, Case{"ABCD", 2, string("AB\0", 3)},
                        Case{string("A\0B  ", 5), 5, string("A\0B\0", 4)},
                        Case{"xyz", 0x1000003, string("xyz\0", 4)},
                        // Spaces ending within, across and at a boundary of eight bytes.
                        Case{"ABCDEFGHIJ      ", 16, string("ABCDEFGHIJ\0", 11)},
                        Case{"ABC             ", 16, string("ABC\0", 4)},
                        Case{"ABCDEFG         ", 16, string("ABCDEFG\0", 8)},
                        Case{"ABCDEFGHI", 9, string("ABCDEFGHI\0", 10)},
                        Case{"                 ", 17, string("\0", 1)}}) {
    const auto [sent, n] = Prepare(c.text, c.length);
    EXPECT_EQ(sent, c.sent) << c.text;
    EXPECT_EQ(n, c.sent.size());
  }
}

TEST_F(TextToSend, TextFillingTheAreaGivesUpItsLastByteForTheZero) {
  const std::string full(DDESUB_DATA_SIZE + 10, 'x');
  // A text of exactly the area's size and one ten bytes longer end the same way: one byte less
  // than the area, then the zero.
  for (uint32_t length : {uint32_t{DDESUB_DATA_SIZE}, uint32_t{DDESUB_DATA_SIZE + 10}}) {
    const auto [sent, n] = Prepare(full, length);
    EXPECT_EQ(n, static_cast<uint32_t>(DDESUB_DATA_SIZE));
    EXPECT_EQ(sent, std::string(DDESUB_DATA_SIZE - 1, 'x') + std::string(1, '\0'));
  }
  // The byte given up takes no spaces with it into the text.
  std::string gap(DDESUB_DATA_SIZE, 'x');
  // The cut comes before the trimming. Dropping the last 'x' leaves this space at the end, so it
  // goes too, and the length is one less than the area.
  gap[DDESUB_DATA_SIZE - 2] = ' ';
  {
    const auto [sent, n] = Prepare(gap, DDESUB_DATA_SIZE);
    EXPECT_EQ(n, static_cast<uint32_t>(DDESUB_DATA_SIZE - 1));
    EXPECT_EQ(sent, std::string(DDESUB_DATA_SIZE - 2, 'x') + std::string(1, '\0'));
  }
  // Trailing spaces within the area still go.
  std::string spaced(DDESUB_DATA_SIZE + 10, ' ');
  spaced[99] = 'y';
  const auto [sent, n] = Prepare(spaced, static_cast<uint32_t>(spaced.size()));
  // The 'y' at index 99 makes 100 bytes of text, and the closing zero is the 101st.
  EXPECT_EQ(n, 101u);
}

TEST_F(BridgeTest, NameFieldsOfTheWorkBlock) {
  std::array<uint8_t, 32> service;
  std::memset(service.data(), 'S', service.size());
  service[31] = 0;
  char field[DDESUB_NAME_SIZE];
  std::memset(field, '?', sizeof field);
  bridge::FillServiceName(field, service);
  // All 32 service bytes are copied with their zero, and spaces fill the remaining 223; a '?' left
  // over would show a byte that was not written.
  EXPECT_EQ(std::string(field, 32), std::string(31, 'S') + std::string(1, '\0'));
  EXPECT_EQ(std::string(field + 32, 223), std::string(223, ' '));

  std::array<uint8_t, 256> name;
  // Each byte holds its own index, so a shifted or repeated copy shows at once. The field is
  // filled from the start of the longer name.
  for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<uint8_t>(i);
  std::memset(field, '?', sizeof field);
  bridge::FillName(field, name);
  for (size_t i = 0; i < DDESUB_NAME_SIZE; ++i) ASSERT_EQ(static_cast<uint8_t>(field[i]), i);
}

TEST(BlankName, AllSpacesOrAllZerosOnly) {
  char name[256];
  std::memset(name, ' ', sizeof name);
  EXPECT_TRUE(bridge::IsBlankName(name));
  std::memset(name, 0, sizeof name);
  EXPECT_TRUE(bridge::IsBlankName(name));
  // Only the very last byte differs from zero, so a check that stops early would still call the
  // name blank.
  name[255] = 'x';
  EXPECT_FALSE(bridge::IsBlankName(name));
  std::memset(name, ' ', sizeof name);
  name[0] = '\0';
  EXPECT_FALSE(bridge::IsBlankName(name)) << "a mix of zeros and spaces is a name";
}

}  // namespace
}  // namespace ruzid::test

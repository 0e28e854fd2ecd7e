// The byte layout of every public record: its size and the offset and width
// of every field, as C++ sees it and as C sees it. The expected values are
// the records' documented layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"
#include "tests/layout/public_headers_c.h"

namespace {

// Holds what the compiler reports beside what the documented layout says. The offset and width are
// later compared with the C side too.
struct FieldLayout {
  std::string_view name;
  size_t offset;
  size_t width;
  size_t expectedOffset;
  size_t expectedWidth;
};

struct RecordLayout {
  std::string_view name;
  size_t size;
  size_t expectedSize;
  // Must be listed in order of offset, because FieldsTileTheRecord walks them from first to last.
  std::vector<FieldLayout> fields;
};

// Variadic because the field list contains commas. The name comes from the type itself, which
// keeps it equal to the string the C table produces for the same type.
#define RECORD(T, size, ...) \
  RecordLayout {             \
#T, sizeof(T), size, {   \
      __VA_ARGS__            \
    }                        \
  }
// The sizeof of a member needs no object, so no record is ever created to measure it.
#define FIELD(T, f, offset, width)                  \
  FieldLayout {                                     \
#f, offsetof(T, f), sizeof(T::f), offset, width \
  }

const std::vector<RecordLayout>& Records() {
  static const std::vector<RecordLayout> kRecords{
      RECORD(HostContext, 38, FIELD(HostContext, hostHandle, 0, 4),
             FIELD(HostContext, reserved4, 4, 25), FIELD(HostContext, ownerId, 29, 9)),
      RECORD(BridgeRequest, 306, FIELD(BridgeRequest, functionCode, 0, 4),
             FIELD(BridgeRequest, returnCode, 4, 2), FIELD(BridgeRequest, userValue, 6, 2),
             FIELD(BridgeRequest, handle, 8, 4), FIELD(BridgeRequest, serviceName, 12, 32),
             FIELD(BridgeRequest, topicName, 44, 256), FIELD(BridgeRequest, mode, 300, 2),
             FIELD(BridgeRequest, count, 302, 4)),
      RECORD(ItemEntry, 260, FIELD(ItemEntry, itemValue, 0, 4), FIELD(ItemEntry, itemName, 4, 256)),
      RECORD(HostCallBlock, 16, FIELD(HostCallBlock, hostFunction, 0, 2),
             FIELD(HostCallBlock, hostStatus, 2, 2), FIELD(HostCallBlock, hostTarget, 4, 4),
             FIELD(HostCallBlock, hostObject, 8, 4), FIELD(HostCallBlock, hostHandle, 12, 4)),
      RECORD(EventAddress, 12, FIELD(EventAddress, eventObject, 0, 4),
             FIELD(EventAddress, eventTarget, 4, 4), FIELD(EventAddress, zero, 8, 4)),
      RECORD(EventRecord, 22, FIELD(EventRecord, zero0, 0, 4), FIELD(EventRecord, userValue, 4, 2),
             FIELD(EventRecord, eventType, 6, 2), FIELD(EventRecord, itemNumber, 8, 2),
             FIELD(EventRecord, hszItem, 10, 4), FIELD(EventRecord, zero14, 14, 8)),
      RECORD(
          DdeSubRequest, 18017, FIELD(DdeSubRequest, callerName, 0, 8),
          FIELD(DdeSubRequest, role, 8, 1), FIELD(DdeSubRequest, unused9, 9, 3),
          FIELD(DdeSubRequest, functionCode, 12, 2), FIELD(DdeSubRequest, unused14, 14, 2),
          FIELD(DdeSubRequest, maxInstances, 16, 1), FIELD(DdeSubRequest, instanceCount, 17, 1),
          FIELD(DdeSubRequest, slotNumber, 18, 1), FIELD(DdeSubRequest, connectSlotNumber, 19, 1),
          FIELD(DdeSubRequest, data, 20, 16384), FIELD(DdeSubRequest, dataLength, 16404, 3),
          FIELD(DdeSubRequest, hData, 16407, 4), FIELD(DdeSubRequest, eventHandler, 16411, 4),
          FIELD(DdeSubRequest, returnCode, 16415, 2), FIELD(DdeSubRequest, ddeError, 16417, 2),
          FIELD(DdeSubRequest, unused16419, 16419, 30),
          FIELD(DdeSubRequest, serverService, 16449, 255),
          FIELD(DdeSubRequest, serverTopic, 16704, 255),
          FIELD(DdeSubRequest, serverItem, 16959, 255),
          FIELD(DdeSubRequest, hszServerService, 17214, 4),
          FIELD(DdeSubRequest, hszServerTopic, 17218, 4),
          FIELD(DdeSubRequest, hszServerItem, 17222, 4),
          FIELD(DdeSubRequest, clientService, 17226, 255),
          FIELD(DdeSubRequest, clientTopic, 17481, 255),
          FIELD(DdeSubRequest, clientItem, 17736, 255),
          FIELD(DdeSubRequest, hszClientService, 17991, 4),
          FIELD(DdeSubRequest, hszClientTopic, 17995, 4),
          FIELD(DdeSubRequest, hszClientItem, 17999, 4), FIELD(DdeSubRequest, reserved1, 18003, 4),
          FIELD(DdeSubRequest, hConvList, 18007, 4), FIELD(DdeSubRequest, hConv, 18011, 4),
          FIELD(DdeSubRequest, serverEnded, 18015, 1), FIELD(DdeSubRequest, clientEnded, 18016, 1)),
  };
  return kRecords;
}

// Checks against the literal numbers, so a change of type, order or packing that moves a field
// fails by name.
TEST(RecordLayout, SizesAndFieldsAreByteExact) {
  for (const RecordLayout& r : Records()) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_EQ(r.size, r.expectedSize);
    for (const FieldLayout& f : r.fields) {
      EXPECT_EQ(f.offset, f.expectedOffset) << f.name;
      EXPECT_EQ(f.width, f.expectedWidth) << f.name;
    }
  }
}

// The fields follow one another without a gap and fill the record, so no
// field is missing from the table and the compiler added no padding.
TEST(RecordLayout, FieldsTileTheRecord) {
  // For HostContext the running end goes 0, 4, 29, 38, and 38 is the record's size. Many fields
  // sit at offsets that are no multiple of their width, such as hData at 16407, so this holds only
  // while the records are packed.
  for (const RecordLayout& r : Records()) {
    SCOPED_TRACE(std::string(r.name));
    size_t next = 0;
    for (const FieldLayout& f : r.fields) {
      EXPECT_EQ(f.offset, next) << f.name << " does not follow the field before it";
      // Advances by the measured width and not the expected one, so this test stands apart from
      // the literal numbers in the table.
      next = f.offset + f.width;
    }
    // Catches a field missing at the end and padding after the last field, which the loop cannot
    // see.
    EXPECT_EQ(next, r.size);
  }
}

// Returns null for an unknown name, so callers check before they use the result.
const RecordLayout* FindRecord(std::string_view name) {
  for (const RecordLayout& r : Records()) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Matches the two tables by name, so their order need not agree. Looking up each C entry proves it
// exists in C++; the equal counts then show that C++ has none that C lacks.
TEST(RecordLayout, CSeesTheSameLayout) {
  const CRecordSize* sizes = nullptr;
  const size_t recordCount = ruzid_c_record_sizes(&sizes);
  EXPECT_EQ(recordCount, Records().size());
  for (size_t i = 0; i < recordCount; ++i) {
    const RecordLayout* r = FindRecord(sizes[i].record);
    // Stops the test before the null pointer would be read on the next line.
    ASSERT_NE(r, nullptr) << sizes[i].record;
    EXPECT_EQ(sizes[i].size, r->size) << sizes[i].record;
  }

  const CFieldLayout* fields = nullptr;
  const size_t fieldCount = ruzid_c_field_layouts(&fields);
  size_t cppFieldCount = 0;
  // The C table is one flat list across all records, so the fields here are summed to compare with
  // it.
  for (const RecordLayout& r : Records()) cppFieldCount += r.fields.size();
  EXPECT_EQ(fieldCount, cppFieldCount);
  for (size_t i = 0; i < fieldCount; ++i) {
    const CFieldLayout& c = fields[i];
    SCOPED_TRACE(std::string(c.record) + "." + c.field);
    const RecordLayout* r = FindRecord(c.record);
    // A null record ends the test here, before the loop below reads its fields.
    ASSERT_NE(r, nullptr);
    const FieldLayout* match = nullptr;
    for (const FieldLayout& f : r->fields) {
      // Runs on after a hit without harm, since member names are unique within a struct.
      if (f.name == c.field) match = &f;
    }
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(c.offset, match->offset);
    EXPECT_EQ(c.width, match->width);
  }
}

}  // namespace

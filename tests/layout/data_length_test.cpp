// The 24-bit dataLength of DdeSubRequest: bytes 0 and 1 the low 16 bits,
// byte 2 the high 8, and nothing outside the three bytes touched.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "ruzid/ddesub.h"
#include "tests/layout/public_headers_c.h"

namespace {

struct LengthCase {
  uint32_t value;
  std::array<uint8_t, 3> bytes;  // little-endian
  // Equals value except in the last case, where 0x1000001 loses its 25th bit and comes back as 1.
  uint32_t readBack;             // what the field holds afterwards
};

constexpr LengthCase kCases[] = {
    {0, {0x00, 0x00, 0x00}, 0},
    {1, {0x01, 0x00, 0x00}, 1},
    {0xFF, {0xFF, 0x00, 0x00}, 0xFF},
    {0x100, {0x00, 0x01, 0x00}, 0x100},
    {16384, {0x00, 0x40, 0x00}, 16384},
    {0x10000, {0x00, 0x00, 0x01}, 0x10000},
    {0xABCDEF, {0xEF, 0xCD, 0xAB}, 0xABCDEF},
    {0xFFFFFF, {0xFF, 0xFF, 0xFF}, 0xFFFFFF},
    {0x1000001, {0x01, 0x00, 0x00}, 1},  // only 24 bits are kept
};

TEST(DataLength, SetWritesThreeLittleEndianBytesAndNothingElse) {
  auto request = std::make_unique<DdeSubRequest>();
  // A fill that is not zero makes a stray write of zero visible in the neighbouring bytes.
  std::memset(request.get(), 0x5A, sizeof *request);
  for (const LengthCase& c : kCases) {
    SCOPED_TRACE(c.value);
    ddesub_set_data_length(request.get(), c.value);
    EXPECT_EQ(request->dataLength[0], c.bytes[0]);
    EXPECT_EQ(request->dataLength[1], c.bytes[1]);
    EXPECT_EQ(request->dataLength[2], c.bytes[2]);
    // Offset 16403, the byte just before the length; the next check reads offset 16407, the byte
    // just after it. A four-byte store would spill into the latter.
    EXPECT_EQ(request->data[DDESUB_DATA_SIZE - 1], 0x5A);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(request.get())[offsetof(DdeSubRequest, hData)],
              0x5A);
  }
}

TEST(DataLength, ReadsTheThreeBytes) {
  auto request = std::make_unique<DdeSubRequest>();
  for (const LengthCase& c : kCases) {
    SCOPED_TRACE(c.value);
    // Writes the bytes directly, so the reader is tested without relying on the setter.
    std::memcpy(request->dataLength, c.bytes.data(), 3);
    EXPECT_EQ(ddesub_data_length(request.get()), c.readBack);
  }
}

TEST(DataLength, CAccessorsAgree) {
  for (const LengthCase& c : kCases) {
    // The C side reuses one record for all the cases, so a setter that skipped a byte would return
    // part of the previous value.
    EXPECT_EQ(ruzid_c_round_trip_data_length(c.value), c.readBack) << c.value;
  }
}

}  // namespace

// The data-area work that the bridge and DDESUB must do by their contract,
// done alone on the 16384-byte area of the bridge's work block, so that each
// bridge figure can be split into that work and the rest. "Must" means what
// it takes to leave the area as the contract leaves it after the operation:
// the copies, the one fill of the rest of the area and the scans. A fill
// that a later step of the same operation overwrites before anyone can look
// is not counted; it is waste.
#ifndef RUZID_TESTS_BENCH_BENCH_AREA_H_
#define RUZID_TESTS_BENCH_BENCH_AREA_H_

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ruzid/ddesub.h"

namespace ruzid::bench {

// The area worked on: one of the same size as the bridge's, of its own, so
// that the bridge's knowledge of what its block holds stays true.
struct Area {
  uint8_t* data;
  uint32_t length;
};

inline Area& TheArea() {
  static uint8_t bytes[DDESUB_DATA_SIZE];
  static Area area{bytes, 0};
  return area;
}

// The request reply: the reply copied in, its first zero byte found, and
// every byte from it to the end of the area made a space.
inline void AreaRequestReply(const uint8_t* reply, size_t n) {
  Area& a = TheArea();
  benchmark::DoNotOptimize(a.data);
  std::memcpy(a.data, reply, n);
  uint8_t* const zero = std::find(a.data, a.data + n, uint8_t{0});
  a.length = static_cast<uint32_t>(zero - a.data);
  std::fill(zero, a.data + DDESUB_DATA_SIZE, ' ');
  benchmark::ClobberMemory();
}

// Text prepared to send (poke, execute): the text copied in, its trailing
// spaces found, and the area from the end of the text on made zeros. The
// contract's end state is text then zeros; one fill reaches it.
inline void AreaSendText(const uint8_t* text, size_t n) {
  Area& a = TheArea();
  benchmark::DoNotOptimize(a.data);
  std::memcpy(a.data, text, n);
  size_t end = n;
  while (end > 0 && a.data[end - 1] == ' ') --end;
  std::memset(a.data + end, 0, DDESUB_DATA_SIZE - end);
  a.length = static_cast<uint32_t>(end + 1);
  benchmark::ClobberMemory();
}

// The answer to a data request (XTYP_REQUEST, XTYP_ADVREQ): the value copied
// in and every byte after it made a zero, as the data handle's step leaves
// the area. (The bridge's own step pads the area with spaces first, which
// that step then overwrites.)
inline void AreaDataAnswer(const uint8_t* value, size_t n) {
  Area& a = TheArea();
  benchmark::DoNotOptimize(a.data);
  std::memcpy(a.data, value, n);
  std::memset(a.data + n, 0, DDESUB_DATA_SIZE - n);
  a.length = static_cast<uint32_t>(n + 1);
  benchmark::ClobberMemory();
}

}  // namespace ruzid::bench

#endif  // RUZID_TESTS_BENCH_BENCH_AREA_H_

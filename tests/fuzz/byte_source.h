// Where the drivers take their decisions from: the bytes of a fuzz input, or
// a seeded pseudo-random stream for the soak test. Every decision is one or
// more bytes read in order, so a seed file can be written by hand.
#ifndef RUZID_TESTS_FUZZ_BYTE_SOURCE_H_
#define RUZID_TESTS_FUZZ_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ruzid::fuzz {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next byte; 0 once the source is exhausted.
  virtual uint8_t Next() = 0;
  // True once a read has gone past the end (never for an endless source).
  virtual bool Exhausted() const = 0;

  uint16_t U16() {
    const uint16_t lo = Next();
    return static_cast<uint16_t>(lo | (Next() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  // A value in [0, n), n from 1 to 256.
  unsigned Below(unsigned n) { return n <= 1 ? 0 : Next() % n; }
  bool Chance(unsigned outOf) { return Below(outOf) == 0; }
};

// The bytes of one fuzz input, then zeros.
class SpanSource final : public ByteSource {
 public:
  SpanSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() override {
    if (pos_ < size_) return data_[pos_++];
    exhausted_ = true;
    return 0;
  }
  bool Exhausted() const override { return exhausted_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool exhausted_ = false;
};

// An endless xorshift64* stream, reproducible from its seed.
class PrngSource final : public ByteSource {
 public:
  explicit PrngSource(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint8_t Next() override {
    if (left_ == 0) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      word_ = state_ * 0x2545F4914F6CDD1Dull;
      left_ = 8;
    }
    const auto b = static_cast<uint8_t>(word_);
    word_ >>= 8;
    --left_;
    return b;
  }
  bool Exhausted() const override { return false; }

 private:
  uint64_t state_;
  uint64_t word_ = 0;
  int left_ = 0;
};

// A fuzz input of the bridge targets: the driver's decisions, then,
// optionally, kHostTimingMarker and the host's timing decisions (one byte
// per arming of the host, see PickReentry). The timing bytes come after every
// byte the driver reads, so an input without the marker means exactly what it
// meant before they existed: every timing decision reads 0, "after
// answering". The first occurrence of the marker ends the driver's bytes.
inline constexpr char kHostTimingMarker[] = "~timing~";
inline constexpr size_t kHostTimingMarkerSize = sizeof kHostTimingMarker - 1;

struct BridgeInput {
  SpanSource driver;
  SpanSource hostTiming;
};

inline BridgeInput SplitBridgeInput(const uint8_t* data, size_t size) {
  // memmem, so that libFuzzer learns the marker from the comparison.
  const void* at =
      size == 0 ? nullptr : memmem(data, size, kHostTimingMarker, kHostTimingMarkerSize);
  if (at == nullptr) return {SpanSource(data, size), SpanSource(nullptr, 0)};
  const auto driverSize = static_cast<size_t>(static_cast<const uint8_t*>(at) - data);
  const size_t rest = driverSize + kHostTimingMarkerSize;
  return {SpanSource(data, driverSize), SpanSource(data + rest, size - rest)};
}

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_BYTE_SOURCE_H_

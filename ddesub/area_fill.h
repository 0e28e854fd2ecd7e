// What a caller that alone writes a block's data area knows of it, so that
// filling the area writes only the bytes that do not hold the filler yet.
//
// Every fill of DDESUB leaves the area's tail as one filler byte (spaces
// after a request's reply, zeros after a data handle's text or GetData's
// data). Refilling bytes that already hold it changes nothing anyone can
// see, and most calls leave the tail the one before left. A block that any
// other caller passes is not known, and gets every byte filled.
#ifndef RUZID_DDESUB_AREA_FILL_H_
#define RUZID_DDESUB_AREA_FILL_H_

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

class AreaFill {
 public:
  // A block as DdeSubRequest{} leaves it: every byte zero.
  AreaFill() = default;

  // Makes bytes `from` to the end of `area` hold `filler`, writing only
  // those that may not hold it already. Inline, as Wrote: the bridge's
  // pokes and executes fill and write the area on every call.
  void Fill(uint8_t* area, uint32_t from, uint8_t filler) {
    if (from >= DDESUB_DATA_SIZE) return;
    if (filler_ == filler) {
      // Only the bytes before the known tail.
      if (from < knownFrom_) std::memset(area + from, filler, knownFrom_ - from);
      knownFrom_ = std::min(knownFrom_, from);
      return;
    }
    std::memset(area + from, filler, DDESUB_DATA_SIZE - from);
    filler_ = filler;
    knownFrom_ = from;
  }
  // Bytes 0 to `end` (not included) were written with anything.
  void Wrote(uint32_t end) {
    knownFrom_ = std::max(knownFrom_, std::min<uint32_t>(end, DDESUB_DATA_SIZE));
  }
  // The area may hold anything.
  void Forget();

  // For tests: from here to the end, the area holds Filler().
  uint32_t KnownFrom() const { return knownFrom_; }
  int Filler() const { return filler_; }

 private:
  static constexpr int kUnknown = -1;
  int filler_ = 0;          // the byte the tail holds, kUnknown when none is known
  uint32_t knownFrom_ = 0;  // the tail: knownFrom_ to DDESUB_DATA_SIZE
};

// For tests: every fill through FillArea writes the whole tail, as for a
// block nobody knows, while the knowledge is still kept, so that a test can
// compare the areas both ways leave.
void FillWholeAreasForTesting(bool on);
// Whether FillWholeAreasForTesting is on.
inline bool g_wholeAreaFills = false;

// Makes bytes `from` to the end of the request's area hold `filler`: through
// `known` when the caller owns the block and keeps it (writing only what may
// differ), every byte when `known` is null.
[[gnu::always_inline]] inline void FillArea(DdeSubRequest& request, AreaFill* known, uint32_t from,
                                            uint8_t filler) {
  if (known != nullptr) {
    if (g_wholeAreaFills) known->Forget();
    known->Fill(request.data, from, filler);
  } else if (from < DDESUB_DATA_SIZE) {
    std::memset(request.data + from, filler, DDESUB_DATA_SIZE - from);
  }
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_AREA_FILL_H_

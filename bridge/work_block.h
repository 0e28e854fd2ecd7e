// The DDESUB work block of one nesting depth, with what the bridge knows of
// its bytes (ddesub/own_block.h). The data area and the six name fields are
// written only here, each write telling the knowledge, and the calls go
// through DDESUB's own-block entry, which keeps it; so the knowledge stays
// true whatever call the layer adds.
#ifndef RUZID_BRIDGE_WORK_BLOCK_H_
#define RUZID_BRIDGE_WORK_BLOCK_H_

#include <array>
#include <cstdint>
#include <cstring>

#include "ddesub/own_block.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {

class WorkBlock {
 public:
  // The fields a call reads and writes, but for the data area and the names,
  // which only the functions below write.
  DdeSubRequest& Fields() { return request_; }

  // The area, for the layer to write its first `n` bytes.
  uint8_t* AreaToWrite(uint32_t n) {
    known_.area.Wrote(n);
    return request_.data;
  }
  // The area from byte `from` on becomes `filler`.
  void FillAreaFrom(uint32_t from, uint8_t filler) {
    ddesub::FillArea(request_, &known_.area, from, filler);
  }
  const uint8_t* Area() const { return request_.data; }
  // The length of the text of the data handle GetData last read.
  uint32_t ReceivedTextLength() const { return known_.receivedTextLength; }

  // What the caller knows of a name it writes: the length of its handle
  // text (or kLengthNotKnown), and the string handle it holds a use of
  // (none: not known).
  struct NameFacts {
    int length = ddesub::BlockKnowledge::kLengthNotKnown;
    ddesub::StringHandle handle{};
  };

  // Name field `field` holds `name` (a service name padded with spaces).
  void WriteName(ddesub::BlockName field, const std::array<uint8_t, 32>& name,
                 const NameFacts& facts);
  void WriteName(ddesub::BlockName field, const std::array<uint8_t, 256>& name,
                 const NameFacts& facts);

  // Calls DDESUB `function` with the block as its fields are now, as
  // "RUZID   ", and returns the function result. Inlined: every DDESUB call
  // of the bridge goes through it.
  [[gnu::always_inline]] int32_t Call(uint16_t function) {
    Stamp(function);
    return ddesub::CallOwnBlock(request_, known_);
  }
  // Call(DDESUB_POKE) and Call(DDESUB_EXECUTE), through DDESUB's entries for
  // them.
  [[gnu::always_inline]] int32_t CallPoke() {
    Stamp(DDESUB_POKE);
    return ddesub::PokeOwnBlock(request_, known_);
  }
  [[gnu::always_inline]] int32_t CallExecute() {
    Stamp(DDESUB_EXECUTE);
    return ddesub::ExecuteOwnBlock(request_, known_);
  }

  // The block of a nested entry starts as `outer` is: every field but the
  // data area and the six names, which no call reads before it has written
  // them (a poke, an execute and a data handle fill the area first, GetData
  // and Request write it whole, and every call that reads a name sets it).
  // What is copied is about a hundred bytes; what is known of the area and
  // the names stays this block's own, and stays true.
  void StartFrom(const WorkBlock& outer);

  const DdeSubRequest& Request() const { return request_; }
  const ddesub::BlockKnowledge& Known() const { return known_; }
  // For tests that put bytes in the area behind the knowledge's back.
  DdeSubRequest& RequestForTesting() { return request_; }
  ddesub::BlockKnowledge& KnownForTesting() { return known_; }

 private:
  // The caller's name and the function, as every call shows them.
  void Stamp(uint16_t function) {
    std::memcpy(request_.callerName, "RUZID   ", sizeof request_.callerName);
    request_.functionCode = function;
  }

  char (&NameField(ddesub::BlockName field))[DDESUB_NAME_SIZE];
  void KnowName(ddesub::BlockName field, const NameFacts& facts);

  DdeSubRequest request_{};
  ddesub::BlockKnowledge known_;
};

// How a nested depth's block starts (DepthStack).
struct StartFromOuter {
  void operator()(WorkBlock& nested, const WorkBlock& outer) const { nested.StartFrom(outer); }
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_WORK_BLOCK_H_

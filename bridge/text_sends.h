// The call layer's poke and execute (DDESUB 50 and 51) and the text they
// send. Inline: a form pokes and executes again and again, and these are
// most of the bridge's own work in them.
#ifndef RUZID_BRIDGE_TEXT_SENDS_H_
#define RUZID_BRIDGE_TEXT_SENDS_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "bridge/ddesub_calls.h"
#include "bridge/host/last_result.h"
#include "bridge/module_state.h"
#include "bridge/work_block.h"
#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge::dde {

// One past the last byte of bytes[0, n) that is not a space (0 when all are),
// looking at eight bytes at a time: the spaces that end a word are the zero
// bytes that its exclusive or with eight spaces starts with, from its last
// byte, the most significant one here.
[[gnu::always_inline]] inline uint32_t EndOfText(const uint8_t* bytes, uint32_t n) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes + n - 8, sizeof word);
    const uint64_t differs = word ^ kSpaces;
    if (differs != 0) return n - static_cast<uint32_t>(std::countl_zero(differs) / 8);
    n -= 8;
  }
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return n;
}

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// overlap where n is not twice their size.
template <typename Word>
[[gnu::always_inline]] inline void CopyTwoWords(uint8_t* to, const uint8_t* from, uint32_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes, a form's short text (most are) without a call.
[[gnu::always_inline]] inline void CopyText(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    CopyTwoWords<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyTwoWords<uint32_t>(to, from, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// The data area and dataLength of a poke or an execute in `block`: `buffer`
// as zero-terminated text: the low 24 bits of itemValue, at most 16384
// bytes, trailing spaces removed, a zero byte after, dataLength counting
// it; the rest of the area zero.
[[gnu::always_inline]] inline void PrepareText(WorkBlock& block, const ItemEntry& entry,
                                               const uint8_t* buffer) {
  const uint32_t wanted = entry.itemValue & 0xFFFFFFu;
  const uint32_t n = buffer == nullptr ? 0 : std::min<uint32_t>(wanted, DDESUB_DATA_SIZE);
  // The spaces padding the text would all become zeros, so only the text
  // before them is copied, and the area is filled once from its end. A text
  // that fills the whole area gives up its last byte for the zero, and the
  // spaces before that byte go too.
  const uint32_t end = n == 0 ? 0 : EndOfText(buffer, std::min<uint32_t>(n, DDESUB_DATA_SIZE - 1));
  if (end != 0) CopyText(block.AreaToWrite(end), buffer, end);
  block.FillAreaFrom(end, 0);
  ddesub_set_data_length(&block.Fields(), end + 1);
}

// PrepareText on the running entry's block.
inline void PrepareTextToSend(const ItemEntry& entry, const uint8_t* buffer) {
  PrepareText(State().work.Current(), entry, buffer);
}

// 50 and 51, may re-enter. slotNumber, hConv, (Poke) hszClientItem, and the
// text of `buffer` as PrepareText leaves it.
[[gnu::always_inline]] inline void Poke(const SlotConversation& to, StringHandle hszItem,
                                        const ItemEntry& entry, const uint8_t* buffer) {
  WorkBlock& block = State().work.Current();
  DdeSubRequest& work = block.Fields();
  work.hConv = ddesub::Field(to.hConv);
  work.slotNumber = static_cast<uint8_t>(to.slot);
  work.hszClientItem = ddesub::Field(hszItem);
  PrepareText(block, entry, buffer);
  host::RecordResult(block.CallPoke());
}
[[gnu::always_inline]] inline void Execute(const SlotConversation& to, const ItemEntry& entry,
                                           const uint8_t* buffer) {
  WorkBlock& block = State().work.Current();
  DdeSubRequest& work = block.Fields();
  work.hConv = ddesub::Field(to.hConv);
  work.slotNumber = static_cast<uint8_t>(to.slot);
  PrepareText(block, entry, buffer);
  host::RecordResult(block.CallExecute());
}

}  // namespace ruzid::bridge::dde

#endif  // RUZID_BRIDGE_TEXT_SENDS_H_

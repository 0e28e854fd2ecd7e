// The bridge's own way into DDESUB, for the work blocks it alone writes:
// the same functions as DDESUB, told what the caller already knows of its
// block, so that they skip work whose outcome is already there. The end
// state of the block is the one DDESUB leaves; only fewer bytes are
// written. Not exported: DDESUB itself knows nothing of a caller's block
// and does every step in full.
#ifndef RUZID_DDESUB_OWN_BLOCK_H_
#define RUZID_DDESUB_OWN_BLOCK_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "ddesub/area_fill.h"
#include "ddesub/handle_value.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// The six name fields of a block.
enum class BlockName : uint8_t {
  kClientService,
  kClientTopic,
  kClientItem,
  kServerService,
  kServerTopic,
  kServerItem,
};
inline constexpr size_t kNameFieldCount = 6;

// The length of the text whose string handle DDESUB makes of a name field
// that holds the `count` bytes at `bytes` (at most 255) and spaces after
// them: the text up to the last byte above 0x20 among positions 2 to 254,
// ending earlier at a zero byte; the first byte is always kept.
uint8_t NameLength(const uint8_t* bytes, size_t count);

// What the owner of a block knows of it, kept with the block for as long as
// the owner alone writes it. A function that writes the area in a way this
// does not follow makes it forget the area.
struct BlockKnowledge {
  static constexpr int kLengthNotKnown = -1;

  AreaFill area;
  // Per name field, NameLength of what the owner last wrote there, or
  // kLengthNotKnown.
  std::array<int16_t, kNameFieldCount> nameLengths{kLengthNotKnown, kLengthNotKnown,
                                                   kLengthNotKnown, kLengthNotKnown,
                                                   kLengthNotKnown, kLengthNotKnown};

  // Per name field, the string handle of what the owner last wrote there
  // that the owner holds a use of in the slot's instance, or none. With it the
  // free and advise functions use that handle instead of making the name's
  // handle again.
  std::array<StringHandle, kNameFieldCount> nameHandles{};

  // A name written: its length, its handle not known until KnowHandle.
  void KnowName(BlockName field, int length) {
    nameLengths[static_cast<size_t>(field)] = static_cast<int16_t>(length);
    nameHandles[static_cast<size_t>(field)] = kNoString;
  }
  void KnowHandle(BlockName field, StringHandle handle) {
    nameHandles[static_cast<size_t>(field)] = handle;
  }
  int NameLengthOf(BlockName field) const { return nameLengths[static_cast<size_t>(field)]; }
  StringHandle NameHandleOf(BlockName field) const {
    return nameHandles[static_cast<size_t>(field)];
  }

  // The length of the text of the data handle that GetData last read (the
  // bytes before its first zero byte, or all of them), which may be more
  // than the area holds: the area alone cannot tell a text of the area's
  // size from a longer one.
  uint32_t receivedTextLength = 0;
};

// DDESUB(&request) for a block that `known` describes; `known` is kept up
// to date.
int32_t CallOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept;

// CallOwnBlock for a block whose functionCode is 50 (poke) or 51 (execute),
// without the dispatch: a form pokes and executes again and again.
int32_t PokeOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept;
int32_t ExecuteOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept;

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_OWN_BLOCK_H_

#include "ddesub/shared_steps.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/own_block.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {

namespace {

constexpr uint64_t EveryByte(uint8_t b) {
  return 0x0101010101010101ull * b;
}

// True when one of the 8 bytes of `word` is above 0x20, compared unsigned:
// the low 7 bits of a byte plus 0x5F carry into its top bit exactly when
// they are 0x21 or more (never into the next byte), and a byte whose top bit
// is already set is above 0x20 anyway.
constexpr bool AnyByteAboveSpace(uint64_t word) {
  const uint64_t low = (word & EveryByte(0x7F)) + EveryByte(0x5F);
  return ((low | word) & EveryByte(0x80)) != 0;
}

uint64_t WordAt(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// True when none of the 32 bytes from `from` is above 0x20. Padding is
// mostly spaces, which one comparison per word settles.
bool BlockIsFiller(const char* from) {
  const uint64_t a = WordAt(from), b = WordAt(from + 8), c = WordAt(from + 16),
                 d = WordAt(from + 24);
  const uint64_t spaces = EveryByte(' ');
  if (((a ^ spaces) | (b ^ spaces) | (c ^ spaces) | (d ^ spaces)) == 0) return true;
  return !(AnyByteAboveSpace(a) || AnyByteAboveSpace(b) || AnyByteAboveSpace(c) ||
           AnyByteAboveSpace(d));
}

// The 0-based index of the last byte above 0x20 among indices 1 to `last`,
// or 0 when there is none. Names are mostly padding, so the scan goes
// backwards 32 bytes, then 8, at a time until it meets such a byte.
int LastByteAboveSpace(const char* bytes, int last) {
  int i = last;
  while (i >= 32 && BlockIsFiller(bytes + i - 31)) i -= 32;
  while (i >= 8 && !AnyByteAboveSpace(WordAt(bytes + i - 7))) i -= 8;
  while (i >= 1 && static_cast<unsigned char>(bytes[i]) <= 0x20) --i;
  return i;
}

// What the owner of the running call's block knows of `name`, one of its
// name fields; null when the call is not on an owner's block. The field is
// told by where it lies in the block.
const BlockKnowledge* OwnKnowledgeOf(const char (&name)[DDESUB_NAME_SIZE], BlockName& which) {
  const ModuleState& state = State();
  const DdeSubRequest* block = state.ownBlock;
  if (block == nullptr || state.ownKnowledge == nullptr) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(&name) - reinterpret_cast<uintptr_t>(block);
  switch (at) {
    case offsetof(DdeSubRequest, clientService):
      which = BlockName::kClientService;
      break;
    case offsetof(DdeSubRequest, clientTopic):
      which = BlockName::kClientTopic;
      break;
    case offsetof(DdeSubRequest, clientItem):
      which = BlockName::kClientItem;
      break;
    case offsetof(DdeSubRequest, serverService):
      which = BlockName::kServerService;
      break;
    case offsetof(DdeSubRequest, serverTopic):
      which = BlockName::kServerTopic;
      break;
    case offsetof(DdeSubRequest, serverItem):
      which = BlockName::kServerItem;
      break;
    default:
      return nullptr;  // not a name field of the owner's block
  }
  return state.ownKnowledge;
}

// The field's NameLength when the owner of the running call's block worked
// it out for this field; kLengthNotKnown otherwise.
int KnownNameLength(const char (&name)[DDESUB_NAME_SIZE]) {
  BlockName which{};
  const BlockKnowledge* known = OwnKnowledgeOf(name, which);
  return known != nullptr ? known->NameLengthOf(which) : BlockKnowledge::kLengthNotKnown;
}

constexpr std::array<char, DDESUB_NAME_SIZE> kSpaces = [] {
  std::array<char, DDESUB_NAME_SIZE> spaces{};
  for (char& c : spaces) c = ' ';
  return spaces;
}();

// Most names are a short text padded with spaces: the text's end is found
// from the front and one comparison of the rest with spaces settles it.
// The end (at least 1) when the name is such a text; 0 when it is not.
int PaddedTextEnd(const char* text, int last) {
  constexpr int kShort = 32;
  const int limit = std::min(last, kShort - 1);
  int end = 0;
  while (end <= limit && static_cast<unsigned char>(text[end]) > 0x20) ++end;
  if (end == 0 || end > limit) return 0;
  return std::memcmp(text + end, kSpaces.data(), static_cast<size_t>(last + 1 - end)) == 0 ? end
                                                                                           : 0;
}

}  // namespace

uint8_t NameLength(const uint8_t* bytes, size_t count) {
  if (count == 0) return 1;  // a field of spaces keeps its first
  const char* text = reinterpret_cast<const char*>(bytes);
  // Positions 2 to 254 are examined, the first byte is always kept and the
  // 255th never is; spaces after the bytes are filler.
  const int last = static_cast<int>(std::min<size_t>(count - 1, DDESUB_NAME_SIZE - 2));
  if (const int end = PaddedTextEnd(text, last); end != 0) return static_cast<uint8_t>(end);
  const size_t end = static_cast<size_t>(LastByteAboveSpace(text, last)) + 1;
  const void* zero = std::memchr(text, 0, end);
  return static_cast<uint8_t>(zero != nullptr ? static_cast<const char*>(zero) - text : end);
}

StringHandle MakeStringHandle(InstanceId idInst, const char (&name)[DDESUB_NAME_SIZE]) {
  const int known = KnownNameLength(name);
  const size_t length = known != BlockKnowledge::kLengthNotKnown
                            ? static_cast<size_t>(known)
                            : NameLength(reinterpret_cast<const uint8_t*>(name), DDESUB_NAME_SIZE);
  char buffer[DDESUB_NAME_SIZE];
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  return FromDdeml(DdeCreateStringHandleA(ToDdeml(idInst), buffer, CP_WINANSI));
}

StringHandle KnownNameHandle(const char (&name)[DDESUB_NAME_SIZE]) {
  BlockName which{};
  const BlockKnowledge* known = OwnKnowledgeOf(name, which);
  return known != nullptr ? known->NameHandleOf(which) : kNoString;
}

UINT LastError(InstanceId idInst) {
  return DdeGetLastError(ToDdeml(idInst));
}

bool NameAbsent(const char (&name)[DDESUB_NAME_SIZE]) {
  return std::all_of(std::begin(name), std::end(name), [](char c) { return c == '\0'; });
}

}  // namespace ruzid::ddesub

// The handles the library keeps, each a type of its own, so that a string
// handle given where a conversation belongs does not compile. DDEML hands
// them out as pointer types, and the request block and the handler's
// arguments carry them as 32-bit fields on every build (the engine's values
// and Windows' 32-bit handles both fit); the helpers here are the one place
// that converts between the three.
#ifndef RUZID_DDESUB_HANDLE_VALUE_H_
#define RUZID_DDESUB_HANDLE_VALUE_H_

#include <cstdint>
#include <type_traits>

#include "ruzid/dde.h"

namespace ruzid::ddesub {

enum class StringHandle : uint32_t {};            // HSZ
enum class ConversationHandle : uint32_t {};      // HCONV
enum class ConversationListHandle : uint32_t {};  // HCONVLIST
enum class DataHandle : uint32_t {};              // HDDEDATA
enum class InstanceId : uint32_t {};              // idInst
enum class SlotNumber : uint8_t {};               // an instance slot as a block names it, 1 to 10

inline constexpr StringHandle kNoString{};
inline constexpr ConversationHandle kNoConversation{};
inline constexpr ConversationListHandle kNoConversationList{};
inline constexpr DataHandle kNoData{};
inline constexpr InstanceId kNoInstance{};
inline constexpr SlotNumber kNoSlot{};

// The 32-bit field value of a DDEML handle (HSZ, HCONV, HCONVLIST, HDDEDATA).
template <typename Handle>
inline uint32_t ToField(Handle handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The DDEML handle that a 32-bit field holds.
template <typename Handle>
inline Handle FromField(uint32_t value) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

// The 32-bit field value of one of the library's handles.
template <typename Typed>
requires std::is_enum_v<Typed>
constexpr uint32_t Field(Typed handle) {
  return static_cast<uint32_t>(handle);
}

// The library's handle that a 32-bit field holds: Kept<StringHandle>(field).
template <typename Typed>
requires std::is_enum_v<Typed>
constexpr Typed Kept(uint32_t value) {
  return Typed{value};
}

// DDEML's handle of one of the library's, and back.
inline HSZ ToDdeml(StringHandle h) {
  return FromField<HSZ>(Field(h));
}
inline HCONV ToDdeml(ConversationHandle h) {
  return FromField<HCONV>(Field(h));
}
inline HCONVLIST ToDdeml(ConversationListHandle h) {
  return FromField<HCONVLIST>(Field(h));
}
inline HDDEDATA ToDdeml(DataHandle h) {
  return FromField<HDDEDATA>(Field(h));
}
inline DWORD ToDdeml(InstanceId inst) {
  return Field(inst);
}
inline StringHandle FromDdeml(HSZ h) {
  return StringHandle{ToField(h)};
}
inline ConversationHandle FromDdeml(HCONV h) {
  return ConversationHandle{ToField(h)};
}
inline ConversationListHandle FromDdeml(HCONVLIST h) {
  return ConversationListHandle{ToField(h)};
}
inline DataHandle FromDdeml(HDDEDATA h) {
  return DataHandle{ToField(h)};
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_HANDLE_VALUE_H_

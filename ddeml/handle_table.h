// A table of records reached by 32-bit handles.
//
// A handle encodes a type tag (bits 29-31), a generation (bits 17-28) and a
// slot index (bits 0-16). Freeing a record bumps its slot's generation, so a
// stale handle, or a handle of another type, finds nothing. Freed slots are
// reused oldest first, which keeps a stale value from coming back soon.
// Records are reached only through Find(); callers must not keep a pointer
// across anything that may Insert or Erase (a callback, for instance).
// Handle is the handle's type: uint32_t, or a type of its own (InstanceId)
// whose values are the same 32 bits.
#ifndef DDEML_HANDLE_TABLE_H_
#define DDEML_HANDLE_TABLE_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "ddeml/ids.h"

namespace ruzid::ddeml {

template <typename T, typename Handle = uint32_t>
class HandleTable {
 public:
  static constexpr uint32_t kIndexBits = 17;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr uint32_t kGenerationMask = 0xFFF;

  // tag: 1..6; it keeps every handle non-zero and below 0xE0000000.
  explicit HandleTable(uint32_t tag) : tag_(tag) {}

  // Stores value; returns its handle, or 0 when the table is full.
  Handle Insert(T value) {
    uint32_t index;
    if (!free_.empty() && (free_.size() > kReuseDelay || slots_.size() > kIndexMask)) {
      index = free_.front();
      free_.pop_front();
    } else if (slots_.size() <= kIndexMask) {
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    } else {
      return Handle{};
    }
    Slot& slot = slots_[index];
    slot.value.emplace(std::move(value));
    ++live_;
    return Encode(index, slot.generation);
  }

  // The record of handle, or nullptr for a stale, foreign or unknown value.
  T* Find(Handle handle) {
    Slot* slot = SlotOf(Bits(handle));
    return slot ? &*slot->value : nullptr;
  }
  const T* Find(Handle handle) const { return const_cast<HandleTable*>(this)->Find(handle); }

  // Frees the record of handle; former names who held it, so that a later
  // use of the stale handle can be reported to them.
  bool Erase(Handle handle, InstanceId former = kNoInstance) {
    Slot* slot = SlotOf(Bits(handle));
    if (!slot) return false;
    slot->value.reset();
    slot->generation = (slot->generation + 1) & kGenerationMask;
    slot->lastHandle = Bits(handle);
    slot->former = former;
    free_.push_back(Bits(handle) & kIndexMask);
    --live_;
    return true;
  }

  // Who held a record that handle named and that was freed since, or none.
  InstanceId FormerHolder(Handle handle) const {
    const uint32_t bits = Bits(handle);
    if ((bits >> 29) != tag_) return kNoInstance;
    const uint32_t index = bits & kIndexMask;
    if (index >= slots_.size()) return kNoInstance;
    const Slot& slot = slots_[index];
    return !slot.value && slot.lastHandle == bits ? slot.former : kNoInstance;
  }

  // The handles of every record, in slot order: a copy to walk safely.
  std::vector<Handle> Handles() const {
    std::vector<Handle> out;
    out.reserve(live_);
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].value) out.push_back(Encode(i, slots_[i].generation));
    return out;
  }

  // Frees every record; generations go on, so old handles stay refused.
  void Clear() {
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].value) Erase(Encode(i, slots_[i].generation));
  }

  std::size_t Size() const { return live_; }

 private:
  // Freed slots wait in line this long before reuse.
  static constexpr std::size_t kReuseDelay = 64;

  struct Slot {
    uint32_t generation = 1;
    uint32_t lastHandle = 0;
    InstanceId former = kNoInstance;
    std::optional<T> value;
  };

  Handle Encode(uint32_t index, uint32_t generation) const {
    return static_cast<Handle>((tag_ << 29) | (generation << kIndexBits) | index);
  }
  static uint32_t Bits(Handle handle) { return static_cast<uint32_t>(handle); }

  Slot* SlotOf(uint32_t handle) {
    if ((handle >> 29) != tag_) return nullptr;
    const uint32_t index = handle & kIndexMask;
    if (index >= slots_.size()) return nullptr;
    Slot& slot = slots_[index];
    if (!slot.value || ((handle >> kIndexBits) & kGenerationMask) != slot.generation)
      return nullptr;
    return &slot;
  }

  uint32_t tag_;
  std::vector<Slot> slots_;
  std::deque<uint32_t> free_;
  std::size_t live_ = 0;
};

// The tags of the engine's tables.
enum HandleTag : uint32_t {
  kTagInstance = 1,
  kTagString = 2,
  kTagConversation = 3,
  kTagConvList = 4,
  kTagData = 5,
};

}  // namespace ruzid::ddeml

#endif  // DDEML_HANDLE_TABLE_H_

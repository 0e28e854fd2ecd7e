// The conversation tables and the one way to hold a record across a call
// that may re-enter the bridge.
//
// Every entry of a table owns its record and carries a generation that moves
// on whenever the record is freed or replaced. A RecordRef names a record by
// table, index and generation. After a host routine or a DDESUB call (either
// may run bridge entries that close conversations) the code asks the
// reference whether it still names the same record, and touches the record
// only through it. The calls that may re-enter for a record take its
// RecordRef and return what the reference names right after (LiveRecord),
// so that going on without looking does not compile. So a record is freed as soon as it is closed,
// and a new record given the same memory is never taken for the old one.
#ifndef RUZID_BRIDGE_LIVE_RECORD_H_
#define RUZID_BRIDGE_LIVE_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "bridge/conversation.h"

namespace ruzid::bridge {

inline constexpr int kTableSize = 32;

// One entry of a conversation table: the record it owns (none when free) and
// its generation.
class TableEntry {
 public:
  ConversationRecord* Get() const { return record_.get(); }
  ConversationRecord* operator->() const { return record_.get(); }
  ConversationRecord& operator*() const { return *record_; }
  explicit operator bool() const { return record_ != nullptr; }
  friend bool operator==(const TableEntry& entry, std::nullptr_t) {
    return entry.record_ == nullptr;
  }

  // Stores `record` in the entry, freeing the one it held.
  TableEntry& operator=(std::unique_ptr<ConversationRecord> record) {
    record_ = std::move(record);
    ++generation_;
    return *this;
  }
  // Frees the record; the entry is free afterwards.
  void Reset() {
    record_.reset();
    ++generation_;
  }
  uint64_t Generation() const { return generation_; }

 private:
  std::unique_ptr<ConversationRecord> record_;
  uint64_t generation_ = 0;
};

// Index 0 is entry 1.
using ConversationTable = std::array<TableEntry, kTableSize>;

// The record that one table entry held when the reference was made.
class RecordRef {
 public:
  // Names no record.
  RecordRef() = default;
  // The record that entry `index` of `table` holds now; names no record when
  // the entry is free or `index` is outside 0 to 31.
  RecordRef(ConversationTable& table, int index) {
    if (index < 0 || index >= kTableSize || table[static_cast<size_t>(index)] == nullptr) return;
    table_ = &table;
    index_ = index;
    generation_ = table[static_cast<size_t>(index)].Generation();
  }

  // The record while its entry still holds the very record the reference
  // was made for; null once it has been freed or replaced.
  ConversationRecord* Get() const {
    if (table_ == nullptr) return nullptr;
    const TableEntry& entry = (*table_)[static_cast<size_t>(index_)];
    return entry.Generation() == generation_ ? entry.Get() : nullptr;
  }
  explicit operator bool() const { return Get() != nullptr; }
  // Only where the record is known to be there: right after a check, with no
  // call between that may re-enter.
  ConversationRecord* operator->() const { return Get(); }
  ConversationRecord& operator*() const { return *Get(); }

  // The 0-based table index; -1 when the reference was made for no record.
  int Index() const { return index_; }

  // Frees the record and empties its entry, when the reference still names
  // it; a record already freed or replaced is left alone.
  void Free() const {
    if (Get() != nullptr) (*table_)[static_cast<size_t>(index_)].Reset();
  }

 private:
  ConversationTable* table_ = nullptr;
  int index_ = -1;
  uint64_t generation_ = 0;
};

// What a RecordRef names right after a call that may re-enter the bridge:
// the record, or nothing when the call closed it.
class [[nodiscard]] LiveRecord {
 public:
  // Nothing.
  LiveRecord() = default;
  explicit LiveRecord(const RecordRef& record) : record_(record.Get()) {}

  explicit operator bool() const { return record_ != nullptr; }
  ConversationRecord* operator->() const { return record_; }
  ConversationRecord& operator*() const { return *record_; }

 private:
  ConversationRecord* record_ = nullptr;
};

// The same, with what the call returned.
template <typename T>
struct [[nodiscard]] Live : LiveRecord {
  Live(const RecordRef& record, T made) : LiveRecord(record), value(std::move(made)) {}

  T value;
};

// Makes `call`, which may re-enter the bridge and close the record that
// `record` names, and asks the reference right after it.
template <typename Call>
auto AfterCall(const RecordRef& record, Call&& call) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    std::forward<Call>(call)();
    return LiveRecord(record);
  } else {
    auto made = std::forward<Call>(call)();
    return Live<decltype(made)>(record, std::move(made));
  }
}

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_LIVE_RECORD_H_

// The data moves shared by every operation: item lookup, the data loop,
// delivering values into caller buffers, and filling the 255-byte name
// fields of the DDESUB block.
#ifndef RUZID_BRIDGE_ITEM_DATA_H_
#define RUZID_BRIDGE_ITEM_DATA_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "bridge/call.h"
#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// True when all 256 bytes of an item name are spaces, or all are zero bytes.
bool IsBlankName(const char (&name)[256]);
bool IsBlankName(const std::array<uint8_t, 256>& name);

// For item-table entry `entry`, the 1-based number of the record's item with
// the same 256-byte name, or none: blank name (RUZID_OK) or unknown name
// (RUZID_UNKNOWN_ITEM).
Found<int> LookupItem(const ConversationRecord& record, const ItemEntry& entry);

// Where a step of the data loop is: the 0-based entry of the item table
// (and of the buffers) and the 1-based number of the record's item it names.
struct DataPosition {
  int entry = 0;
  int item = 0;
};

// A step of the data loop: refers to a callable taking
// (ConversationRecord& record, DataPosition position) that outlives the
// loop, without copying it or allocating.
class DataStep {
 public:
  // Not explicit: the operations pass their lambdas as they are.
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, DataStep>>>
  DataStep(F&& step)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(step)))),
        run_([](void* object, ConversationRecord& record, DataPosition position) {
          (*static_cast<std::remove_reference_t<F>*>(object))(record, position);
        }) {}

  void operator()(ConversationRecord& record, DataPosition position) const {
    run_(object_, record, position);
  }

 private:
  void* object_;
  void (*run_)(void* object, ConversationRecord& record, DataPosition position);
};

// The loop of every data operation on the conversation of `side` that the
// request's handle names: for i = 1.. while i <= count, <= itemCount
// and <= 6, stopping at a missing buffer or item table
// (RUZID_MISSING_PARAMETER) or a failed lookup; `step` gets the record that
// `handle` names and the position of the entry and its item. The
// outcome's count is the number of entries handled. A step may call the
// host or DDESUB and so close the record: the loop asks its RecordRef
// before every step and stops when the record is gone, and a step touches
// the record only before such a call.
Outcome RunDataLoop(const Call& call, Side side, DataStep step);

// Buffer `entry` (0-based) of the call, null when omitted.
inline uint8_t* CallBuffer(const Call& call, int entry) {
  return static_cast<uint8_t*>(call.buffers[static_cast<size_t>(entry)]);
}

// Delivers `length` bytes of `source` into `buffer`, the entry's buffer:
// n = min(itemValue, length); when n > 0 copies n bytes and fills the buffer
// with spaces to itemValue bytes; sets itemValue to n.
void DeliverValue(ItemEntry& entry, uint8_t* buffer, const uint8_t* source, uint32_t length);

// Fills a 255-byte name field of the work block: a 32-byte service name and
// 223 spaces, or the first 255 bytes of a 256-byte topic or item name.
void FillServiceName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 32>& name);
void FillName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 256>& name);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_ITEM_DATA_H_

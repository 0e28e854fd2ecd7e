// The steps that opening a client ("clnt") and a server ("srvr")
// conversation have in common: taking a table entry with a fresh record,
// filling the record's header and slot, the frame of the item registration,
// binding an item to its host object, ending a registration early and giving
// up an entry whose conversation could not be opened. Each side runs them in
// its own order, holding the new record by a RecordRef.
#ifndef RUZID_BRIDGE_CONVERSATION_OPEN_H_
#define RUZID_BRIDGE_CONVERSATION_OPEN_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bridge/call.h"
#include "bridge/conversation.h"
#include "bridge/ddesub_calls.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/live_record.h"
#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "ddesub/own_block.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// A new record in its table entry, and the handle that names the entry.
struct NewConversation {
  RecordRef record;
  uint32_t handle = 0;
};

// Takes the lowest free entry of `side`'s table and stores in it a
// zero-filled record of that side with room for request.count items; its
// handle is the side's base + index + 1. Nullopt when no entry is free or
// memory is short; then the table has not changed.
std::optional<NewConversation> TakeNewConversation(Side side, const BridgeRequest& request);

// The record's header: hostHandle and ownerId from the caller's host record;
// userValue, serviceName and topicName from the request, and the request's
// mode as the client's link mode or the server's mode.
void FillRecordHeader(ConversationRecord& record, const Call& call);

// The instance slot that Initialize gave the record, with its name handles.
void TakeSlot(ConversationRecord& record, const dde::SlotOpened& opened);

// The names a new conversation is opened with, copied out of its record
// before Initialize: the record may be closed while Initialize runs.
struct OpenNames {
  dde::ServiceName service{};
  dde::LongName topic{};
  uint8_t serviceLength = 0;
  uint8_t topicLength = 0;
};

// Initialize of role `role`, which may re-enter, for the names of `record`.
// When the record was closed while it ran, its close could not give back the
// slot that Initialize took, since the record did not hold it yet: then the
// slot's name handles are given back, its conversations ended and the slot
// released here, so that nothing of the open remains, and the result reports
// no slot (slot 0). Returns what Initialize reported with the record as the
// reference names it afterwards.
Live<dde::SlotOpened> InitializeForRecord(Side role, DdeSubEventHandler handler,
                                          const RecordRef& record);

// Gives back the string handles of the record's topic and then its service
// name in `slot`, with `role`'s name fields: what every close and every
// abandoned open gives back. The names are copied first, so the record may
// be closed meanwhile; it is asked through its reference afterwards.
LiveRecord FreeNameHandles(Side role, ddesub::SlotNumber slot, const RecordRef& record);

// A name field of the request or the item table, byte for byte, into the
// record's field of the same size.
template <size_t N>
void CopyName(std::array<uint8_t, N>& to, const char (&from)[N]) {
  std::memcpy(to.data(), from, N);
}

// The length of the text whose handle DDESUB makes of a stored name (the
// first 255 bytes of it, spaces after a shorter one), kept beside the name.
template <size_t N>
uint8_t HandleTextLength(const std::array<uint8_t, N>& name) {
  return ddesub::NameLength(name.data(), std::min<size_t>(N, DDESUB_NAME_SIZE));
}

// Whether the registration of a new conversation's items goes on after an
// item.
enum class ItemStep : uint8_t { kNext, kStop };

// What registering one item came to: whether the next item follows, and the
// code the open reports because of this item (RUZID_OK: none; a later
// item's code replaces an earlier one).
struct [[nodiscard]] ItemOutcome {
  ItemOutcome() = default;
  explicit ItemOutcome(ItemStep step, BridgeCode itemCode = BridgeCode::RUZID_OK)
      : next(step), code(itemCode) {}
  ItemOutcome(ItemStep step, ListedCode itemCode)
      : ItemOutcome(step, static_cast<BridgeCode>(itemCode)) {}

  ItemStep next = ItemStep::kNext;
  BridgeCode code = BridgeCode::RUZID_OK;
};

// Registers the items of a new conversation from the call's item table. The
// record's itemCount becomes the low 16 bits of request.count; then
// `registerItem(k, entry)` runs for k = 1 to itemCount, stopping before an
// entry whose name is blank. It says kStop when the operation ends at item
// k (the record was closed, or the item failed and ItemStepDone said so);
// kNext only while the record is open. The outcome carries the last code an
// item gave; when the loop ran to its end, itemCount and the outcome's count
// are the number of items registered. After a kStop the count is not told,
// and a record still there keeps the k - 1 items before the failed one.
template <typename RegisterItem>
Outcome RegisterItems(const Call& call, const RecordRef& record, RegisterItem registerItem) {
  record->itemCount = static_cast<uint16_t>(call.request.count & 0xFFFFu);
  const uint32_t itemCount = record->itemCount;
  Outcome outcome;
  uint32_t k = 1;
  for (; k <= itemCount; ++k) {
    const ItemEntry& entry = call.Items()[k - 1];
    if (IsBlankName(entry.itemName)) {
      break;
    }
    const ItemOutcome item = registerItem(k, entry);
    if (item.code != BridgeCode::RUZID_OK) outcome.code = item.code;
    if (item.next == ItemStep::kStop) {
      if (record) record->itemCount = static_cast<uint16_t>(k - 1);
      return outcome;
    }
  }
  record->itemCount = static_cast<uint16_t>(k - 1);
  outcome.count = k - 1;
  return outcome;
}

// A host request 21 for one item (host::RegisterClientItem or
// host::RegisterServerItem).
using ItemBindingRequest = host::HostAnswer (*)(host::HostObject object);

// Makes `request` for the host object `object` of an item of `record`: the
// object that the item is bound to, as the host answered it, or nullopt when
// the host refused; with the record as the reference names it afterwards
// (the host may have closed it).
Live<std::optional<uint32_t>> BindItemToHost(const RecordRef& record, ItemBindingRequest request,
                                             host::HostObject object);

// A "+ r" code: the bridge's base code plus the code r DDESUB reported, in
// the 16-bit field.
BridgeCode PlusLibraryCode(BridgeCode base, DdeSubCode r);

// After a DDESUB call for an item of a new conversation, which reported
// `ddesubCode` r and left `record`: kStop when the record is gone, or when r
// is not 0; then the code is the side's item failure
// (RUZID_CLIENT_ITEM_FAILED or RUZID_SERVER_ITEM_FAILED) + r.
ItemOutcome ItemStepDone(const LiveRecord& record, DdeSubCode ddesubCode);

// The end of an open: when the outcome names the new entry's handle but the
// record is gone (the host, or a host routine run for a DDE event while the
// open waited, closed the conversation before the open returned), the open
// reports no conversation: handle 0 and RUZID_BAD_HANDLE, as for a handle
// that names none; the count stays as the outcome told it. Nullopt when the
// outcome stands. RUZID asks it again after the result trace line, whose
// host request may close the conversation too.
std::optional<Outcome> LostOpen(const Outcome& outcome, const RecordRef& record);

// `outcome`, or what LostOpen makes of it.
Outcome FinishOpen(const Outcome& outcome, const RecordRef& record);

// Gives up a new conversation whose DDE set-up failed with `failed` (a "+ r"
// code): when `takenSlot` is not 0, the record's name handles in that slot
// are given back, a client slot's conversations are ended (a wildcard
// connect may have made some) and the slot itself is given back; the entry
// is emptied if it still holds the record (a nested call may have closed it
// already). The outcome is `failed` with handle 0.
Outcome AbandonConversation(const RecordRef& record, const Outcome& failed,
                            ddesub::SlotNumber takenSlot);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_OPEN_H_

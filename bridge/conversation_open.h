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
#include "ddesub/own_block.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// Takes the lowest free entry of `table`, stores in it a zero-filled record
// of `kind` with room for request.count items and sets request.handle to
// handleBase + index + 1. Nullopt when no entry is free or memory is short;
// then neither the table nor the request has changed.
std::optional<RecordRef> TakeNewConversation(ConversationTable& table, uint8_t kind,
                                             uint16_t handleBase, BridgeRequest& request);

// The record's header: hostHandle and ownerId from the caller's host record;
// userValue, linkMode (the request's mode), serviceName and topicName from
// the request.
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
// no slot (slot 0). The record is asked through its reference afterwards.
dde::SlotOpened InitializeForRecord(uint8_t role, DdeSubEventHandler handler,
                                    const RecordRef& record);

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

// Registers the items of a new conversation from the call's item table. The
// record's itemCount becomes the low 16 bits of request.count; then
// `registerItem(k, entry)` runs for k = 1 to itemCount, stopping before an
// entry whose name is blank. It returns false when the operation ends at
// item k (the record was closed, or the item failed and ItemStepDone said
// so), and true only while the record is open. When the loop stops, itemCount
// and request.count become the number of items registered.
template <typename RegisterItem>
void RegisterItems(const Call& call, const RecordRef& record, RegisterItem registerItem) {
  BridgeRequest& request = call.request;
  record->itemCount = static_cast<uint16_t>(request.count & 0xFFFFu);
  const uint32_t itemCount = record->itemCount;
  uint32_t k = 1;
  for (; k <= itemCount; ++k) {
    const ItemEntry& entry = call.Items()[k - 1];
    if (IsBlankName(entry.itemName)) {
      break;
    }
    if (!registerItem(k, entry)) {
      return;
    }
  }
  record->itemCount = static_cast<uint16_t>(k - 1);
  request.count = k - 1;
}

// A host request 21 for one item (host::RegisterClientItem or
// host::RegisterServerItem).
using ItemBindingRequest = host::HostAnswer (*)(host::HostObject object);

// Makes `request` for the host object `object`: the object that the item is
// bound to, as the host answered it, or nullopt when the host refused.
std::optional<uint32_t> BindItemToHost(ItemBindingRequest request, host::HostObject object);

// After the DDESUB call for item k (1-based) of a new conversation, which
// reported code r: false when the record is gone, or when r is not 0; then
// the request's returnCode becomes failure + r and the record keeps the
// k - 1 items before it (the request's count is left as it was).
bool ItemStepDone(BridgeRequest& request, const RecordRef& record, uint32_t k, uint16_t failure,
                  uint16_t r);

// The end of an open: when request.handle names the new entry but the
// record is gone (the host, or a host routine run for a DDE event while the
// open waited, closed the conversation before the open returned), the
// request reports no conversation: handle 0 and returnCode RUZID_BAD_HANDLE, as for a
// handle that names none. True when it changed the request so. RUZID runs
// it again after the result trace line, whose host request may close the
// conversation too.
bool FinishOpen(BridgeRequest& request, const RecordRef& record);

// Gives up a new conversation whose DDE set-up failed at a step that DDESUB
// reported as r: the request's returnCode becomes failure + r; when
// `takenSlot` is not 0, the record's name handles in that slot are given
// back, a client slot's conversations are ended (a wildcard connect may have
// made some) and the slot itself is given back; the entry is emptied if it
// still holds the record (a nested call may have closed it already) and
// request.handle becomes 0.
void AbandonConversation(BridgeRequest& request, const RecordRef& record, uint16_t failure,
                         uint16_t r, uint32_t takenSlot);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_OPEN_H_

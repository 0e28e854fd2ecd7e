// The steps that opening a client ("clnt") and a server ("srvr")
// conversation have in common: taking a table entry with a fresh record,
// filling the record's header, the frame of the item registration, binding
// an item to its host object, ending a registration early and giving up an
// entry whose conversation could not be opened. Each side runs them in its
// own order.
#ifndef RUZID_BRIDGE_CONVERSATION_OPEN_H_
#define RUZID_BRIDGE_CONVERSATION_OPEN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bridge/call.h"
#include "bridge/conversation.h"
#include "bridge/item_data.h"
#include "bridge/module_state.h"
#include "ruzid/bridge.h"
#include "ruzid/host.h"

namespace ruzid::bridge {

// The entry that a new conversation took and the record stored in it.
struct NewConversation {
  int index = 0;                         // 0-based entry of the table
  ConversationRecord* record = nullptr;  // owned by that entry
};

// Takes the lowest free entry of `table`, stores in it a zero-filled record
// of `kind` with room for request.count items and sets request.handle to
// handleBase + index + 1. Nullopt when no entry is free or memory is short;
// then neither the table nor the request has changed.
std::optional<NewConversation> TakeNewConversation(ConversationTable& table, uint8_t kind,
                                                   uint16_t handleBase, BridgeRequest& request);

// The record's header: hostHandle and ownerId from the caller's host record;
// userValue, linkMode (the request's mode), serviceName and topicName from
// the request.
void FillRecordHeader(ConversationRecord& record, const Call& call);

// A name field of the request or the item table, byte for byte, into the
// record's field of the same size.
template <size_t N>
void CopyName(std::array<uint8_t, N>& to, const char (&from)[N]) {
  std::memcpy(to.data(), from, N);
}

// Registers the items of a new conversation from the call's item table. The
// record's itemCount becomes the low 16 bits of request.count; then
// `registerItem(k, entry, record)` runs for k = 1 to itemCount, stopping
// before an entry whose name is blank. It returns the record, looked up again
// after its calls, or null when the operation ends at item k (the record was
// closed, or the item failed and EndRegistrationAt said so). When the loop
// stops, itemCount and request.count become the number of items registered.
template <typename RegisterItem>
void RegisterItems(const Call& call, ConversationRecord* record, RegisterItem registerItem) {
  BridgeRequest& request = call.request;
  record->itemCount = static_cast<uint16_t>(request.count & 0xFFFFu);
  const uint32_t itemCount = record->itemCount;
  uint32_t k = 1;
  for (; k <= itemCount; ++k) {
    const ItemEntry& entry = call.items()[k - 1];
    if (IsBlankName(entry.itemName)) {
      break;
    }
    record = registerItem(k, entry, record);
    if (record == nullptr) {
      return;
    }
  }
  record->itemCount = static_cast<uint16_t>(k - 1);
  request.count = k - 1;
}

// A host request 21 for one item (host::RegisterClientItem or
// host::RegisterServerItem).
using ItemBindingRequest = int32_t (*)(HostCallBlock& block, uint32_t target, uint32_t hostHandle);

// Makes `request` for the host object `target` of a conversation with
// `hostHandle`, keeping the routine's result as the module's lastResult. The
// host object that the item is bound to, or nullopt when the host refused.
std::optional<uint32_t> BindItemToHost(ItemBindingRequest request, uint32_t target,
                                       uint32_t hostHandle);

// Ends the registration of the record's items at item k (1-based), for which
// DDESUB reported code r: the request's returnCode becomes failure + r and
// the record keeps the k - 1 items before it. The request's count is left as
// it was.
void EndRegistrationAt(BridgeRequest& request, ConversationRecord& record, uint32_t k,
                       uint16_t failure, uint16_t r);

// Gives up the conversation at `index` of `table` that could not be opened:
// empties the entry if it still holds `record` (a nested call may have
// closed it already) and sets request.handle to 0.
void AbandonConversation(ConversationTable& table, int index, const ConversationRecord* record,
                         BridgeRequest& request);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_OPEN_H_

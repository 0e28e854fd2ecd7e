// Every call that the bridge makes to DDESUB, one function per DDESUB
// function it uses, so that nothing else reads or writes the work block.
//
// Each function sets "RUZID   " as the caller's name, its function code and
// every other field of the work block that its DDESUB function reads, right
// before the call, and leaves the remaining fields as they were. It returns
// what the function wrote that the bridge uses, read right after the call;
// the function result of DDESUB becomes the bridge's last result. Names are
// copied into the block before the call, so a name may live in a record
// that the call closes.
//
// Functions marked "may re-enter" make DDEML calls that run DDE events,
// which may run the bridge's event entries and through the host RUZID: a
// record held across such a call is asked again (RecordRef). The others run
// no event. A bridge entry that runs nested inside another leaves the work
// block as it found it (EntryScope), so what a function returns is always
// its own call's outcome.
#ifndef RUZID_BRIDGE_DDESUB_CALLS_H_
#define RUZID_BRIDGE_DDESUB_CALLS_H_

#include <array>
#include <cstdint>
#include <vector>

#include "bridge/conversation.h"
#include "bridge/conversation_names.h"
#include "bridge/depth_stack.h"
#include "bridge/host/host_requests.h"
#include "bridge/work_block.h"
#include "ddesub/own_block.h"
#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge::dde {

// The layer's arguments and results are DDESUB's handle types, the ones
// the records keep; only the block's fields are plain values (Kept / Field).
using ddesub::ConversationHandle;
using ddesub::ConversationListHandle;
using ddesub::DataHandle;
using ddesub::Field;
using ddesub::Kept;
using ddesub::SlotNumber;
using ddesub::StringHandle;

using ServiceName = std::array<uint8_t, 32>;
using LongName = std::array<uint8_t, 256>;  // a topic or item name; 255 bytes are sent

// A name as the layer is given it: the bytes and, when the caller worked it
// out once (ddesub::NameLength, kept beside the name in its record), the
// length of the text whose handle DDESUB makes of them, so that DDESUB does
// not work it out again; and, when the caller holds a use of the name's
// handle in the slot's instance (kept in its record), that handle, so that
// DDESUB frees or advises with it instead of making it again. A name alone
// leaves all of it to DDESUB.
// A string handle the caller holds a use of.
struct HeldHandle {
  StringHandle value{};
};

template <size_t N>
struct NameArg {
  NameArg(const std::array<uint8_t, N>& name) : bytes(name) {}  // the length is not known
  NameArg(const std::array<uint8_t, N>& name, uint8_t known) : bytes(name), length(known) {}
  NameArg(const std::array<uint8_t, N>& name, uint8_t known, HeldHandle held)
      : bytes(name), length(known), handle(held.value) {}

  const std::array<uint8_t, N>& bytes;
  int length = ddesub::BlockKnowledge::kLengthNotKnown;
  StringHandle handle{};  // none: not known
};
using ServiceArg = NameArg<32>;
using LongNameArg = NameArg<256>;

// What Initialize reports for a new instance slot.
struct SlotOpened {
  DdeSubCode ddesubCode = DdeSubCode::DDESUB_RC_OK;  // the returnCode DDESUB wrote
  SlotNumber slot{};          // none when no slot was taken or it was given up again
  StringHandle hszService{};  // of the role's names
  StringHandle hszTopic{};
  ConversationListHandle hConvList{};  // client: the list, none when no server answered
};

// What CreateItemHandle reports.
struct ItemHandle {
  DdeSubCode ddesubCode = DdeSubCode::DDESUB_RC_OK;  // the returnCode DDESUB wrote
  StringHandle hszItem{};                            // the role's item handle field
};

// A client conversation of a slot: where a request, a poke or an execute
// goes, or where a walk of the slot's list stands (hConv none: before the
// first conversation).
struct SlotConversation {
  SlotNumber slot{};
  ConversationHandle hConv{};
};

// A server item's handle with the slot that makes its data handles and
// posts its advise links.
struct SlotItem {
  SlotNumber slot{};
  StringHandle hszItem{};
};

// Where a client record's requests, pokes and executes go.
inline SlotConversation ConversationOf(const ConversationRecord& record) {
  return SlotConversation{record.slotNumber, record.Client().hConv};
}

// A server record's item with its slot.
inline SlotItem ItemOf(const ConversationRecord& record, const ServerItem& item) {
  return SlotItem{record.slotNumber, item.hszItem};
}

// What a synchronous Request brought back.
struct RequestReply {
  bool answered = false;          // the server gave data
  const uint8_t* data = nullptr;  // the data area, valid until the next call of this layer
  uint32_t length = 0;            // dataLength, at most 16384
};

// 1, may re-enter. role, eventHandler (the handler's reference) and the
// role's service and topic names. Initialize writes a name's handle only for
// a name it was given, so the role's handle fields are cleared before the
// call: an absent name reads as handle 0, whatever an earlier call left.
SlotOpened InitializeSlot(Side role, DdeSubEventHandler handler, const ServiceArg& service,
                          const LongNameArg& topic);

// 2, may re-enter. connectSlotNumber. Returns the new list (hConvList).
ConversationListHandle ConnectList(SlotNumber slot);

// 3, may re-enter. slotNumber, role 1 and clientItem. Returns returnCode.
DdeSubCode StartAdvise(SlotNumber slot, const LongNameArg& item);

// 5, may re-enter. slotNumber. Returns returnCode.
DdeSubCode RegisterService(SlotNumber slot);

// 6, may re-enter. slotNumber and role 2: unregisters the service and gives
// the slot back. When the release reports instanceCount 0, the instance has
// ended and the module forgets what it held (InstanceEnded), unless an open
// run inside the release started a new instance and forgot it then. True when the
// slot was given back (the release reported a count); false when the slot
// was not in use or its number is out of range.
[[nodiscard]] bool UnregisterAndRelease(SlotNumber slot);

// 9. slotNumber, role and the role's item name.
ItemHandle MakeItemHandle(Side role, SlotNumber slot, const LongNameArg& item);

// 10, 11, 12. slotNumber, role and the role's service, topic or item name;
// the name's handle is given back.
void FreeServiceHandle(Side role, SlotNumber slot, const ServiceArg& service);
void FreeTopicHandle(Side role, SlotNumber slot, const LongNameArg& topic);
void FreeItemHandle(Side role, SlotNumber slot, const LongNameArg& item);

// 13. slotNumber, hszServerItem, and the data area holding the first
// `length` bytes of `bytes` (at most 16384) with dataLength `length`.
// Returns the data handle (hData).
DataHandle MakeDataHandle(const SlotItem& item, const uint8_t* bytes, uint32_t length);

// 52. slotNumber, and the data area holding `pairs` as 4-byte handle
// values, service then topic, ended by a 0 pair, with its dataLength (as
// many pairs as the area holds). Returns the HSZPAIR list's data handle
// (hData).
DataHandle MakePairListHandle(SlotNumber slot, const std::vector<ConversationNames>& pairs);

// 14, may re-enter. slotNumber, hszServerTopic and hszServerItem: every
// advise link on the item is answered before it returns.
void PostAdvise(const SlotItem& item, StringHandle hszTopic);

// What GetData gives: the data area (16384 bytes), which holds the handle's
// data followed by zero bytes, valid until the next call of this layer; and
// the length of the handle's whole text (the bytes before its first zero
// byte, or all of them), which may be more than the area holds.
struct ReceivedData {
  const uint8_t* area = nullptr;
  uint32_t textLength = 0;
};

// 15. hData.
ReceivedData GetData(DataHandle hData);

// 16, may re-enter. slotNumber, hConv, hszClientItem, and hData 0 (the
// function writes it only when the server answers).
RequestReply Request(const SlotConversation& to, StringHandle hszItem);

// 17. slotNumber and hConv of `after`. Returns the next conversation of the
// slot's list (hConv), 0 at its end.
ConversationHandle QueryNextServer(const SlotConversation& after);

// 18, may re-enter. slotNumber: ends the slot's conversations.
void DisconnectSlot(SlotNumber slot);

// 50 and 51, Poke and Execute, are inline, in text_sends.h.

// 99, may re-enter. slotNumber and role: gives the slot back; instanceCount
// 0 is taken as for UnregisterAndRelease.
void Uninitialize(Side role, SlotNumber slot);

// One activation of a bridge entry (RUZID, RUZID0CLIENT, RUZID0SERVER,
// RUZID0TERM, RUZID0UPDATE), made first thing in the entry. An entry that
// starts while another is running (a DDE event while the outer call waits
// in DDESUB, RUZID called from a host routine) leaves the work block and the
// host call block as it found them: until it ends, this layer and the host
// requests work on blocks of its nesting depth (DepthStack), so the outer
// entry reads its own call's results. A nested work block starts as the
// outer one but for the data area and the names (WorkBlock::StartFrom); a
// nested host call block as a copy of the outer one.
class EntryScope {
 public:
  EntryScope() noexcept;

 private:
  DepthStack<WorkBlock, StartFromOuter>::Scope work_;
  host::CallBlockStack::Scope hostBlock_;
};

}  // namespace ruzid::bridge::dde

#endif  // RUZID_BRIDGE_DDESUB_CALLS_H_

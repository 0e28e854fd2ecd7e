// The server side: "srvr", "updt", "prqs", "xrqs" and closing a server
// conversation. DDESUB is called through the call layer; a record held
// across a call that may re-enter the bridge is asked again through its
// RecordRef.
#include "bridge/server_operations.h"

#include <cstring>
#include <optional>

#include "bridge/closing.h"
#include "bridge/conversation_open.h"
#include "bridge/conversation_table.h"
#include "bridge/ddesub_calls.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/record_values.h"
#include "bridge/registration.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

constexpr Side kRole = Side::kServer;

// Registers item k of the new server conversation from its item table entry:
// its handle, its binding to the host object and the host's update calls
// for it; returns what RegisterItems expects.
ItemOutcome RegisterServerItem(const RecordRef& record, uint32_t k, const ItemEntry& entry) {
  ServerItem& item = record->Server().items[k - 1];
  CopyName(item.itemName, entry.itemName);
  item.itemNameLength = HandleTextLength(item.itemName);
  const dde::ItemHandle made =
      dde::MakeItemHandle(kRole, dde::SlotOf(*record), {item.itemName, item.itemNameLength});
  const ItemOutcome handleMade = ItemStepDone(record, made.ddesubCode);
  if (handleMade.next == ItemStep::kStop) {
    return handleMade;
  }
  {
    ServerItem& fresh = record->Server().items[k - 1];
    fresh.hszItem = dde::Field(made.hszItem);
    fresh.value.Reset();
    fresh.poked.Reset();
    fresh.eventTarget = entry.itemValue;
  }
  const uint32_t target = entry.itemValue;
  const std::optional<uint32_t> object =
      BindItemToHost(host::RegisterServerItem, host::HostObject{target, record->hostHandle});
  if (!record) {
    return ItemOutcome(ItemStep::kStop);
  }
  if (!object) {
    record->Server().items[k - 1].eventTarget = 0;
    return ItemOutcome(ItemStep::kNext, RUZID_HOST_REFUSED_ITEM);
  }
  record->Server().items[k - 1].eventObject = *object;
  RegisterUpdate(target);
  return ItemOutcome(record ? ItemStep::kNext : ItemStep::kStop);
}

// The System topic's handle, made once with the first server's slot: the
// item name "System" padded with spaces.
void MakeSystemTopic(dde::SlotNumber slot) {
  dde::LongName name;
  name.fill(' ');
  std::memcpy(name.data(), "System", 6);
  const dde::ItemHandle made = dde::MakeItemHandle(kRole, slot, {name, HandleTextLength(name)});
  if (made.ddesubCode == DdeSubCode::DDESUB_RC_OK) {
    State().hszSystemTopic = dde::Field(made.hszItem);
  }
}

// The server record named by the request, a server record; none, with the code
// that says why, otherwise.
Found<ConversationRecord*> ServerForData(const Call& call) {
  const Found<ConversationRecord*> found = CheckServerHandle(call.request.handle);
  if (found.value != nullptr && found.value->Kind() != Side::kServer) {
    return Found<ConversationRecord*>::None(RUZID_WRONG_KIND);
  }
  return found;
}

// Withdraws the host binding of item k (0-based) of a closing record.
// False when the record was closed meanwhile.
bool ReleaseBinding(const RecordRef& record, uint32_t k) {
  const uint32_t target = record->Server().items[k].eventTarget;
  if (target == 0) {
    return true;
  }
  const bool released = host::ReleaseItem(host::HostObject{target, record->hostHandle}).status == 0;
  if (!record) {
    return false;
  }
  if (released) {
    WithdrawUpdate(target);
    if (!record) {
      return false;
    }
    record->Server().items[k].eventTarget = 0;
    record->Server().items[k].eventObject = 0;
  }
  return true;
}

// The DDE set-up of a new server conversation and its items. Each step that
// may re-enter ends the set-up when the record is gone (the open's end then
// finds it gone).
Outcome RegisterAndBind(const Call& call, const RecordRef& record) {
  const dde::SlotOpened opened = InitializeForRecord(kRole, &RUZID0SERVER, record);
  if (!record) {
    return {};
  }
  const DdeSubCode r = opened.ddesubCode;
  if (r != DdeSubCode::DDESUB_RC_OK || opened.hszService == ddesub::kNoString ||
      opened.hszTopic == ddesub::kNoString) {
    // Initialize took a slot only when it succeeded; then its handles and
    // the slot itself are given back.
    return AbandonConversation(record,
                               Outcome(PlusLibraryCode(BridgeCode::RUZID_DDE_INIT_FAILED, r)),
                               r == DdeSubCode::DDESUB_RC_OK ? dde::Field(opened.slot) : 0);
  }
  TakeSlot(*record, opened);

  const DdeSubCode registered = dde::RegisterService(opened.slot);
  if (!record) {
    return {};
  }
  if (registered != DdeSubCode::DDESUB_RC_OK) {
    return AbandonConversation(
        record, Outcome(PlusLibraryCode(BridgeCode::RUZID_SERVICE_REGISTRATION_FAILED, registered)),
        dde::Field(opened.slot));
  }

  if (State().hszSystemTopic == 0) {
    MakeSystemTopic(opened.slot);
    if (!record) {
      return {};
    }
  }

  return RegisterItems(call, record, [&](uint32_t k, const ItemEntry& entry) {
    return RegisterServerItem(record, k, entry);
  });
}

}  // namespace

Opened OpenServer(const Call& call) {
  if (call.request.count != 0 && call.itemTable == nullptr) {
    return Opened(Outcome(RUZID_MISSING_PARAMETER).WithHandle(0));
  }
  const std::optional<NewConversation> made = TakeNewConversation(Side::kServer, call.request);
  if (!made) {
    return Opened(Outcome(RUZID_NO_FREE_SERVER).WithHandle(0));
  }
  const RecordRef& record = made->record;
  FillRecordHeader(*record, call);
  Outcome outcome = RegisterAndBind(call, record);
  if (!outcome.handle) outcome.handle = made->handle;
  return Opened(FinishOpen(outcome, record), record);
}

Outcome UpdateValues(const Call& call) {
  const Found<ConversationRecord*> server = ServerForData(call);
  if (server.value == nullptr) {
    return Outcome(server.code);
  }
  if (call.request.count != 0 && call.itemTable == nullptr) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  return RunDataLoop(call, Side::kServer, [&](ConversationRecord& record, DataPosition position) {
    ServerItem& target = record.Server().items[position.item - 1];
    StoreValue(target, CallBuffer(call, position.entry), call.Items()[position.entry].itemValue);
    dde::PostAdvise(dde::ItemOf(record, target), dde::TopicOf(record));
  });
}

Outcome ReadPoked(const Call& call) {
  const Found<ConversationRecord*> server = ServerForData(call);
  if (server.value == nullptr) {
    return Outcome(server.code);
  }
  return RunDataLoop(call, Side::kServer, [&](ConversationRecord& record, DataPosition position) {
    const ValueBlock& poked = record.Server().items[position.item - 1].poked;
    DeliverValue(call.Items()[position.entry], CallBuffer(call, position.entry), poked.bytes.get(),
                 poked.length);
  });
}

Outcome ReadExecuted(const Call& call) {
  const Found<ConversationRecord*> server = ServerForData(call);
  if (server.value == nullptr) {
    return Outcome(server.code);
  }
  uint8_t* buffer = CallBuffer(call, 0);
  if (call.Items() == nullptr || buffer == nullptr) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  const ValueBlock& executed = server.value->Server().execute;
  DeliverValue(call.Items()[0], buffer, executed.bytes.get(), executed.length);
  return Outcome().WithCount(1);
}

void CloseServer(int index) {
  const RecordRef record(State().serverTable, index);
  if (!record || record->closing) {
    return;
  }
  record->closing = true;
  const uint32_t slot = record->slotNumber;
  for (uint32_t k = 0; k < record->itemCount && k < record->Server().items.size(); ++k) {
    const ServerItem& item = record->Server().items[k];
    dde::FreeItemHandle(kRole, dde::RecordedSlot(slot),
                        {item.itemName, item.itemNameLength, dde::Held(item.hszItem)});
    if (!record || !ReleaseBinding(record, k)) {
      return;
    }
    record->Server().items[k].value.Reset();
    record->Server().items[k].poked.Reset();
  }
  record->Server().execute.Reset();
  FreeNameHandles(kRole, slot, *record);
  if (!record) {
    return;
  }
  const bool givenBack = dde::UnregisterAndRelease(dde::RecordedSlot(slot));
  if (!record) {
    return;
  }
  // A slot that function 6 gave back may already serve another server, one
  // that a partner's disconnect, run inside the release, opened: releasing
  // the number again would end that server's instance.
  if (!givenBack) dde::Uninitialize(kRole, dde::RecordedSlot(slot));
  record.Free();
}

}  // namespace ruzid::bridge

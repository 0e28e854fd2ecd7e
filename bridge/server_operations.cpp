// The server side: "srvr", "updt", "prqs", "xrqs" and closing a server
// conversation. DDESUB is called through the call layer; a record held
// across a call that may re-enter the bridge is asked again through its
// RecordRef.
#include "bridge/server_operations.h"

#include <cstring>
#include <optional>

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
  const dde::SlotNumber slot = record->slotNumber;
  const Live<dde::ItemHandle> made = AfterCall(record, [&] {
    return dde::MakeItemHandle(kRole, slot, {item.itemName, item.itemNameLength});
  });
  const ItemOutcome handleMade = ItemStepDone(made, made.value.ddesubCode);
  if (handleMade.next == ItemStep::kStop) {
    return handleMade;
  }
  {
    ServerItem& fresh = made->Server().items[k - 1];
    fresh.hszItem = made.value.hszItem;
    fresh.value.Reset();
    fresh.poked.Reset();
    fresh.eventTarget = entry.itemValue;
  }
  const uint32_t target = entry.itemValue;
  const Live<std::optional<uint32_t>> bound =
      BindItemToHost(record, host::RegisterServerItem, host::HostObject{target, made->hostHandle});
  if (!bound) {
    return ItemOutcome(ItemStep::kStop);
  }
  if (!bound.value) {
    bound->Server().items[k - 1].eventTarget = 0;
    return ItemOutcome(ItemStep::kNext, RUZID_HOST_REFUSED_ITEM);
  }
  bound->Server().items[k - 1].eventObject = *bound.value;
  const LiveRecord registered = AfterCall(record, [&] { RegisterUpdate(target); });
  return ItemOutcome(registered ? ItemStep::kNext : ItemStep::kStop);
}

// The System topic's handle, made once with the first server's slot: the
// item name "System" padded with spaces.
void MakeSystemTopic(dde::SlotNumber slot) {
  dde::LongName name;
  name.fill(' ');
  std::memcpy(name.data(), "System", 6);
  const dde::ItemHandle made = dde::MakeItemHandle(kRole, slot, {name, HandleTextLength(name)});
  if (made.ddesubCode == DdeSubCode::DDESUB_RC_OK) {
    State().hszSystemTopic = made.hszItem;
  }
}

// The server record named by the request, a server record; a reference to
// no record, with `why` set to the code that says why, otherwise.
[[gnu::always_inline]] inline RecordRef ServerForData(const Call& call, BridgeCode& why) {
  return RecordForData(call.request.handle, Side::kServer, why);
}

// Withdraws the host binding of item k (0-based) of a closing record; the
// record as its reference names it afterwards (nothing when it was closed
// meanwhile).
LiveRecord ReleaseBinding(const RecordRef& record, uint32_t k) {
  const uint32_t target = record->Server().items[k].eventTarget;
  if (target == 0) {
    return LiveRecord(record);
  }
  const host::HostObject object{target, record->hostHandle};
  const Live<bool> released =
      AfterCall(record, [&] { return host::ReleaseItem(object).status == 0; });
  if (!released || !released.value) {
    return released;
  }
  const LiveRecord withdrawn = AfterCall(record, [&] { WithdrawUpdate(target); });
  if (withdrawn) {
    withdrawn->Server().items[k].eventTarget = 0;
    withdrawn->Server().items[k].eventObject = 0;
  }
  return withdrawn;
}

// The DDE set-up of a new server conversation and its items. Each step that
// may re-enter ends the set-up when the record is gone (the open's end then
// finds it gone).
Outcome RegisterAndBind(const Call& call, const RecordRef& record) {
  const Live<dde::SlotOpened> initialized = InitializeForRecord(kRole, &RUZID0SERVER, record);
  if (!initialized) {
    return {};
  }
  const dde::SlotOpened& opened = initialized.value;
  const DdeSubCode r = opened.ddesubCode;
  if (r != DdeSubCode::DDESUB_RC_OK || opened.hszService == ddesub::kNoString ||
      opened.hszTopic == ddesub::kNoString) {
    // Initialize took a slot only when it succeeded; then its handles and
    // the slot itself are given back.
    return AbandonConversation(record,
                               Outcome(PlusLibraryCode(BridgeCode::RUZID_DDE_INIT_FAILED, r)),
                               r == DdeSubCode::DDESUB_RC_OK ? opened.slot : ddesub::kNoSlot);
  }
  TakeSlot(*initialized, opened);

  const Live<DdeSubCode> registered =
      AfterCall(record, [&] { return dde::RegisterService(opened.slot); });
  if (!registered) {
    return {};
  }
  if (registered.value != DdeSubCode::DDESUB_RC_OK) {
    return AbandonConversation(
        record,
        Outcome(PlusLibraryCode(BridgeCode::RUZID_SERVICE_REGISTRATION_FAILED, registered.value)),
        opened.slot);
  }

  if (State().hszSystemTopic == ddesub::kNoString &&
      !AfterCall(record, [&] { MakeSystemTopic(opened.slot); })) {
    return {};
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
  BridgeCode why{};
  const RecordRef server = ServerForData(call, why);
  if (!server) {
    return Outcome(why);
  }
  if (call.request.count != 0 && call.itemTable == nullptr) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  return RunDataLoop(call, server, [&](ConversationRecord& record, DataPosition position) {
    ServerItem& target = record.Server().items[position.item - 1];
    StoreValue(target, CallBuffer(call, position.entry), call.Items()[position.entry].itemValue);
    dde::PostAdvise(dde::ItemOf(record, target), record.hszTopic);
  });
}

Outcome ReadPoked(const Call& call) {
  BridgeCode why{};
  const RecordRef server = ServerForData(call, why);
  if (!server) {
    return Outcome(why);
  }
  return RunDataLoop(call, server, [&](ConversationRecord& record, DataPosition position) {
    const ValueBlock& poked = record.Server().items[position.item - 1].poked;
    DeliverValue(call.Items()[position.entry], CallBuffer(call, position.entry), poked.bytes.get(),
                 poked.length);
  });
}

Outcome ReadExecuted(const Call& call) {
  BridgeCode why{};
  const RecordRef server = ServerForData(call, why);
  if (!server) {
    return Outcome(why);
  }
  uint8_t* buffer = CallBuffer(call, 0);
  if (call.Items() == nullptr || buffer == nullptr) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  const ValueBlock& executed = (server)->Server().execute;
  DeliverValue(call.Items()[0], buffer, executed.bytes.get(), executed.length);
  return Outcome().WithCount(1);
}

void CloseServer(int index) {
  const RecordRef record(State().serverTable, index);
  if (!record || record->closing) {
    return;
  }
  record->closing = true;
  const dde::SlotNumber slot = record->slotNumber;
  for (uint32_t k = 0; k < record->itemCount && k < record->Server().items.size(); ++k) {
    const ServerItem& item = record->Server().items[k];
    const LiveRecord freed = AfterCall(record, [&] {
      dde::FreeItemHandle(kRole, slot,
                          {item.itemName, item.itemNameLength, dde::HeldHandle{item.hszItem}});
    });
    if (!freed) {
      return;
    }
    const LiveRecord released = ReleaseBinding(record, k);
    if (!released) {
      return;
    }
    released->Server().items[k].value.Reset();
    released->Server().items[k].poked.Reset();
  }
  record->Server().execute.Reset();
  if (!FreeNameHandles(kRole, slot, record)) {
    return;
  }
  const Live<bool> givenBack = AfterCall(record, [&] { return dde::UnregisterAndRelease(slot); });
  if (!givenBack) {
    return;
  }
  // A slot that function 6 gave back may already serve another server, one
  // that a partner's disconnect, run inside the release, opened: releasing
  // the number again would end that server's instance.
  if (!givenBack.value) dde::Uninitialize(kRole, slot);
  record.Free();
}

}  // namespace ruzid::bridge

// The client side: "clnt", "recv", "rqst", "poke"/"xqt " and closing a
// client conversation. DDESUB is called through the call layer; a record
// held across a call that may re-enter the bridge is asked again through its
// RecordRef.
#include "bridge/client_operations.h"

#include <optional>

#include "bridge/conversation_open.h"
#include "bridge/conversation_table.h"
#include "bridge/ddesub_calls.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/text_sends.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

constexpr Side kRole = Side::kClient;

// Registers item k of the new client conversation from its item table entry:
// its handle, its advise link (when the link mode starts them) and its binding to the host
// object; returns what RegisterItems expects.
ItemOutcome RegisterClientItem(const RecordRef& record, uint32_t k, const ItemEntry& entry) {
  ClientItem& item = record->Client().items[k - 1];
  item.value.Reset();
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
  made->Client().items[k - 1].hszItem = made.value.hszItem;
  LiveRecord live = made;
  if (live->Client().linkMode.StartsAdviseLinks()) {
    const ClientItem& named = live->Client().items[k - 1];
    const Live<DdeSubCode> linked = AfterCall(record, [&] {
      return dde::StartAdvise(
          slot, {named.itemName, named.itemNameLength, dde::HeldHandle{named.hszItem}});
    });
    const ItemOutcome linkedStep = ItemStepDone(linked, linked.value);
    if (linkedStep.next == ItemStep::kStop) {
      return linkedStep;
    }
    live = linked;
  }

  const uint32_t target = entry.itemValue;
  live->Client().items[k - 1].eventTarget = target;
  const Live<std::optional<uint32_t>> bound =
      BindItemToHost(record, host::RegisterClientItem, host::HostObject{target, live->hostHandle});
  if (!bound) {
    return ItemOutcome(ItemStep::kStop);
  }
  bound->Client().items[k - 1].eventObject = bound.value.value_or(0);
  if (!bound.value) {
    return ItemOutcome(ItemStep::kNext, RUZID_HOST_REFUSED_ITEM);
  }
  return {};
}

// The client record named by the request, a client record; a reference to
// no record, with `why` set to the code that says why, otherwise.
[[gnu::always_inline]] inline RecordRef ClientForData(const Call& call, BridgeCode& why) {
  return RecordForData(call.request.handle, Side::kClient, why);
}

// Inlined: the loop's step and the send without items are its two callers.
[[gnu::always_inline]] inline void Send(const ConversationRecord& record, const ItemEntry& entry,
                                        const uint8_t* buffer, dde::StringHandle hszItem,
                                        Sending sending) {
  if (sending == Sending::kExecute) {
    dde::Execute(dde::ConversationOf(record), entry, buffer);
  } else {
    dde::Poke(dde::ConversationOf(record), hszItem, entry, buffer);
  }
}

// The DDE set-up of a new client conversation and its items. Each step that
// may re-enter ends the set-up when the record is gone (the open's end then
// finds it gone).
Outcome ConnectAndRegister(const Call& call, const RecordRef& record) {
  const Live<dde::SlotOpened> initialized = InitializeForRecord(kRole, &RUZID0CLIENT, record);
  if (!initialized) {
    return {};
  }
  const dde::SlotOpened& opened = initialized.value;
  const DdeSubCode r = opened.ddesubCode;
  if (r != DdeSubCode::DDESUB_RC_OK || opened.hszService == ddesub::kNoString ||
      opened.hszTopic == ddesub::kNoString || opened.hConvList == ddesub::kNoConversationList) {
    // A failed Initialize made no handles and took no slot, so nothing is
    // freed; when it succeeded, its handles and its slot are given back.
    return AbandonConversation(record,
                               Outcome(PlusLibraryCode(BridgeCode::RUZID_DDE_INIT_FAILED, r)),
                               r == DdeSubCode::DDESUB_RC_OK ? opened.slot : ddesub::kNoSlot);
  }
  TakeSlot(*initialized, opened);

  const Live<dde::ConversationHandle> first = AfterCall(record, [&] {
    return dde::QueryNextServer({opened.slot, {}});
  });
  if (!first) {
    return {};
  }
  first->Client().hConv = first.value;

  return RegisterItems(call, record, [&](uint32_t k, const ItemEntry& entry) {
    return RegisterClientItem(record, k, entry);
  });
}

}  // namespace

Opened OpenClient(const Call& call) {
  if (call.request.count != 0 && call.itemTable == nullptr) {
    return Opened(Outcome(RUZID_MISSING_PARAMETER));
  }
  const std::optional<NewConversation> made = TakeNewConversation(Side::kClient, call.request);
  if (!made) {
    return Opened(Outcome(RUZID_NO_FREE_CLIENT).WithHandle(0));
  }
  const RecordRef& record = made->record;
  FillRecordHeader(*record, call);
  Outcome outcome = ConnectAndRegister(call, record);
  if (!outcome.handle) outcome.handle = made->handle;
  return Opened(FinishOpen(outcome, record), record);
}

Outcome ReceiveAdvised(const Call& call) {
  BridgeCode why{};
  const RecordRef client = ClientForData(call, why);
  if (!client) {
    return Outcome(why);
  }
  return RunDataLoop(call, client, [&](ConversationRecord& record, DataPosition position) {
    const ValueBlock& value = record.Client().items[position.item - 1].value;
    DeliverValue(call.Items()[position.entry], CallBuffer(call, position.entry), value.bytes.get(),
                 value.length);
  });
}

Outcome RequestValues(const Call& call) {
  BridgeCode why{};
  const RecordRef client = ClientForData(call, why);
  if (!client) {
    return Outcome(why);
  }
  return RunDataLoop(call, client, [&](ConversationRecord& record, DataPosition position) {
    const ClientPart& part = record.Client();
    const dde::RequestReply reply =
        dde::Request(dde::ConversationOf(record), part.items[position.item - 1].hszItem);
    ItemEntry& target = call.Items()[position.entry];
    if (!reply.answered) {
      target.itemValue = 0;
      return;
    }
    DeliverValue(target, CallBuffer(call, position.entry), reply.data, reply.length);
  });
}

Outcome SendValues(const Call& call, Sending sending) {
  BridgeCode why{};
  const RecordRef client = ClientForData(call, why);
  ConversationRecord* const named = client.Get();
  if (named == nullptr) {
    return Outcome(why);
  }
  const ConversationRecord& record = *named;
  if (record.itemCount == 0) {
    const uint8_t* buffer = CallBuffer(call, 0);
    if (call.Items() == nullptr || buffer == nullptr) {
      return Outcome(RUZID_MISSING_PARAMETER);
    }
    Send(record, call.Items()[0], buffer, ddesub::kNoString, sending);
    return {};
  }
  return RunDataLoop(call, client, named, [&](ConversationRecord& at, DataPosition position) {
    Send(at, call.Items()[position.entry], CallBuffer(call, position.entry),
         at.Client().items[position.item - 1].hszItem, sending);
  });
}

void CloseClient(int index) {
  const RecordRef record(State().clientTable, index);
  if (!record || record->closing) {
    return;
  }
  record->closing = true;
  const dde::SlotNumber slot = record->slotNumber;
  for (uint32_t k = 0; k < record->itemCount && k < record->Client().items.size(); ++k) {
    const ClientItem& item = record->Client().items[k];
    const LiveRecord freed = AfterCall(record, [&] {
      dde::FreeItemHandle(kRole, slot,
                          {item.itemName, item.itemNameLength, dde::HeldHandle{item.hszItem}});
    });
    if (!freed) {
      return;
    }
    freed->Client().items[k].value.Reset();
  }
  if (!FreeNameHandles(kRole, slot, record)) {
    return;
  }
  if (!AfterCall(record, [&] { dde::DisconnectSlot(slot); })) {
    return;
  }
  dde::Uninitialize(kRole, slot);
  record.Free();
}

}  // namespace ruzid::bridge

// Service registration, advise notification, data handles and the string
// handles of the block's names.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ddesub/advise_posts.h"
#include "ddesub/area_fill.h"
#include "ddesub/data_area.h"
#include "ddesub/functions.h"
#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/shared_steps.h"
#include "ddesub/slot_check.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {
namespace {

// The name field that a function of `code` reads for the request's role,
// and where the handle goes; name is null when the role is neither client
// nor server. The
// block is packed, so its handle fields are written by name, never through
// a pointer.
struct NameField {
  const char (*name)[DDESUB_NAME_SIZE] = nullptr;
  void (*store)(DdeSubRequest&, StringHandle) = nullptr;
};

NameField SelectName(DdeSubRequest& request, uint16_t code) {
  const uint8_t role = request.role;
  const bool client = role == DDESUB_ROLE_CLIENT;
  if (!client && role != DDESUB_ROLE_SERVER) return {};
  switch (code) {
    case DDESUB_FREE_SERVICE_HANDLE:
      if (client) {
        return {&request.clientService,
                [](DdeSubRequest& r, StringHandle h) { r.hszClientService = Field(h); }};
      }
      return {&request.serverService,
              [](DdeSubRequest& r, StringHandle h) { r.hszServerService = Field(h); }};
    case DDESUB_FREE_TOPIC_HANDLE:
      if (client) {
        return {&request.clientTopic,
                [](DdeSubRequest& r, StringHandle h) { r.hszClientTopic = Field(h); }};
      }
      return {&request.serverTopic,
              [](DdeSubRequest& r, StringHandle h) { r.hszServerTopic = Field(h); }};
    default:  // the item: CreateItemHandle, FreeItemHandle
      if (client) {
        return {&request.clientItem,
                [](DdeSubRequest& r, StringHandle h) { r.hszClientItem = Field(h); }};
      }
      return {&request.serverItem,
              [](DdeSubRequest& r, StringHandle h) { r.hszServerItem = Field(h); }};
  }
}

// The length of the text of `data` (the bytes before its first zero byte,
// or all of them), of which `area` holds the first `copied` bytes. Only a
// text that fills the area is looked at further.
uint32_t TextLengthOf(HDDEDATA data, const uint8_t* area, DWORD copied) {
  const void* zero = std::memchr(area, 0, copied);
  if (zero != nullptr) return static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - area);
  if (copied < DDESUB_DATA_SIZE) return copied;  // the whole of the data
  DWORD size = 0;
  const LPBYTE whole = DdeAccessData(data, &size);
  if (whole == nullptr || size <= copied) {
    if (whole != nullptr) DdeUnaccessData(data);
    return copied;
  }
  const void* end = std::memchr(whole + copied, 0, size - copied);
  const uint32_t length =
      end == nullptr ? size : static_cast<uint32_t>(static_cast<const uint8_t*>(end) - whole);
  DdeUnaccessData(data);
  return length;
}

// The slot in use that a function of `code` names and the name field it
// reads for the request's role, or why there is none; the slot number in
// range becomes current.
struct SelectedName {
  SlotIndex index{};
  NameField field;
};
Found<SelectedName> CheckNamedSlot(DdeSubRequest& request, uint16_t code) {
  const Found<SlotIndex> number = CheckSlotNumber(request.slotNumber);
  if (!number) return Found<SelectedName>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  MakeCurrent(*number);
  if (!CheckSlotInUse(*number)) return Found<SelectedName>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  const NameField field = SelectName(request, code);
  if (field.name == nullptr) return Found<SelectedName>::None(DdeSubCode::DDESUB_RC_BAD_ROLE);
  return Found<SelectedName>::Of({*number, field});
}

}  // namespace

Outcome RegisterService(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  MakeCurrent(*index);
  InstanceSlot& slot = State().Slot(*index);
  HDDEDATA result =
      DdeNameService(ToDdeml(slot.idInst), ToDdeml(slot.hszService), nullptr, DNS_REGISTER);
  slot.lastResult = ToField(result);
  if (result != nullptr) return Outcome::Done();
  return Outcome::Failed(DdeSubCode::DDESUB_RC_REGISTER_FAILED, LastError(slot.idInst));
}

Outcome CreateItemHandle(DdeSubRequest& request) {
  const Found<SelectedName> selected = CheckNamedSlot(request, DDESUB_CREATE_ITEM_HANDLE);
  if (!selected) return selected.Failure();
  const auto& [index, field] = *selected;
  field.store(request, MakeStringHandle(State().Slot(index).idInst, *field.name));
  return Outcome::Done();
}

Outcome FreeNameHandle(DdeSubRequest& request) {
  const Found<SelectedName> selected = CheckNamedSlot(request, request.functionCode);
  if (!selected) return selected.Failure();
  const auto& [index, field] = *selected;
  const InstanceId idInst = State().Slot(index).idInst;
  if (const StringHandle held = KnownNameHandle(*field.name); held != kNoString) {
    // The owner of the block names the handle it holds: its use goes back.
    DdeFreeStringHandle(ToDdeml(idInst), ToDdeml(held));
  } else {
    // The handle of the name as the block holds it now: one use just added,
    // one use that the handle field stood for.
    HSZ handle = ToDdeml(MakeStringHandle(idInst, *field.name));
    DdeFreeStringHandle(ToDdeml(idInst), handle);
    DdeFreeStringHandle(ToDdeml(idInst), handle);
  }
  field.store(request, kNoString);
  return Outcome::Done();
}

Outcome CreateDataHandle(DdeSubRequest& request, AreaFill* known) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  // The text and its terminating zero byte; a full area loses its last byte.
  uint32_t length = ReadableLength(request);
  if (length != DDESUB_DATA_SIZE) ++length;
  ddesub_set_data_length(&request, length);
  FillArea(request, known, length - 1, 0);
  request.hData = Field(FromDdeml(
      DdeCreateDataHandle(ToDdeml(State().Slot(*index).idInst), request.data, length, 0,
                          ToDdeml(Kept<StringHandle>(request.hszServerItem)), CF_TEXT, 0)));
  return Outcome::Done();
}

Outcome PostAdvise(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  MakeCurrent(*index);
  PostAdviseToLinks(ToDdeml(State().Slot(*index).idInst),
                    ToDdeml(Kept<StringHandle>(request.hszServerTopic)),
                    ToDdeml(Kept<StringHandle>(request.hszServerItem)));
  return Outcome::Done();
}

Outcome CreatePairList(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  // The block holds 4-byte handle values; an HSZPAIR holds two handles of
  // the build's own width.
  constexpr uint32_t kPairSize = 2 * sizeof(uint32_t);
  const uint32_t length = ReadableLength(request);
  std::vector<HSZPAIR> pairs;
  for (uint32_t at = 0; at + kPairSize <= length; at += kPairSize) {
    uint32_t service = 0;
    uint32_t topic = 0;
    std::memcpy(&service, request.data + at, sizeof service);
    std::memcpy(&topic, request.data + at + sizeof service, sizeof topic);
    if (service == 0 && topic == 0) break;
    pairs.push_back({ToDdeml(Kept<StringHandle>(service)), ToDdeml(Kept<StringHandle>(topic))});
  }
  pairs.push_back({nullptr, nullptr});
  request.hData = ToField(DdeCreateDataHandle(
      ToDdeml(State().Slot(*index).idInst), reinterpret_cast<LPBYTE>(pairs.data()),
      static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0, nullptr, 0, 0));
  return Outcome::Done();
}

Outcome GetData(DdeSubRequest& request, BlockKnowledge* known) {
  FillArea(request, known != nullptr ? &known->area : nullptr, 0, 0);
  const HDDEDATA data = ToDdeml(Kept<DataHandle>(request.hData));
  const DWORD copied =
      std::min<DWORD>(DdeGetData(data, request.data, DDESUB_DATA_SIZE, 0), DDESUB_DATA_SIZE);
  if (known == nullptr) return Outcome::Done();
  known->area.Wrote(copied);
  known->receivedTextLength = TextLengthOf(data, request.data, copied);
  return Outcome::Done();
}

}  // namespace ruzid::ddesub

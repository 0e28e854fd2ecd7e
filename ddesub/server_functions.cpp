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
  void (*store)(DdeSubRequest&, uint32_t) = nullptr;
};

NameField SelectName(DdeSubRequest& request, uint16_t code) {
  const uint8_t role = request.role;
  const bool client = role == DDESUB_ROLE_CLIENT;
  if (!client && role != DDESUB_ROLE_SERVER) return {};
  switch (code) {
    case DDESUB_FREE_SERVICE_HANDLE:
      if (client) {
        return {&request.clientService,
                [](DdeSubRequest& r, uint32_t h) { r.hszClientService = h; }};
      }
      return {&request.serverService, [](DdeSubRequest& r, uint32_t h) { r.hszServerService = h; }};
    case DDESUB_FREE_TOPIC_HANDLE:
      if (client) {
        return {&request.clientTopic, [](DdeSubRequest& r, uint32_t h) { r.hszClientTopic = h; }};
      }
      return {&request.serverTopic, [](DdeSubRequest& r, uint32_t h) { r.hszServerTopic = h; }};
    default:  // the item: CreateItemHandle, FreeItemHandle
      if (client) {
        return {&request.clientItem, [](DdeSubRequest& r, uint32_t h) { r.hszClientItem = h; }};
      }
      return {&request.serverItem, [](DdeSubRequest& r, uint32_t h) { r.hszServerItem = h; }};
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

}  // namespace

void RegisterService(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  State().currentSlot = index;
  InstanceSlot& slot = State().slots[index];
  HDDEDATA result =
      DdeNameService(slot.idInst, FromField<HSZ>(slot.hszService), nullptr, DNS_REGISTER);
  slot.lastResult = ToField(result);
  if (result == nullptr) {
    request.returnCode = DDESUB_RC_REGISTER_FAILED;
    ReportLastError(request, slot.idInst);
  }
}

void CreateItemHandle(DdeSubRequest& request) {
  const int index = CheckSlotInUse(request);
  if (index < 0) return;
  const NameField field = SelectName(request, DDESUB_CREATE_ITEM_HANDLE);
  if (field.name == nullptr) {
    request.returnCode = DDESUB_RC_BAD_ROLE;
    return;
  }
  field.store(request, MakeStringHandle(State().slots[index].idInst, *field.name));
}

void FreeNameHandle(DdeSubRequest& request) {
  const int index = CheckSlotInUse(request);
  if (index < 0) return;
  const NameField field = SelectName(request, request.functionCode);
  if (field.name == nullptr) {
    request.returnCode = DDESUB_RC_BAD_ROLE;
    return;
  }
  const uint32_t idInst = State().slots[index].idInst;
  if (const uint32_t held = KnownNameHandle(*field.name); held != 0) {
    // The owner of the block names the handle it holds: its use goes back.
    DdeFreeStringHandle(idInst, FromField<HSZ>(held));
  } else {
    // The handle of the name as the block holds it now: one use just added,
    // one use that the handle field stood for.
    HSZ handle = FromField<HSZ>(MakeStringHandle(idInst, *field.name));
    DdeFreeStringHandle(idInst, handle);
    DdeFreeStringHandle(idInst, handle);
  }
  field.store(request, 0);
}

void CreateDataHandle(DdeSubRequest& request, AreaFill* known) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  // The text and its terminating zero byte; a full area loses its last byte.
  uint32_t length = ReadableLength(request);
  if (length != DDESUB_DATA_SIZE) ++length;
  ddesub_set_data_length(&request, length);
  FillArea(request, known, length - 1, 0);
  request.hData = ToField(DdeCreateDataHandle(State().slots[index].idInst, request.data, length, 0,
                                              FromField<HSZ>(request.hszServerItem), CF_TEXT, 0));
}

void PostAdvise(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  State().currentSlot = index;
  PostAdviseToLinks(State().slots[index].idInst, FromField<HSZ>(request.hszServerTopic),
                    FromField<HSZ>(request.hszServerItem));
}

void CreatePairList(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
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
    pairs.push_back({FromField<HSZ>(service), FromField<HSZ>(topic)});
  }
  pairs.push_back({nullptr, nullptr});
  request.hData = ToField(
      DdeCreateDataHandle(State().slots[index].idInst, reinterpret_cast<LPBYTE>(pairs.data()),
                          static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0, nullptr, 0, 0));
}

void GetData(DdeSubRequest& request, BlockKnowledge* known) {
  FillArea(request, known != nullptr ? &known->area : nullptr, 0, 0);
  const HDDEDATA data = FromField<HDDEDATA>(request.hData);
  const DWORD copied =
      std::min<DWORD>(DdeGetData(data, request.data, DDESUB_DATA_SIZE, 0), DDESUB_DATA_SIZE);
  if (known == nullptr) return;
  known->area.Wrote(copied);
  known->receivedTextLength = TextLengthOf(data, request.data, copied);
}

}  // namespace ruzid::ddesub

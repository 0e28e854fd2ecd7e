#include "bridge/host/host_requests.h"

#include <array>
#include <cstring>

#include "bridge/host/host_routines.h"

namespace ruzid::host {

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFFu);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
  }
}

// Calls Tessel2 when the host has it; otherwise leaves the block as it was.
// The caller sets the block's fields only through `fill`, so an absent
// routine really changes nothing.
template <typename Fill>
int32_t Request(HostCallBlock& block, Fill fill, void* arg2, void* arg3, void* arg4) {
  auto* tessel2 = Routines().tessel2;
  if (tessel2 == nullptr) {
    return 0;
  }
  fill(block);
  return tessel2(&block, arg2, arg3, arg4);
}

// The fill of a request about one host object: the request number, the
// object as hostTarget and the conversation's hostHandle.
auto ForObject(uint16_t function, uint32_t target, uint32_t hostHandle) {
  return [=](HostCallBlock& b) {
    b.hostFunction = function;
    b.hostTarget = target;
    b.hostHandle = hostHandle;
  };
}

// The text that accompanies request 21 for a server item.
constexpr char kStatusText[7] = {'s', 't', 'a', 't', 'u', 's', ' '};

// The records of requests 3155 and 3257: zero but for the length.
constexpr size_t kFetchRecordSize3155 = 34;
constexpr size_t kFetchLengthOffset3155 = 16;
constexpr size_t kFetchRecordSize3257 = 36;
constexpr size_t kFetchLengthOffset3257 = 14;

}  // namespace

std::optional<uint8_t> QueryOsType(int32_t* result) {
  if (result != nullptr) {
    *result = 0;
  }
  auto* osInfo = Routines().osInfo;
  if (osInfo == nullptr) {
    return std::nullopt;
  }
  // The block's first two bytes hold its own length, big-endian.
  std::array<uint8_t, 13> block{};
  block[0] = 0;
  block[1] = 13;
  const int32_t r = osInfo(block.data());
  if (result != nullptr) {
    *result = r;
  }
  return block[2];
}

int32_t RegisterEntry(uint8_t code, uint32_t value, RuzidHostEntry entry) {
  auto* registerCd = Routines().registerCd;
  if (registerCd == nullptr) {
    return 0;
  }
  return registerCd(&code, &value, entry);
}

int32_t RegisterClientItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle) {
  return Request(block, ForObject(kRequestRegisterItem, target, hostHandle), nullptr, nullptr,
                 nullptr);
}

int32_t RegisterServerItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle) {
  // The host may keep or write through these; a copy of the text that lives
  // for the call is enough.
  std::array<char, 7> status{};
  std::memcpy(status.data(), kStatusText, status.size());
  return Request(block, ForObject(kRequestRegisterItem, target, hostHandle), status.data(),
                 &block.hostStatus, nullptr);
}

int32_t PostEvent(HostCallBlock& block, uint32_t hostHandle, uint32_t eventObject,
                  uint32_t eventTarget, uint16_t userValue, uint16_t eventType, uint16_t itemNumber,
                  uint32_t hszItem) {
  EventAddress address{};
  address.eventObject = eventObject;
  address.eventTarget = eventTarget;
  address.zero = 0;
  EventRecord record{};
  record.userValue = userValue;
  record.eventType = eventType;
  record.itemNumber = itemNumber;
  record.hszItem = hszItem;
  return Request(
      block,
      [&](HostCallBlock& b) {
        b.hostFunction = kRequestPostEvent;
        b.hostTarget = 0;
        b.hostObject = eventObject;
        b.hostHandle = hostHandle;
      },
      &address, &record, nullptr);
}

int32_t ReleaseItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle) {
  std::array<uint8_t, 2> zero{};
  return Request(block, ForObject(kRequestReleaseItem, target, hostHandle), zero.data(), nullptr,
                 nullptr);
}

int32_t FetchText(HostCallBlock& block, uint16_t request, uint32_t target, uint32_t hostHandle,
                  uint16_t length, uint8_t* value) {
  const bool alt = request == kRequestFetchTextAlt;
  std::array<uint8_t, kFetchRecordSize3257> record{};  // big enough for both
  PutLe16(record.data() + (alt ? kFetchLengthOffset3257 : kFetchLengthOffset3155), length);
  static_assert(kFetchRecordSize3155 <= kFetchRecordSize3257);
  return Request(block,
                 ForObject(alt ? kRequestFetchTextAlt : kRequestFetchText, target, hostHandle),
                 record.data(), value, nullptr);
}

int32_t ShowTrace(HostCallBlock& block, uint32_t savedHostHandle, const char (&title)[20],
                  const char (&text)[64]) {
  // 6, the title's length and the text's length; the last two bytes are
  // left zero.
  std::array<uint8_t, 10> parameters{};
  PutLe32(parameters.data(), 6);
  PutLe16(parameters.data() + 4, sizeof title);
  PutLe16(parameters.data() + 6, sizeof text);
  // The host takes the arguments as writable; it is handed copies so that
  // the caller's constant title and text stay untouched whatever it does.
  std::array<char, 20> titleCopy{};
  std::array<char, 64> textCopy{};
  std::memcpy(titleCopy.data(), title, sizeof title);
  std::memcpy(textCopy.data(), text, sizeof text);
  return Request(
      block,
      [&](HostCallBlock& b) {
        b.hostFunction = kRequestShowTrace;
        b.hostObject = 0;
        b.hostHandle = savedHostHandle;
      },
      parameters.data(), titleCopy.data(), textCopy.data());
}

}  // namespace ruzid::host

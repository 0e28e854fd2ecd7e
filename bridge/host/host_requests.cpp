#include "bridge/host/host_requests.h"

#include <array>
#include <cstring>
#include <new>

#include "bridge/host/host_routines.h"
#include "bridge/host/last_result.h"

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

// Each depth's block stays where it is when a deeper one is added, so a
// host still answering in it is not disturbed. At namespace scope, as the
// module state is: every entry reads it as it starts and ends, and a
// function's static would cost a guarded call each time.
CallBlockStack g_callBlocks;

HostCallBlock& Block() {
  return g_callBlocks.Current();
}

HostAnswer AnswerIn(const HostCallBlock& block) {
  return HostAnswer{block.hostStatus, block.hostObject};
}

// Calls Tessel2 when the host has it; otherwise leaves the block as it was.
// The caller sets the block's fields only through `fill`, so an absent
// routine really changes nothing. The answer is read from the block this
// request used, which deeper entries run by the host never touch.
template <typename Fill>
HostAnswer Request(Fill fill, void* arg2, void* arg3, void* arg4) {
  HostCallBlock& block = Block();
  auto* tessel2 = Routines().tessel2;
  if (tessel2 == nullptr) {
    RecordResult(0);
    return AnswerIn(block);
  }
  fill(block);
  RecordResult(tessel2(&block, arg2, arg3, arg4));
  return AnswerIn(block);
}

// The fill of a request about one host object: the request number, the
// object as hostTarget and the conversation's hostHandle.
auto ForObject(uint16_t function, HostObject object) {
  return [=](HostCallBlock& b) {
    b.hostFunction = function;
    b.hostTarget = object.target;
    b.hostHandle = object.hostHandle;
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

std::optional<uint8_t> QueryOsType() {
  auto* osInfo = Routines().osInfo;
  if (osInfo == nullptr) {
    RecordResult(0);
    return std::nullopt;
  }
  // The block's first two bytes hold its own length, big-endian.
  std::array<uint8_t, 13> block{};
  block[0] = 0;
  block[1] = 13;
  RecordResult(osInfo(block.data()));
  return block[2];
}

void RegisterEntry(uint8_t code, uint32_t value, RuzidHostEntry entry) {
  auto* registerCd = Routines().registerCd;
  if (registerCd == nullptr) {
    RecordResult(0);
    return;
  }
  RecordResult(registerCd(&code, &value, entry));
}

HostAnswer RegisterClientItem(HostObject object) {
  return Request(ForObject(kRequestRegisterItem, object), nullptr, nullptr, nullptr);
}

HostAnswer RegisterServerItem(HostObject object) {
  // The host may keep or write through these; a copy of the text that lives
  // for the call is enough.
  std::array<char, 7> status{};
  std::memcpy(status.data(), kStatusText, status.size());
  return Request(ForObject(kRequestRegisterItem, object), status.data(), &Block().hostStatus,
                 nullptr);
}

HostAnswer PostEvent(const FormEvent& event) {
  EventAddress address{};
  address.eventObject = event.eventObject;
  address.eventTarget = event.eventTarget;
  address.zero = 0;
  EventRecord record{};
  record.userValue = event.userValue;
  record.eventType = event.eventType;
  record.itemNumber = event.itemNumber;
  record.hszItem = event.hszItem;
  return Request(
      [&](HostCallBlock& b) {
        b.hostFunction = kRequestPostEvent;
        b.hostTarget = 0;
        b.hostObject = event.eventObject;
        b.hostHandle = event.hostHandle;
      },
      &address, &record, nullptr);
}

HostAnswer ReleaseItem(HostObject object) {
  std::array<uint8_t, 2> zero{};
  return Request(ForObject(kRequestReleaseItem, object), zero.data(), nullptr, nullptr);
}

HostAnswer FetchText(TextFetch which, HostObject object, uint16_t length, uint8_t* value) {
  const bool alt = which == TextFetch::kFetchTextAlt;
  std::array<uint8_t, kFetchRecordSize3257> record{};  // big enough for both
  PutLe16(record.data() + (alt ? kFetchLengthOffset3257 : kFetchLengthOffset3155), length);
  static_assert(kFetchRecordSize3155 <= kFetchRecordSize3257);
  return Request(ForObject(static_cast<uint16_t>(which), object), record.data(), value, nullptr);
}

HostAnswer ShowTrace(uint32_t savedHostHandle, const char (&title)[20], const char (&text)[64]) {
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
      [&](HostCallBlock& b) {
        b.hostFunction = kRequestShowTrace;
        b.hostObject = 0;
        b.hostHandle = savedHostHandle;
      },
      parameters.data(), titleCopy.data(), textCopy.data());
}

CallBlockStack& CallBlocks() {
  return g_callBlocks;
}

HostAnswer LastAnswer() {
  return AnswerIn(Block());
}

HostCallBlock& CallBlockForTesting() {
  return Block();
}

void ResetCallBlocksForTesting() {
  CallBlocks().ResetForTesting();
}

}  // namespace ruzid::host

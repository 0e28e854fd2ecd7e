// ruzidwatch.dll: the two global hooks formhost watch installs. Windows
// loads the DLL into every GUI program of the desktop; there each hook
// copies the DDE messages its windows receive into the watch's ring and
// passes every message on untouched.
//
// This runs inside programs that know nothing of it, so it must never harm
// them: it allocates nothing, waits for nothing, throws nothing, copies
// only within fixed bounds and calls only GlobalGetAtomNameA,
// GlobalLock/GlobalUnlock/GlobalSize, GetCurrentProcessId/ThreadId,
// GetTickCount and interlocked operations. The ring is mapped once, when
// the DLL is loaded, and the mapping stays until the program exits.
#include <windows.h>

#include "tools/formhost/watch/hook/watch_record.h"

namespace {

using ruzid::formhost::watch::Arrival;
using ruzid::formhost::watch::DdeMessage;
using ruzid::formhost::watch::FreeFor;
using ruzid::formhost::watch::HeldFor;
using ruzid::formhost::watch::RingHeader;
using ruzid::formhost::watch::RingSlot;
using ruzid::formhost::watch::WatchRecord;
using ruzid::formhost::watch::WritingFor;
namespace limits = ruzid::formhost::watch;

// One per module: the view of the watch's ring, or null.
struct ModuleState {
  HANDLE mapping = nullptr;
  RingHeader* ring = nullptr;
};
ModuleState g_module;

// A writer that keeps losing the race for a ticket gives up and counts the
// message as lost rather than spin inside someone else's program.
constexpr int kTicketTries = 64;

volatile LONG* AsLong(volatile uint32_t* value) {
  return reinterpret_cast<volatile LONG*>(value);
}

RingSlot* SlotOf(RingHeader* ring, uint32_t ticket) {
  auto* slots = reinterpret_cast<RingSlot*>(ring + 1);
  return &slots[ticket % ring->capacity];
}

// A ticket whose slot this writer now holds, or false (the message is
// counted as lost).
bool TakeTicket(RingHeader* ring, uint32_t& ticket) {
  for (int tries = 0; tries < kTicketTries; ++tries) {
    const uint32_t next = ring->next;
    const uint32_t read = ring->read;
    if (next - read >= ring->capacity) {
      break;  // full
    }
    const uint32_t after = next + 1;
    if (static_cast<uint32_t>(InterlockedCompareExchange(
            AsLong(&ring->next), static_cast<LONG>(after), static_cast<LONG>(next))) == next) {
      ticket = next;
      return true;
    }
  }
  InterlockedIncrement(AsLong(&ring->lost));
  return false;
}

void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    to[i] = from[i];
  }
}

void AtomName(uint32_t atom, char (&name)[limits::kAtomNameBytes]) {
  name[0] = '\0';
  if (atom >= 0xC000 && atom <= 0xFFFF) {
    const UINT got = GlobalGetAtomNameA(static_cast<ATOM>(atom), name, limits::kAtomNameBytes);
    name[got < limits::kAtomNameBytes ? got : 0] = '\0';
  }
}

// A packed lParam (PackDDElParam) is a global block of two values; a
// program that packs none passes the two 16-bit halves.
struct LParamHalves {
  uint32_t low = 0;
  uint32_t high = 0;
};

LParamHalves Unpack(LPARAM lParam) {
  const auto handle = reinterpret_cast<HGLOBAL>(lParam);
  if (lParam != 0 && GlobalSize(handle) >= 2 * sizeof(UINT_PTR)) {
    if (const auto* pair = static_cast<const UINT_PTR*>(GlobalLock(handle))) {
      const LParamHalves halves{static_cast<uint32_t>(pair[0]), static_cast<uint32_t>(pair[1])};
      GlobalUnlock(handle);
      return halves;
    }
  }
  return {LOWORD(lParam), HIWORD(lParam)};
}

void UnpackInto(LPARAM lParam, WatchRecord& record) {
  const LParamHalves halves = Unpack(lParam);
  record.low = halves.low;
  record.high = halves.high;
}

// The flags word and format that open a DDEDATA, DDEPOKE or DDEADVISE
// block; with `withValue`, the value behind them, up to kValueBytes.
void CopyBlock(uint32_t block, bool withValue, WatchRecord& record) {
  const auto handle = reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(block));
  const SIZE_T size = block == 0 ? 0 : GlobalSize(handle);
  if (size < 4) {
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(handle));
  if (bytes == nullptr) {
    return;
  }
  record.flags = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  record.format = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
  if (withValue) {
    record.valueLength = static_cast<uint32_t>(size - 4);
    record.copied =
        record.valueLength < limits::kValueBytes ? record.valueLength : limits::kValueBytes;
    CopyBytes(record.value, bytes + 4, record.copied);
  }
  GlobalUnlock(handle);
}

// An execute's command: its text up to the zero byte.
void CopyCommand(uint32_t block, WatchRecord& record) {
  const auto handle = reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(block));
  const SIZE_T size = block == 0 ? 0 : GlobalSize(handle);
  const auto* bytes = size == 0 ? nullptr : static_cast<const uint8_t*>(GlobalLock(handle));
  if (bytes == nullptr) {
    return;
  }
  uint32_t length = 0;
  while (length < size && bytes[length] != 0) {
    ++length;
  }
  record.valueLength = length;
  record.copied = length < limits::kValueBytes ? length : limits::kValueBytes;
  CopyBytes(record.value, bytes, record.copied);
  GlobalUnlock(handle);
}

void Fill(WatchRecord& record, const MSG& message, Arrival arrival) {
  record.message = message.message;
  record.arrival = static_cast<uint32_t>(arrival);
  record.tick = GetTickCount();
  record.process = GetCurrentProcessId();
  record.thread = GetCurrentThreadId();
  record.receiver = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(message.hwnd));
  record.sender = static_cast<uint32_t>(message.wParam);
  record.low = LOWORD(message.lParam);
  record.high = HIWORD(message.lParam);
  record.flags = 0;
  record.format = 0;
  record.valueLength = 0;
  record.copied = 0;
  record.name1[0] = '\0';
  record.name2[0] = '\0';
  switch (static_cast<DdeMessage>(message.message)) {
    case DdeMessage::kInitiate:
      AtomName(record.low, record.name1);
      AtomName(record.high, record.name2);
      break;
    case DdeMessage::kAck:
      if (arrival == Arrival::kSent) {  // the answer to an initiate
        AtomName(record.low, record.name1);
        AtomName(record.high, record.name2);
        break;
      }
      UnpackInto(message.lParam, record);
      record.flags = static_cast<uint16_t>(record.low);
      AtomName(record.high, record.name1);
      break;
    case DdeMessage::kData:
    case DdeMessage::kPoke:
    case DdeMessage::kAdvise:
      UnpackInto(message.lParam, record);
      AtomName(record.high, record.name1);
      CopyBlock(record.low, message.message != static_cast<UINT>(DdeMessage::kAdvise), record);
      break;
    case DdeMessage::kRequest:
    case DdeMessage::kUnadvise:
      record.format = static_cast<uint16_t>(record.low);
      AtomName(record.high, record.name1);
      break;
    case DdeMessage::kExecute:
      record.low = static_cast<uint32_t>(message.lParam);
      record.high = 0;
      CopyCommand(record.low, record);
      break;
    case DdeMessage::kTerminate:
      break;
  }
}

void Take(const MSG& message, Arrival arrival) {
  RingHeader* ring = g_module.ring;
  if (ring == nullptr || ring->active == 0 || ring->watchProcess == GetCurrentProcessId()) {
    return;
  }
  uint32_t ticket = 0;
  if (!TakeTicket(ring, ticket)) {
    return;
  }
  RingSlot* slot = SlotOf(ring, ticket);
  if (static_cast<uint32_t>(
          InterlockedCompareExchange(AsLong(&slot->state), static_cast<LONG>(WritingFor(ticket)),
                                     static_cast<LONG>(FreeFor(ticket)))) != FreeFor(ticket)) {
    return;  // the reader counts the ticket as lost when it gives up on it
  }
  Fill(slot->record, message, arrival);
  InterlockedExchange(AsLong(&slot->state), static_cast<LONG>(HeldFor(ticket)));
}

bool IsDde(UINT message) {
  return message >= limits::kFirstDdeMessage && message <= limits::kLastDdeMessage;
}

void MapRing() {
  g_module.mapping = OpenFileMappingA(FILE_MAP_WRITE | FILE_MAP_READ, FALSE, limits::kRingName);
  if (g_module.mapping == nullptr) {
    return;
  }
  auto* ring = static_cast<RingHeader*>(
      MapViewOfFile(g_module.mapping, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 0));
  if (ring != nullptr &&
      (ring->magic != limits::kRingMagic || ring->recordBytes != sizeof(WatchRecord) ||
       ring->capacity < 2 || ring->capacity > limits::kMostSlots)) {
    UnmapViewOfFile(ring);
    ring = nullptr;
  }
  g_module.ring = ring;
}

void UnmapRing() {
  if (g_module.ring != nullptr) {
    UnmapViewOfFile(g_module.ring);
  }
  if (g_module.mapping != nullptr) {
    CloseHandle(g_module.mapping);
  }
  g_module = ModuleState{};
}

}  // namespace

extern "C" {

// WH_CALLWNDPROC: a message sent to a window of this thread, before its
// window procedure runs.
LRESULT CALLBACK WatchSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent != nullptr && IsDde(sent->message)) {
      const MSG message{sent->hwnd, sent->message, sent->wParam, sent->lParam, 0, {0, 0}};
      Take(message, Arrival::kSent);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// WH_GETMESSAGE: a message GetMessage or PeekMessage returns. Only one
// taken from the queue (PM_REMOVE) counts, so a peek is not a second copy.
LRESULT CALLBACK WatchTakenMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam & PM_REMOVE) != 0) {
    const auto* taken = reinterpret_cast<const MSG*>(lParam);
    if (taken != nullptr && IsDde(taken->message)) {
      Take(*taken, Arrival::kPosted);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    MapRing();
  } else if (reason == DLL_PROCESS_DETACH) {
    UnmapRing();
  }
  return TRUE;
}

}  // extern "C"

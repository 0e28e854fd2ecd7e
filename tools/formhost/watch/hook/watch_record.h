// What the hook DLL (ruzidwatch.dll, inside every watched program) writes
// and formhost watch reads: one record per DDE message a window received,
// in a ring of slots in a named file mapping that the watch makes.
//
// Shared by both sides, so it holds only fixed-width numbers and bytes: the
// DLL is 32-bit, the decoder's unit tests run natively. Window and handle
// values are the 32-bit values of the 32-bit desktop.
//
// A slot's `state` tells who may touch it: free for ticket t (4t), being
// written for t (4t + 1), holding t's record (4t + 2). A writer takes the
// next ticket only while fewer than `capacity` records wait to be read, so
// a record is never overwritten; when the ring is full the message is
// counted in `lost` instead. The reader copies a held record out, frees the
// slot for ticket t + capacity, then moves `read` on.
#ifndef RUZID_FORMHOST_WATCH_HOOK_WATCH_RECORD_H_
#define RUZID_FORMHOST_WATCH_HOOK_WATCH_RECORD_H_

#include <cstddef>
#include <cstdint>

namespace ruzid::formhost::watch {

// The name of the mapping and of the mutex a running watch holds.
constexpr char kRingName[] = "ruzid-watch-ring";
constexpr char kRunningName[] = "ruzid-watch-running";

constexpr uint32_t kRingMagic = 0x48435457;  // "WTCH"
// A global atom's name is at most 255 bytes; one more for its zero.
constexpr uint32_t kAtomNameBytes = 256;
// The most a form sends or takes (16384 bytes of text and a zero byte), so
// that whatever passes between a form and its partners is seen whole.
constexpr uint32_t kValueBytes = 16385;
// The mapping always has room for this many slots; a watch may use fewer.
constexpr uint32_t kMostSlots = 256;

// The DDE message numbers (WM_DDE_FIRST is 0x03E0).
enum class DdeMessage : uint32_t {
  kInitiate = 0x03E0,
  kTerminate = 0x03E1,
  kAdvise = 0x03E2,
  kUnadvise = 0x03E3,
  kAck = 0x03E4,
  kData = 0x03E5,
  kRequest = 0x03E6,
  kPoke = 0x03E7,
  kExecute = 0x03E8,
};
constexpr uint32_t kFirstDdeMessage = 0x03E0;
constexpr uint32_t kLastDdeMessage = 0x03E8;

// How the receiving window got it: sent (WH_CALLWNDPROC) or taken from its
// queue (WH_GETMESSAGE with PM_REMOVE).
enum class Arrival : uint32_t { kSent = 1, kPosted = 2 };

#pragma pack(push, 1)
struct WatchRecord {
  uint32_t message;   // DdeMessage
  uint32_t arrival;   // Arrival
  uint32_t tick;      // GetTickCount() when the receiving thread got it
  uint32_t process;   // the receiving process
  uint32_t thread;    // the receiving thread
  uint32_t receiver;  // the receiving window
  uint32_t sender;    // wParam: the window that sent it
  // lParam, unpacked: (application atom, topic atom) of an initiate and its
  // acknowledgement; (format, item atom) of a request or unadvise; (status,
  // item atom or command handle) of an acknowledgement; (data or options
  // handle, item atom) of data, poke and advise; (command handle, 0) of an
  // execute.
  uint32_t low;
  uint32_t high;
  // The flags word of the data, poke or advise options, or the status word
  // of an acknowledgement; the format of data, poke, advise, request and
  // unadvise.
  uint16_t flags;
  uint16_t format;
  uint32_t valueLength;        // bytes of the value or command the message carried
  uint32_t copied;             // of those, the first ones in `value`
  char name1[kAtomNameBytes];  // item, or application (initiate); zero ended
  char name2[kAtomNameBytes];  // topic (initiate)
  uint8_t value[kValueBytes];
  uint8_t reserved[3];
};

struct RingSlot {
  volatile uint32_t state;
  WatchRecord record;
};

struct RingHeader {
  uint32_t magic;
  uint32_t recordBytes;      // sizeof(WatchRecord), so both sides agree
  uint32_t capacity;         // slots in use, 2 to kMostSlots
  volatile uint32_t active;  // 0: hooks write nothing
  uint32_t watchProcess;     // the watch's own process is not watched
  volatile uint32_t next;    // the next ticket to give a writer
  volatile uint32_t read;    // the next ticket the reader takes
  volatile uint32_t lost;    // messages not written: the ring was full
  uint32_t reserved[8];
};
#pragma pack(pop)

static_assert(offsetof(WatchRecord, message) == 0);
static_assert(offsetof(WatchRecord, arrival) == 4);
static_assert(offsetof(WatchRecord, tick) == 8);
static_assert(offsetof(WatchRecord, process) == 12);
static_assert(offsetof(WatchRecord, thread) == 16);
static_assert(offsetof(WatchRecord, receiver) == 20);
static_assert(offsetof(WatchRecord, sender) == 24);
static_assert(offsetof(WatchRecord, low) == 28);
static_assert(offsetof(WatchRecord, high) == 32);
static_assert(offsetof(WatchRecord, flags) == 36);
static_assert(offsetof(WatchRecord, format) == 38);
static_assert(offsetof(WatchRecord, valueLength) == 40);
static_assert(offsetof(WatchRecord, copied) == 44);
static_assert(offsetof(WatchRecord, name1) == 48);
static_assert(offsetof(WatchRecord, name2) == 304);
static_assert(offsetof(WatchRecord, value) == 560);
static_assert(sizeof(WatchRecord) == 16948);
static_assert(offsetof(RingSlot, record) == 4);
static_assert(sizeof(RingSlot) == 16952);
static_assert(offsetof(RingHeader, next) == 20);
static_assert(offsetof(RingHeader, lost) == 28);
static_assert(sizeof(RingHeader) == 64);

constexpr size_t kRingBytes = sizeof(RingHeader) + sizeof(RingSlot) * kMostSlots;

// The slot states of ticket t.
constexpr uint32_t FreeFor(uint32_t ticket) {
  return ticket * 4;
}
constexpr uint32_t WritingFor(uint32_t ticket) {
  return ticket * 4 + 1;
}
constexpr uint32_t HeldFor(uint32_t ticket) {
  return ticket * 4 + 2;
}

// The status word of an acknowledgement, the flags of data, poke and advise.
constexpr uint16_t kAckPositive = 0x8000;  // DDE_FACK
constexpr uint16_t kAckBusy = 0x4000;      // DDE_FBUSY
constexpr uint16_t kDataResponse = 0x1000;
constexpr uint16_t kDataRelease = 0x2000;
constexpr uint16_t kDataAckRequested = 0x8000;
constexpr uint16_t kAdviseNoData = 0x4000;  // fDeferUpd: a warm link
constexpr uint16_t kAdviseAckRequested = 0x8000;

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_HOOK_WATCH_RECORD_H_

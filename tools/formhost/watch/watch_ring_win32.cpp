#include "tools/formhost/watch/watch_ring_win32.h"

namespace ruzid::formhost::watch {

namespace {

volatile LONG* AsLong(volatile uint32_t* value) {
  return reinterpret_cast<volatile LONG*>(value);
}

RingSlot* SlotOf(RingHeader* ring, uint32_t ticket) {
  auto* slots = reinterpret_cast<RingSlot*>(ring + 1);
  return &slots[ticket % ring->capacity];
}

}  // namespace

WatchRing::~WatchRing() {
  if (ring_ != nullptr) {
    ring_->active = 0;
    UnmapViewOfFile(ring_);
  }
  if (mapping_ != nullptr) {
    CloseHandle(mapping_);
  }
}

std::string WatchRing::Open(uint32_t slots) {
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                static_cast<DWORD>(kRingBytes), kRingName);
  if (mapping_ == nullptr) {
    return "cannot make the shared ring (error " + std::to_string(GetLastError()) + ")";
  }
  ring_ =
      static_cast<RingHeader*>(MapViewOfFile(mapping_, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, 0));
  if (ring_ == nullptr) {
    return "cannot map the shared ring (error " + std::to_string(GetLastError()) + ")";
  }
  copy_ = std::make_unique<WatchRecord>();
  ring_->active = 0;
  ring_->capacity = slots;
  for (uint32_t i = 0; i < slots; ++i) {
    SlotOf(ring_, i)->state = FreeFor(i);
  }
  ring_->next = 0;
  ring_->read = 0;
  ring_->lost = 0;
  ring_->watchProcess = GetCurrentProcessId();
  ring_->recordBytes = sizeof(WatchRecord);
  InterlockedExchange(AsLong(&ring_->magic), static_cast<LONG>(kRingMagic));
  return "";
}

void WatchRing::SetActive(bool active) {
  InterlockedExchange(AsLong(&ring_->active), active ? 1 : 0);
}

uint64_t WatchRing::Drain(const std::function<void(const WatchRecord&)>& take) {
  uint64_t lost = 0;
  for (;;) {
    const uint32_t ticket = ring_->read;
    RingSlot* slot = SlotOf(ring_, ticket);
    const uint32_t state = slot->state;
    const uint32_t following = ticket + 1;
    const uint32_t freed = FreeFor(ticket + ring_->capacity);
    if (state == HeldFor(ticket)) {
      *copy_ = slot->record;
      InterlockedExchange(AsLong(&slot->state), static_cast<LONG>(freed));
      InterlockedExchange(AsLong(&ring_->read), static_cast<LONG>(following));
      stuck_ = false;
      take(*copy_);
      continue;
    }
    if (ticket == ring_->next) {
      break;  // nothing more was written
    }
    // Taken but not yet written: wait a little for its writer.
    const uint32_t now = GetTickCount();
    if (!stuck_ || stuckTicket_ != ticket) {
      stuck_ = true;
      stuckTicket_ = ticket;
      stuckSince_ = now;
      break;
    }
    if (now - stuckSince_ < kAbandonedMs) {
      break;
    }
    InterlockedCompareExchange(AsLong(&slot->state), static_cast<LONG>(freed),
                               static_cast<LONG>(state));
    InterlockedExchange(AsLong(&ring_->read), static_cast<LONG>(following));
    stuck_ = false;
    ++lost;
  }
  const uint32_t lostNow = ring_->lost;
  lost += lostNow - lostSeen_;
  lostSeen_ = lostNow;
  return lost;
}

}  // namespace ruzid::formhost::watch

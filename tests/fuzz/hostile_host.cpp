/*
 * Answers the bridge's host calls with values drawn from the input and aborts when the bridge
 * hands an answer back wrongly. The static routines reach the bound object through g_host. Tessel2
 * and RegisterCd offer two points for re-entry, before and after the answer, and MaybeReenter
 * decides whether the armed call runs there. Bindings noted when an item is registered are
 * compared with the objects that later events carry, and a stack of peer sends records which
 * events were refused.
 */
#include "tests/fuzz/hostile_host.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/host/host_requests.h"
#include "tests/fuzz/trace.h"

namespace ruzid::fuzz {
namespace {

HostileHost* g_host = nullptr;
constexpr int kMaxReentry = 3;

// Copies `size` bytes of a record the bridge handed over; a record that is
// too short or already freed shows up here under AddressSanitizer.
template <size_t N>
std::array<uint8_t, N> ReadRecord(const void* record) {
  // A null record gives zeros; otherwise exactly N bytes are read, so N must be the full size the
  // bridge promises.
  std::array<uint8_t, N> copy{};
  if (record != nullptr) std::memcpy(copy.data(), record, N);
  return copy;
}

constexpr size_t kMaxBindings = 1u << 16;
constexpr size_t kMaxRefusedTargets = 1u << 12;

// Does not return, which lets CheckEventObject use its iterator after the test for end().
[[noreturn]] void Wrong(const char* what, unsigned a, unsigned b) {
  std::fprintf(stderr, "wrong answer handed back: %s (%u, %u)\n", what, a, b);
  std::abort();
}

// Reads a little-endian word: bytes 5 and 1 give 5 + 256 = 261.
uint16_t LengthAt(const std::array<uint8_t, 36>& record, size_t offset) {
  return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

}  // namespace

HostileHost::HostileHost() {
  // The routines use g_host without a null test, so it is set before they are bound and cleared
  // only after they are unbound.
  g_host = this;
  const RuzidHostRoutines routines = {&OsInfo, &RegisterCd, &Tessel2};
  ruzid_bind_host(&routines);
}

HostileHost::~HostileHost() {
  ruzid_bind_host(nullptr);
  g_host = nullptr;
}

// Bindings and nextObject_ are kept, so object numbers go on rising after a reset and an old
// object is not mistaken for a new one.
void HostileHost::Forget() {
  updateTargets_.clear();
  armedTimes_ = 0;
}

void HostileHost::BeginPeerSend() {
  // The depth stored here lets NoteEventAnswer tell this send's own event from those of nested
  // calls.
  sends_.push_back(PeerSend{depth_, false});
}

bool HostileHost::EndPeerSend() {
  if (sends_.empty()) return false;
  const bool refused = sends_.back().refused;
  sends_.pop_back();
  return refused;
}

void HostileHost::NoteBinding(uint32_t object, uint32_t target, uint16_t status) {
  bindings_[object] = Binding{target, status != 0};
  if (bindings_.size() > kMaxBindings) {
    // Objects are handed out in rising order, so the first key is the oldest. Dropping 0x5000 sets
    // the limit to 0x5001, and CheckEventObject then accepts anything lower unchecked.
    forgottenBelow_ = bindings_.begin()->first + 1;
    bindings_.erase(bindings_.begin());
  }
  if (status == 0) return;
  if (refusedTargets_.size() < kMaxRefusedTargets) {
    refusedTargets_.insert(target);
  } else {
    // Once a refusal goes unrecorded, object 0 can no longer be judged, so this flag turns that
    // check off.
    refusedTargetsDropped_ = true;
  }
}

void HostileHost::CheckEventObject(uint32_t object, uint32_t target) const {
  if (object == 0) {
    // A client item the host refused keeps object 0 and still posts events;
    // so does one whose binding the host is still answering.
    if (refusedTargets_.count(target) == 0 && bindingTargets_.count(target) == 0 &&
        !refusedTargetsDropped_) {
      Wrong("event object 0 for a target the host never refused", object, target);
    }
    return;
  }
  if (object < forgottenBelow_) return;
  const auto it = bindings_.find(object);
  if (it == bindings_.end()) Wrong("event object the host never gave", object, target);
  if (it->second.target != target) Wrong("event object given for another target", object, target);
  if (it->second.refused) Wrong("event object of a refused binding", object, target);
}

void HostileHost::NoteEventAnswer(uint16_t eventType, uint16_t status) {
  // Only the form's server events for a poke (5) or an execute (4), at the
  // depth the send started at: deeper ones belong to calls the host made.
  if (eventType != 4 && eventType != 5) return;
  if (sends_.empty() || sends_.back().depth != depth_) return;
  // A later event at the same depth overwrites the answer, so the last one counts.
  sends_.back().refused = status != 0;
}

void HostileHost::PickAnswers(ByteSource& src) {
  auto status = [&src]() -> uint16_t { return src.Chance(3) ? src.U16() : 0; };
  // 5 stands twice, so even this draw often gives the usual value.
  static const std::array<uint8_t, 4> kOsTypes = {5, 131, 5, 7};
  answers_.osType = src.Chance(8) ? kOsTypes[src.Below(4)] : 5;
  answers_.status21 = status();
  answers_.status1008 = status();
  answers_.status3001 = status();
  answers_.statusText = status();
  answers_.textMode = static_cast<uint8_t>(src.Below(5));
}

void HostileHost::Arm(uint16_t request, unsigned times, Reentry when) {
  armedRequest_ = request;
  armedTimes_ = times;
  armedWhen_ = when;
}

void HostileHost::MaybeReenter(uint16_t request, Reentry at) {
  // Re-entry starts from depths 0, 1 and 2 only, which bounds the recursion.
  if (armedTimes_ == 0 || !reenter_ || depth_ >= kMaxReentry) return;
  if (armedWhen_ != at) return;
  if (armedRequest_ != request && armedRequest_ != 0) return;
  // Arming with 0 covers Tessel2 requests only: request 21 matches, while 1, which stands for
  // RegisterCd, does not.
  if (armedRequest_ == 0 && request == 1) return;
  // Spent before the nested call, so that host calls made inside it cannot use the same one again.
  --armedTimes_;
  if (at == Reentry::kBeforeAnswer) {
    RUZID_FUZZ_TRACE("host: re-entered from %u before answering\n", request);
  } else {
    RUZID_FUZZ_TRACE("host: re-entered from %u\n", request);
  }
  ++depth_;
  reenter_();
  --depth_;
}

int32_t HostileHost::OsInfo(uint8_t* block) {
  auto copy = ReadRecord<13>(block);
  // A null block reads as zeros and stops here, before the write below.
  if (copy[0] != 0 || copy[1] != 13) __builtin_trap();  // the length word is 13, big-endian
  block[2] = g_host->answers_.osType;
  return 0;
}

int32_t HostileHost::RegisterCd(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry) {
  HostileHost& host = *g_host;
  ++host.calls_;
  // Runs before code and value are read, so both must stay valid throughout the nested call.
  host.MaybeReenter(1, Reentry::kBeforeAnswer);
  const uint8_t c = ReadRecord<1>(code)[0];
  uint32_t v = 0;
  std::memcpy(&v, value, sizeof v);
  RUZID_FUZZ_TRACE("host: GxRegisterCd %u value %u\n", c, v);
  if (c == ruzid::host::kRegisterTerm) host.termEntry_ = entry;
  if (c == ruzid::host::kRegisterUpdate) {
    host.updateEntry_ = entry;
    host.updateTargets_.insert(v);
    // A host that refuses releases never sees the withdrawal; keep the set
    // small so a long run does not grow it.
    if (host.updateTargets_.size() > 64) host.updateTargets_.erase(host.updateTargets_.begin());
  }
  if (c == ruzid::host::kWithdrawUpdate) host.updateTargets_.erase(v);
  host.MaybeReenter(1, Reentry::kAfterAnswer);
  return 0;
}

int32_t HostileHost::Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  HostileHost& host = *g_host;
  ++host.calls_;
  // Read before any re-entry, so the answer belongs to the request as it was made.
  const uint16_t request = block->hostFunction;
  const uint32_t target = block->hostTarget;
  RUZID_FUZZ_TRACE("host: Tessel2 %u target %u\n", request, target);
  // A nested call may change the answers; the host answers with the ones it
  // has when it answers.
  const bool binding = request == ruzid::host::kRequestRegisterItem;
  // Nested calls can bind the same target at the same time, hence a multiset with one entry for
  // each call in progress.
  const auto pending = binding ? host.bindingTargets_.insert(target) : host.bindingTargets_.end();
  host.MaybeReenter(request, Reentry::kBeforeAnswer);
  const HostAnswers& a = host.answers_;
  switch (request) {
    case ruzid::host::kRequestRegisterItem:
      if (arg2 != nullptr) ReadRecord<7>(arg2);  // "status "
      if (arg3 != nullptr) ReadRecord<2>(arg3);
      block->hostStatus = a.status21;
      // An object is given even when the status refuses the item; NoteBinding records the refusal,
      // so a later event carrying that object is caught.
      block->hostObject = host.nextObject_++;
      host.NoteBinding(block->hostObject, target, block->hostStatus);
      break;
    case ruzid::host::kRequestPostEvent: {
      const auto address = ReadRecord<sizeof(EventAddress)>(arg2);
      const auto record = ReadRecord<sizeof(EventRecord)>(arg3);
      uint32_t eventObject = 0;
      uint32_t eventTarget = 0;
      uint16_t eventType = 0;
      std::memcpy(&eventObject, address.data() + offsetof(EventAddress, eventObject),
                  sizeof eventObject);
      std::memcpy(&eventTarget, address.data() + offsetof(EventAddress, eventTarget),
                  sizeof eventTarget);
      std::memcpy(&eventType, record.data() + offsetof(EventRecord, eventType), sizeof eventType);
      host.CheckEventObject(eventObject, eventTarget);
      block->hostStatus = a.status1008;
      host.NoteEventAnswer(eventType, a.status1008);
      break;
    }
    case ruzid::host::kRequestReleaseItem:
      ReadRecord<2>(arg2);
      block->hostStatus = a.status3001;
      break;
    case ruzid::host::kRequestFetchText:
    case ruzid::host::kRequestFetchTextAlt: {
      // The shorter 34-byte record is copied into the 36-byte one, so LengthAt serves both; only
      // the offset of the length differs.
      std::array<uint8_t, 36> record{};
      if (request == ruzid::host::kRequestFetchText) {
        auto r = ReadRecord<34>(arg2);
        std::memcpy(record.data(), r.data(), r.size());
      } else {
        record = ReadRecord<36>(arg2);
      }
      const uint16_t length = LengthAt(record, request == ruzid::host::kRequestFetchText ? 16 : 14);
      // n never exceeds the given length. For length 7, mode 2 writes 3 bytes and mode 3 writes 1;
      // for length 0, nothing is written.
      size_t n = length;
      if (a.textMode == 1) n = 0;
      if (a.textMode == 2) n = length / 2;
      if (a.textMode == 3) n = length > 0 ? 1 : 0;
      auto* value = static_cast<uint8_t*>(arg3);
      if (value != nullptr) {
        std::memset(value, a.textMode == 4 ? 0 : 'h', n);
        // Mode 0 ends in a space: length 5 gives "hhhh ", so the bridge also meets trailing
        // padding.
        if (n > 0 && a.textMode == 0) value[n - 1] = ' ';
      }
      block->hostStatus = a.statusText;
      break;
    }
    case ruzid::host::kRequestShowTrace:
      ReadRecord<10>(arg2);
      ReadRecord<20>(arg3);
      ReadRecord<64>(arg4);
      break;
    default:
      __builtin_trap();  // the bridge makes no other request
  }
  // The bridge stores the object once Tessel2 has returned.
  host.MaybeReenter(request, Reentry::kAfterAnswer);
  // Erasing through the iterator removes this call's entry alone; erasing by target would also
  // remove those of enclosing calls for the same target.
  if (binding) host.bindingTargets_.erase(pending);
  return 0;
}

}  // namespace ruzid::fuzz

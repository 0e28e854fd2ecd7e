// RUZID0UPDATE: the host says that a bound screen object changed. Every
// server item bound to it fetches the object's text from the host and
// notifies its advise links.
#include <cstring>

#include "bridge/allocation.h"
#include "bridge/ddesub_calls.h"
#include "bridge/host/host_requests.h"
#include "bridge/host/last_result.h"
#include "bridge/live_record.h"
#include "bridge/module_state.h"
#include "bridge/record_values.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {
namespace {

constexpr uint8_t kChangeText = 2;      // fetched with request 3155
constexpr uint8_t kChangeTextAlt = 12;  // fetched with request 3257

// A change the host reported: the bound object, the most bytes of its text
// to fetch, and the host request that fetches it.
struct ObjectChange {
  uint32_t target = 0;
  uint16_t length = 0;
  host::TextFetch fetchRequest = host::TextFetch::kFetchText;
};

// Asks the host for the text of item k (0-based) of the record, the
// change's length in bytes at most, and makes it the item's value. The host writes into a block
// of this call's own, filled with spaces and as large as the item's value
// block will be: a host that calls RUZID before it writes (an "updt" that
// grows the value, a "disc") may free or replace the item's block, never
// the one it writes into. The text goes into the item only if the record
// and the item are still there. When memory is short the value is dropped
// and the host is not asked. Returns what the reference names afterwards.
LiveRecord FetchIntoItem(const RecordRef& record, uint32_t k, const ObjectChange& change) {
  const uint32_t target = record->Server().items[k].eventTarget;
  const uint32_t size = ValueSizeFor(record->Server().items[k], change.length);
  ValueBlock fetched;
  if (!AllocateValue(fetched, size)) {
    record->Server().items[k].value.Reset();
    return LiveRecord(record);
  }
  std::memset(fetched.bytes.get(), ' ', size);
  const host::HostObject object{target, record->hostHandle};
  const LiveRecord after = AfterCall(record, [&] {
    host::FetchText(change.fetchRequest, object, static_cast<uint16_t>(size & 0xFFFFu),
                    fetched.bytes.get());
  });
  if (after && k < after->itemCount)
    StoreValue(after->Server().items[k], fetched.bytes.get(), size);
  return after;
}

void UpdateBoundItems(const ObjectChange& change) {
  ModuleState& s = State();
  // Walks by table index and item number, going on with what the record's
  // reference names after each host or DDESUB call: the host may close
  // conversations meanwhile.
  for (int t = 0; t < kTableSize; ++t) {
    const RecordRef record(s.serverTable, t);
    LiveRecord live(record);
    for (uint32_t k = 0; live && k < live->itemCount; ++k) {
      if (live->Server().items[k].eventTarget != change.target) continue;
      const LiveRecord fetched = FetchIntoItem(record, k, change);
      if (!fetched || k >= fetched->itemCount) break;
      const dde::SlotItem item = dde::ItemOf(*fetched, fetched->Server().items[k]);
      const dde::StringHandle hszTopic = fetched->hszTopic;
      live = AfterCall(record, [&] { dde::PostAdvise(item, hszTopic); });
    }
  }
}

}  // namespace
}  // namespace ruzid::bridge

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0UPDATE(void* objectRef, void* lengthBigEndian,
                                                      void* changeCode) {
  try {
    const ruzid::bridge::dde::EntryScope scope;
    if (objectRef == nullptr || lengthBigEndian == nullptr || changeCode == nullptr) return 0;
    uint8_t ref[4];
    std::memcpy(ref, objectRef, sizeof ref);
    const uint32_t target = static_cast<uint32_t>(ref[0]) | static_cast<uint32_t>(ref[1]) << 8 |
                            static_cast<uint32_t>(ref[2]) << 16 |
                            static_cast<uint32_t>(ref[3]) << 24;
    const auto* len = static_cast<const uint8_t*>(lengthBigEndian);
    const uint16_t length = static_cast<uint16_t>(len[0] << 8 | len[1]);
    const uint8_t change = *static_cast<const uint8_t*>(changeCode);
    // Other change codes are ignored outright: no host request, no
    // notification, and the item keeps its value. Reference 0 is what
    // refused items carry; they get no notifications.
    if (target != 0 &&
        (change == ruzid::bridge::kChangeText || change == ruzid::bridge::kChangeTextAlt)) {
      const ruzid::host::TextFetch fetchRequest = change == ruzid::bridge::kChangeText
                                                      ? ruzid::host::TextFetch::kFetchText
                                                      : ruzid::host::TextFetch::kFetchTextAlt;
      ruzid::bridge::UpdateBoundItems({target, length, fetchRequest});
    }
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}

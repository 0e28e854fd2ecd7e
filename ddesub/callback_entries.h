// The ten DDEML callback entries, DDECB01 for slot 1 to DDECB10 for slot 10,
// and the handler they share.
#ifndef RUZID_DDESUB_CALLBACK_ENTRIES_H_
#define RUZID_DDESUB_CALLBACK_ENTRIES_H_

#include "ddesub/module_state.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {

// The callback entry of the slot at `index`.
PFNCALLBACK CallbackEntry(SlotIndex index);

// The arguments DDEML passes a callback, as they reached an entry.
struct CallbackEvent {
  UINT uType = 0;
  UINT uFmt = 0;
  HCONV hconv = nullptr;
  HSZ hsz1 = nullptr;
  HSZ hsz2 = nullptr;
  HDDEDATA hdata = nullptr;
  ULONG_PTR dwData1 = 0;
  ULONG_PTR dwData2 = 0;
};

// Answers a DDEML event that reached the entry of the slot at `entrySlot`:
// presets the reply fields, answers connects and registrations, forwards the
// event to the slot's event handler and returns the reply.
HDDEDATA HandleCallback(SlotIndex entrySlot, const CallbackEvent& event);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_CALLBACK_ENTRIES_H_

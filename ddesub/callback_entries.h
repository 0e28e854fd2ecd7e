// The ten DDEML callback entries, DDECB01 for slot 1 to DDECB10 for slot 10,
// and the handler they share.
#ifndef RUZID_DDESUB_CALLBACK_ENTRIES_H_
#define RUZID_DDESUB_CALLBACK_ENTRIES_H_

#include "ruzid/dde.h"

namespace ruzid::ddesub {

// The callback entry of the slot at `slotIndex` (0 to 9).
PFNCALLBACK CallbackEntry(int slotIndex);

// Answers a DDEML event that reached the entry of the slot at `slotIndex`:
// presets the reply fields, answers connects and registrations, forwards the
// event to the slot's event handler and returns the reply.
HDDEDATA HandleCallback(int slotIndex, UINT uType, UINT uFmt, HCONV hconv, HSZ hsz1, HSZ hsz2,
                        HDDEDATA hdata, ULONG_PTR dwData1, ULONG_PTR dwData2);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_CALLBACK_ENTRIES_H_

// Steps that several DDESUB functions share. Each takes the slot it works
// for explicitly: a function holds the slot it addressed at its start, even
// when a nested call has since made another slot current.
#ifndef RUZID_DDESUB_SHARED_STEPS_H_
#define RUZID_DDESUB_SHARED_STEPS_H_

#include <cstdint>

#include "ddesub/conversation_list.h"  // OpenConvList, the connect-list step
#include "ddesub/module_state.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// The string handle of a 255-byte name field, made in instance `idInst`:
// the name up to its last byte above 0x20 among positions 2 to 254 (bytes
// compared unsigned, so spaces, zero bytes and control characters are
// filler), ending earlier at a zero byte; the first byte is always kept and
// the 255th never is. Works on a private copy. Returns 0 when DDEML fails.
StringHandle MakeStringHandle(InstanceId idInst, const char (&name)[DDESUB_NAME_SIZE]);

// The string handle of the name field that the owner of the running call's
// block holds a use of (own_block.h), kNoString when it is not known: the handle
// that MakeStringHandle would return, without the use that makes.
StringHandle KnownNameHandle(const char (&name)[DDESUB_NAME_SIZE]);

// DdeGetLastError(idInst), the error a function reports.
UINT LastError(InstanceId idInst);

// True when all 255 bytes of the name are zero bytes (spaces are a name).
bool NameAbsent(const char (&name)[DDESUB_NAME_SIZE]);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_SHARED_STEPS_H_

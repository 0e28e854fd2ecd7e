/* The records with which the bridge calls the host run-time, and the binding
 * of the host's three routines.
 *
 * All records are packed and little-endian; their layouts are fixed by the
 * host and checked below. */
#ifndef RUZID_HOST_H_
#define RUZID_HOST_H_

#include <stddef.h>
#include <stdint.h>

#include "ruzid/export.h"

RUZID_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* The host requests (HostCallBlock.hostFunction), one line each:
 * X(name, value, meaning). */
/* clang-format off */
#define RUZID_HOST_REQUESTS(X)                                        \
  X(RUZID_HOST_REGISTER_ITEM, 21, "bind item to screen object")       \
  X(RUZID_HOST_POST_EVENT, 1008, "post form event")                   \
  X(RUZID_HOST_RELEASE_ITEM, 3001, "unbind screen object")            \
  X(RUZID_HOST_FETCH_TEXT, 3155, "fetch object text")                 \
  X(RUZID_HOST_FETCH_TEXT_ALT, 3257, "fetch object text (12)")        \
  X(RUZID_HOST_SHOW_TRACE, 7005, "show trace line")
/* clang-format on */

#define RUZID_HOST_REQUEST_ENUMERATOR(name, value, meaning) name = value,
enum { RUZID_HOST_REQUESTS(RUZID_HOST_REQUEST_ENUMERATOR) };
#undef RUZID_HOST_REQUEST_ENUMERATOR

/* First argument of every Tessel2 call. A request sets hostFunction and the
 * fields it names; every other field keeps the value the last request left.
 *
 * Arguments 2 to 4 of each request, byte by byte (all little-endian; an
 * argument not listed is null). Each points into memory that lives for the
 * call only: a host that keeps something copies it.
 *   21   bind an item to its screen object (hostTarget, hostHandle set)
 *        client item: no further arguments.
 *        server item: arg2 the 7 bytes "status " (no zero byte); arg3 the
 *        block's own hostStatus field (2 bytes, the same memory as
 *        &block->hostStatus).
 *   1008 post a form event (hostTarget 0, hostObject, hostHandle set)
 *        arg2 an EventAddress (12 bytes: eventObject, eventTarget, 0);
 *        arg3 an EventRecord (22 bytes, below).
 *   3001 release a server item's binding (hostTarget, hostHandle set)
 *        arg2 2 bytes, both 0.
 *   3155 fetch an object's text, change code 2 (hostTarget, hostHandle set)
 *        arg2 a 34-byte record, all 0 but bytes 16..17: the length of the
 *        value block (uint16); arg3 the value block, that many bytes, filled
 *        with spaces: the host writes the text there, at most that length.
 *   3257 the same for change code 12: arg2 a 36-byte record, all 0 but
 *        bytes 14..15, the length; arg3 the value block.
 *   7005 show a trace line (hostObject 0, hostHandle the saved one)
 *        arg2 10 bytes: uint32 6, uint16 20 (the title's length), uint16 64
 *        (the text's length), 2 bytes 0; arg3 the title, 20 bytes ("RUZID"
 *        and spaces, no zero byte); arg4 the text, 64 bytes, padded with
 *        spaces, no zero byte. */
typedef struct HostCallBlock {
  uint16_t hostFunction; /* request number: 21, 1008, 3001, 3155, 3257, 7005 */
  uint16_t hostStatus;   /* written by the host: 0 done, other refused */
  uint32_t hostTarget;   /* a host object reference, or 0 */
  uint32_t hostObject;   /* output of request 21, input of request 1008 */
  uint32_t hostHandle;   /* the conversation's hostHandle, or the saved one */
} HostCallBlock;

/* Second argument of host request 1008 (post a form event). */
typedef struct EventAddress {
  uint32_t eventObject;
  uint32_t eventTarget;
  uint32_t zero;
} EventAddress;

/* Third argument of host request 1008. */
typedef struct EventRecord {
  uint32_t zero0;
  uint16_t userValue;  /* the conversation's userValue */
  uint16_t eventType;  /* 0 advise data, 2 unregistered, 3 ended, 4 execute, 5 poke */
  uint16_t itemNumber; /* item within its conversation, from 1 */
  uint32_t hszItem;    /* the item's string handle */
  uint8_t zero14[8];
} EventRecord;

#pragma pack(pop)

RUZID_STATIC_ASSERT(sizeof(HostCallBlock) == 16, "HostCallBlock is 16 bytes");
RUZID_STATIC_ASSERT(offsetof(HostCallBlock, hostFunction) == 0, "hostFunction at 0");
RUZID_STATIC_ASSERT(offsetof(HostCallBlock, hostStatus) == 2, "hostStatus at 2");
RUZID_STATIC_ASSERT(offsetof(HostCallBlock, hostTarget) == 4, "hostTarget at 4");
RUZID_STATIC_ASSERT(offsetof(HostCallBlock, hostObject) == 8, "hostObject at 8");
RUZID_STATIC_ASSERT(offsetof(HostCallBlock, hostHandle) == 12, "hostHandle at 12");
RUZID_STATIC_ASSERT(sizeof(EventAddress) == 12, "EventAddress is 12 bytes");
RUZID_STATIC_ASSERT(offsetof(EventAddress, eventObject) == 0, "eventObject at 0");
RUZID_STATIC_ASSERT(offsetof(EventAddress, eventTarget) == 4, "eventTarget at 4");
RUZID_STATIC_ASSERT(offsetof(EventAddress, zero) == 8, "zero at 8");
RUZID_STATIC_ASSERT(sizeof(EventRecord) == 22, "EventRecord is 22 bytes");
RUZID_STATIC_ASSERT(offsetof(EventRecord, userValue) == 4, "userValue at 4");
RUZID_STATIC_ASSERT(offsetof(EventRecord, eventType) == 6, "eventType at 6");
RUZID_STATIC_ASSERT(offsetof(EventRecord, itemNumber) == 8, "itemNumber at 8");
RUZID_STATIC_ASSERT(offsetof(EventRecord, hszItem) == 10, "hszItem at 10");
RUZID_STATIC_ASSERT(offsetof(EventRecord, zero14) == 14, "trailing zeros at 14");

/* The type of the bridge entries that the host calls back after
 * registration: RUZID0TERM and RUZID0UPDATE. */
typedef int32_t(RUZID_CDECL* RuzidHostEntry)(void*, void*, void*);

/* The host's routines, cdecl, all arguments by reference.
 *  osInfo:     block is 13 bytes, its first two bytes hold 13 big-endian; the
 *              host writes the operating-system type code into byte 2.
 *  registerCd: registrations with codes 2 (term), 3 (update) and 4 (withdraw).
 *  tessel2:    host requests; arguments a request does not use are null. */
typedef struct RuzidHostRoutines {
  int32_t(RUZID_CDECL* osInfo)(uint8_t* block);
  int32_t(RUZID_CDECL* registerCd)(const uint8_t* code, const uint32_t* value,
                                   RuzidHostEntry entry);
  int32_t(RUZID_CDECL* tessel2)(HostCallBlock* block, void* arg2, void* arg3, void* arg4);
} RuzidHostRoutines;

/* Binds the host routines explicitly, in place of finding GxOsInfo,
 * GxRegisterCd and Tessel2 by name in the running process. Call it before the
 * first call of RUZID. The routines are copied; a null member means that the
 * host has no such routine. NULL returns to finding the routines by name. */
RUZID_API void RUZID_CDECL ruzid_bind_host(const RuzidHostRoutines* routines);

RUZID_EXTERN_C_END

#endif /* RUZID_HOST_H_ */

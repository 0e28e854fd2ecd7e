/* The form bridge: the entry RUZID that a form calls, and the entries that
 * DDESUB and the host call back.
 *
 * Every record is packed, little-endian and byte-exact. Text fields are
 * fixed-length and padded with spaces (names also with zero bytes). Every
 * outcome of a request is its returnCode; the function results of the entries
 * carry no meaning for callers. No entry lets an exception escape.
 *
 * Threads and re-entrancy: everything runs on the one thread that calls
 * RUZID (the host's), which is also the thread that DDEML calls back on;
 * nothing is locked. Entries may be re-entered: the DDE event entries run
 * nested inside RUZID while DDESUB waits in DDEML, and a host routine that
 * the bridge calls may call RUZID again (also "disc" or "term" of the
 * conversation being worked on). A nested entry leaves the bridge's DDESUB
 * block as it found it. No entry keeps a pointer given by its caller after
 * it returns: records, item tables and buffers are read and written during
 * the call only. */
#ifndef RUZID_BRIDGE_H_
#define RUZID_BRIDGE_H_

#include <stddef.h>
#include <stdint.h>

#include "ruzid/export.h"
#include "ruzid/host.h"

RUZID_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* The host's record of the calling form (first parameter of RUZID). The
 * bridge reads hostHandle and ownerId only. */
typedef struct HostContext {
  uint32_t hostHandle;   /* opaque host value, kept with each new conversation */
  uint8_t reserved4[25]; /* not read (RUZID0TERM reads bytes 4 to 11) */
  uint8_t ownerId[9];    /* identity of the form: "trmc" closes only its own */
} HostContext;

/* The request block of RUZID. */
typedef struct BridgeRequest {
  char functionCode[4]; /* "clnt", "rqst", ...; folded to lower case privately */
  uint16_t returnCode;  /* 0 success, else a code of the table below */
  uint16_t userValue;   /* clnt, srvr: returned with every event */
  uint32_t handle;      /* conversation handle: out of clnt/srvr, else in */
  char serviceName[32]; /* clnt, srvr */
  char topicName[256];  /* clnt, srvr */
  uint16_t mode;        /* clnt: link mode; srvr: server mode; filt: filter mode */
  uint32_t count;       /* entries to handle / handled; filt: bytes */
} BridgeRequest;

/* One entry of the item table (third parameter of RUZID). */
typedef struct ItemEntry {
  uint32_t itemValue; /* clnt/srvr: event target; data operations: length */
  char itemName[256]; /* padded; all spaces or all zeros ends the list */
} ItemEntry;

#pragma pack(pop)

RUZID_STATIC_ASSERT(sizeof(HostContext) == 38, "HostContext is 38 bytes");
RUZID_STATIC_ASSERT(offsetof(HostContext, hostHandle) == 0, "hostHandle at 0");
RUZID_STATIC_ASSERT(offsetof(HostContext, ownerId) == 29, "ownerId at 29");
RUZID_STATIC_ASSERT(sizeof(BridgeRequest) == 306, "BridgeRequest is 306 bytes");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, functionCode) == 0, "functionCode at 0");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, returnCode) == 4, "returnCode at 4");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, userValue) == 6, "userValue at 6");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, handle) == 8, "handle at 8");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, serviceName) == 12, "serviceName at 12");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, topicName) == 44, "topicName at 44");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, mode) == 300, "mode at 300");
RUZID_STATIC_ASSERT(offsetof(BridgeRequest, count) == 302, "count at 302");
RUZID_STATIC_ASSERT(sizeof(ItemEntry) == 260, "ItemEntry is 260 bytes");
RUZID_STATIC_ASSERT(offsetof(ItemEntry, itemValue) == 0, "itemValue at 0");
RUZID_STATIC_ASSERT(offsetof(ItemEntry, itemName) == 4, "itemName at 4");

/* The bridge's return codes, one line each: X(name, value, added, meaning).
 * added is 1 for the codes that add DDESUB's returnCode r to their value
 * ("+ r"); meaning is the code in words, for tools that show it. */
/* clang-format off */
#define RUZID_RETURN_CODES(X)                                                          \
  X(RUZID_OK, 0, 0, "success")                                                         \
  X(RUZID_UNKNOWN_FUNCTION, 10001, 0, "unknown function code")                         \
  X(RUZID_NO_FREE_CLIENT, 10002, 0, "no free client conversation (32 open)")           \
  X(RUZID_CLIENT_ITEM_FAILED, 10003, 1, "a client item could not be registered")       \
  X(RUZID_BAD_HANDLE, 10004, 0, "handle names no open conversation of this side")      \
  X(RUZID_UNKNOWN_ITEM, 10005, 0, "item name not among the conversation's items")      \
  X(RUZID_UNSUPPORTED_OS, 10006, 0, "operating system not supported")                  \
  X(RUZID_MISSING_PARAMETER, 10007, 0, "a parameter the request needs is missing")     \
  X(RUZID_WRONG_KIND, 10008, 0, "conversation of the wrong kind for this function")    \
  X(RUZID_HOST_REFUSED_ITEM, 10009, 0, "the host refused an item's event target")      \
  X(RUZID_SERVICE_REGISTRATION_FAILED, 11000, 1, "registering the service failed")     \
  X(RUZID_NO_FREE_SERVER, 11002, 0, "no free server conversation (32 open)")           \
  X(RUZID_SERVER_ITEM_FAILED, 11003, 1, "a server item could not be registered")       \
  X(RUZID_DDE_INIT_FAILED, 12000, 1, "DDE start or connect failed")
/* clang-format on */

#define RUZID_RETURN_CODE_ENUMERATOR(name, value, added, meaning) name = value,
enum { RUZID_RETURN_CODES(RUZID_RETURN_CODE_ENUMERATOR) };
#undef RUZID_RETURN_CODE_ENUMERATOR

/* Form events posted through host request 1008 (EventRecord.eventType), one
 * line each: X(name, value, meaning). */
/* clang-format off */
#define RUZID_EVENTS(X)                                       \
  X(RUZID_EVENT_ADVISE_DATA, 0, "advise data")                \
  X(RUZID_EVENT_UNREGISTERED, 2, "service unregistered")      \
  X(RUZID_EVENT_DISCONNECTED, 3, "conversation ended")        \
  X(RUZID_EVENT_EXECUTE, 4, "execute")                        \
  X(RUZID_EVENT_POKE, 5, "poke")
/* clang-format on */

#define RUZID_EVENT_ENUMERATOR(name, value, meaning) name = value,
enum { RUZID_EVENTS(RUZID_EVENT_ENUMERATOR) };
#undef RUZID_EVENT_ENUMERATOR

/* The form's entry. host and request are required; every other parameter may
 * be omitted by passing null. itemTable is an array of ItemEntry (for "filt"
 * the text); buffer1..6 are the data buffers of entries 1..6. */
RUZID_API int32_t RUZID_CDECL RUZID(HostContext* host, BridgeRequest* request, void* itemTable,
                                    void* buffer1, void* buffer2, void* buffer3, void* buffer4,
                                    void* buffer5, void* buffer6);

/* Event handlers that the bridge gives DDESUB for its client and server
 * slots (the DdeSubEventHandler contract of ruzid/ddesub.h). They are one
 * handler under two names: DDESUB hands an event of a free slot to the
 * lowest slot in use that has a handler, so either entry may receive a
 * client's or a server's events, and the handler tells them apart by the
 * event's type and handles alone. Both names stay exported because the
 * export table is the module's contract: whatever binds an entry by name
 * may hold either. */
RUZID_API int32_t RUZID_CDECL RUZID0CLIENT(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                           uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                           uint32_t dwData1, uint32_t dwData2,
                                           uint8_t* serviceRegistered, uint32_t* replyHandle,
                                           int32_t* replyResult);
RUZID_API int32_t RUZID_CDECL RUZID0SERVER(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                           uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                           uint32_t dwData1, uint32_t dwData2,
                                           uint8_t* serviceRegistered, uint32_t* replyHandle,
                                           int32_t* replyResult);

/* Called by the host when a form ends (registered with GxRegisterCd code 2).
 * hostRecord has the HostContext layout: bytes 4..11 are read and the
 * identity is written into bytes 29..37, the last from *lastByte. Closes
 * every conversation of the module. */
RUZID_API int32_t RUZID_CDECL RUZID0TERM(void* hostRecord, void* unused, void* lastByte);

/* Called by the host when a bound screen object changes (registered with
 * GxRegisterCd code 3). objectRef: 4 bytes little-endian; lengthBigEndian:
 * 2 bytes big-endian, the length of the object's text; changeCode: 1 byte,
 * 2 or 12 acted on, anything else ignored. */
RUZID_API int32_t RUZID_CDECL RUZID0UPDATE(void* objectRef, void* lengthBigEndian,
                                           void* changeCode);

RUZID_EXTERN_C_END

#ifdef __cplusplus
/* For C++ callers and the bridge: the return codes and the form events as
 * types of their own, and their names and meanings, made from the lists
 * above. A "+ r" code is its list value plus DDESUB's r, which the type
 * holds too (WithLibraryCode). */
namespace ruzid {

enum class BridgeCode : uint16_t {
#define RUZID_RETURN_CODE_SCOPED(name, value, added, meaning) name = value,
  RUZID_RETURN_CODES(RUZID_RETURN_CODE_SCOPED)
#undef RUZID_RETURN_CODE_SCOPED
};

/* Every code of the list, in its order. */
inline constexpr BridgeCode kBridgeCodes[] = {
#define RUZID_RETURN_CODE_LISTED(name, value, added, meaning) BridgeCode::name,
    RUZID_RETURN_CODES(RUZID_RETURN_CODE_LISTED)
#undef RUZID_RETURN_CODE_LISTED
};

/* The name of a code of the list ("RUZID_UNKNOWN_ITEM"); null for any other
 * value, a "+ r" code with r other than 0 among them. */
inline constexpr const char* BridgeCodeName(BridgeCode code) noexcept {
  switch (code) {
#define RUZID_RETURN_CODE_NAME(name, value, added, meaning) \
  case BridgeCode::name:                                    \
    return #name;
    RUZID_RETURN_CODES(RUZID_RETURN_CODE_NAME)
#undef RUZID_RETURN_CODE_NAME
  }
  return nullptr;
}

/* The meaning of a code of the list in words; null for any other value. */
inline constexpr const char* BridgeCodeMeaning(BridgeCode code) noexcept {
  switch (code) {
#define RUZID_RETURN_CODE_MEANING(name, value, added, meaning) \
  case BridgeCode::name:                                       \
    return meaning;
    RUZID_RETURN_CODES(RUZID_RETURN_CODE_MEANING)
#undef RUZID_RETURN_CODE_MEANING
  }
  return nullptr;
}

/* True for a code of the list that adds DDESUB's r to its value. */
inline constexpr bool BridgeCodeAddsLibraryCode(BridgeCode code) noexcept {
  switch (code) {
#define RUZID_RETURN_CODE_ADDS(name, value, added, meaning) \
  case BridgeCode::name:                                    \
    return (added) != 0;
    RUZID_RETURN_CODES(RUZID_RETURN_CODE_ADDS)
#undef RUZID_RETURN_CODE_ADDS
  }
  return false;
}

/* The "+ r" code `base` + `r`, r being DDESUB's returnCode. */
inline constexpr BridgeCode WithLibraryCode(BridgeCode base, uint16_t r) noexcept {
  return static_cast<BridgeCode>(static_cast<uint16_t>(static_cast<uint16_t>(base) + r));
}

enum class FormEvent : uint16_t {
#define RUZID_EVENT_SCOPED(name, value, meaning) name = value,
  RUZID_EVENTS(RUZID_EVENT_SCOPED)
#undef RUZID_EVENT_SCOPED
};

/* The meaning of an event of the list in words ("poke"); null for any other
 * value. */
inline constexpr const char* FormEventMeaning(FormEvent event) noexcept {
  switch (event) {
#define RUZID_EVENT_MEANING(name, value, meaning) \
  case FormEvent::name:                           \
    return meaning;
    RUZID_EVENTS(RUZID_EVENT_MEANING)
#undef RUZID_EVENT_MEANING
  }
  return nullptr;
}

}  // namespace ruzid
#endif

#endif /* RUZID_BRIDGE_H_ */

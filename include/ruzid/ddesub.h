/* DDESUB: a DDE subroutine library over DDEML with one entry that takes a
 * fixed-layout request block naming a numeric function, ten instance slots
 * sharing one DDEML instance, and ten DDEML callback entries, one per slot.
 *
 * The block is packed and little-endian. Handles are stored as the 32-bit
 * values DDEML gives. The caller owns the block; DDESUB reads and writes it
 * in place during a call and keeps no reference to it afterwards.
 *
 * Threads and re-entrancy: one thread, the caller's, which is also the one
 * DDEML calls the callback entries on; nothing is locked. DDEML runs the
 * callbacks inside DDEML calls that DDESUB makes, or while the caller pumps
 * messages, and an event handler may call DDESUB again from there, with any
 * block: DDESUB is re-entered from inside its own calls. Callbacks never
 * touch a caller's block; a function that makes a DDEML call keeps working
 * with the slot it addressed at its start. */
#ifndef RUZID_DDESUB_H_
#define RUZID_DDESUB_H_

#include <stddef.h>
#include <stdint.h>

#include "ruzid/dde.h"
#include "ruzid/export.h"

RUZID_EXTERN_C_BEGIN

#define DDESUB_DATA_SIZE 16384
#define DDESUB_NAME_SIZE 255
#define DDESUB_MAX_SLOTS 10

/* Function codes. Any other code does nothing and returns returnCode 0.
 * Every call first clears returnCode and ddeError. Each line: the fields
 * the function reads, then those it writes ("the role's" name or handle:
 * the client or the server field, by role). */
enum {
  /* role, eventHandler, the role's service and topic names -> slotNumber,
   * maxInstances, instanceCount, the role's service and topic handles,
   * hConvList (client), ddeError */
  DDESUB_INITIALIZE = 1,
  /* connectSlotNumber -> hConvList */
  DDESUB_CONNECT_LIST = 2,
  /* slotNumber, role, clientItem -> hszClientItem (a handle used for the
   * call and given back). Each conversation of the slot is asked in turn,
   * waiting up to 10000 ms for its answer like the other synchronous
   * transactions. A server's refusal is not reported */
  DDESUB_ADVISE_START = 3,
  /* as ADVISE_START, also waiting up to 10000 ms */
  DDESUB_ADVISE_STOP = 4,
  /* slotNumber -> ddeError */
  DDESUB_REGISTER_SERVICE = 5,
  /* slotNumber, role -> reserved1, slotNumber 0, maxInstances,
   * instanceCount, the role's three handles 0 */
  DDESUB_UNREGISTER_AND_UNINITIALIZE = 6,
  /* slotNumber, role, the role's item name -> the role's item handle */
  DDESUB_CREATE_ITEM_HANDLE = 9,
  /* slotNumber, role, the role's service name -> the role's service handle 0 */
  DDESUB_FREE_SERVICE_HANDLE = 10,
  /* slotNumber, role, the role's topic name -> the role's topic handle 0 */
  DDESUB_FREE_TOPIC_HANDLE = 11,
  /* slotNumber, role, the role's item name -> the role's item handle 0 */
  DDESUB_FREE_ITEM_HANDLE = 12,
  /* slotNumber, data, dataLength, hszServerItem -> data (zero-filled after
   * the text), dataLength, hData */
  DDESUB_CREATE_DATA_HANDLE = 13,
  /* slotNumber, hszServerTopic, hszServerItem -> nothing */
  DDESUB_POST_ADVISE = 14,
  /* hData -> data */
  DDESUB_GET_DATA = 15,
  /* slotNumber, hConv, hszClientItem -> data, dataLength, hData (only when
   * the server answered) */
  DDESUB_REQUEST = 16,
  /* slotNumber, hConv -> hConv */
  DDESUB_QUERY_NEXT_SERVER = 17,
  /* slotNumber -> nothing */
  DDESUB_DISCONNECT_SLOT = 18,
  /* hConv -> nothing */
  DDESUB_DISCONNECT = 19,
  /* slotNumber, hConv, hszClientItem, data, dataLength -> ddeError (the
   * server's refusal: DMLERR_NOTPROCESSED unless DDEML names another
   * error, also where DDEML reports the refusal only in the transaction's
   * result word) */
  DDESUB_POKE = 50,
  /* slotNumber, hConv, data, dataLength -> ddeError, as POKE */
  DDESUB_EXECUTE = 51,
  /* slotNumber, data (the answer to XTYP_WILDCONNECT: pairs of 4-byte
   * string handle values, service then topic, ended by a pair of zeros),
   * dataLength -> hData (a data handle holding the pairs as DDEML's HSZPAIR
   * list, up to and including the zero pair; 0 when DDEML failed). Pairs
   * past the area's end, or after dataLength, are not read */
  DDESUB_CREATE_PAIR_LIST = 52,
  /* slotNumber, role -> slotNumber 0, maxInstances, instanceCount, the
   * role's three handles 0, serverEnded (role 2) or clientEnded */
  DDESUB_UNINITIALIZE = 99
};

/* Return codes (returnCode), one line each: X(name, value, meaning), with the
 * functions that report them. */
/* clang-format off */
#define DDESUB_RETURN_CODES(X)                                                            \
  /* every function: nothing to report */                                                 \
  X(DDESUB_RC_OK, 0, "nothing to report")                                                  \
  /* 1: no slot free, or DdeInitializeA failed (ddeError); 6, 99: DdeUninitialize         \
     failed; 6, 99: slot not in use */                                                    \
  X(DDESUB_RC_NO_SLOT, 1,                                                                 \
    "no DDE instance slot free (ten conversations open) or DDE could not start")          \
  /* 1: role 2 and serverService all zero */                                              \
  X(DDESUB_RC_NO_SERVICE_NAME, 2, "the service name is empty")                            \
  /* 5: DdeNameService failed (ddeError) */                                               \
  X(DDESUB_RC_REGISTER_FAILED, 4, "DDE refused the service name")                         \
  /* 3, 4: role is not 1 */                                                               \
  X(DDESUB_RC_NOT_CLIENT, 5, "wrong kind of instance")                                    \
  /* 1: role 1 and no server answered (ddeError) */                                       \
  X(DDESUB_RC_NO_CONVERSATION, 7, "no server answered for the service and topic")         \
  /* 9 to 12: role is neither 1 nor 2 */                                                  \
  X(DDESUB_RC_BAD_ROLE, 8, "wrong role")                                                  \
  /* the slot number is not 1 to 10, or (3, 4, 9 to 12) names a slot not in use */        \
  X(DDESUB_RC_BAD_SLOT, 9, "the instance slot is not in use")                             \
  /* any, on the first call: the start-up step failed */                                  \
  X(DDESUB_RC_STARTUP_FAILED, 11, "the run-time start-up failed")
/* clang-format on */

#define DDESUB_RETURN_CODE_ENUMERATOR(name, value, meaning) name = value,
enum { DDESUB_RETURN_CODES(DDESUB_RETURN_CODE_ENUMERATOR) };
#undef DDESUB_RETURN_CODE_ENUMERATOR

/* Roles of an instance slot. */
enum { DDESUB_ROLE_CLIENT = 1, DDESUB_ROLE_SERVER = 2 };

#pragma pack(push, 1)

typedef struct DdeSubRequest {
  char callerName[8];                   /* 0: caller's name, never read */
  uint8_t role;                         /* 8: 1 client, 2 server */
  uint8_t unused9[3];                   /* 9 */
  uint16_t functionCode;                /* 12 */
  uint8_t unused14[2];                  /* 14 */
  uint8_t maxInstances;                 /* 16: out, 10 whenever instanceCount is reported */
  uint8_t instanceCount;                /* 17: out, slots in use */
  uint8_t slotNumber;                   /* 18: in/out, slot 1 to 10 */
  uint8_t connectSlotNumber;            /* 19: in, slot of ConnectList */
  uint8_t data[DDESUB_DATA_SIZE];       /* 20: data area */
  uint8_t dataLength[3];                /* 16404: 24-bit length, use the accessors */
  uint32_t hData;                       /* 16407 */
  uint32_t eventHandler;                /* 16411: ddesub_handler_ref() of the handler, or 0 */
  uint16_t returnCode;                  /* 16415 */
  uint16_t ddeError;                    /* 16417: DMLERR_ code, low 16 bits */
  uint8_t unused16419[30];              /* 16419 */
  char serverService[DDESUB_NAME_SIZE]; /* 16449 */
  char serverTopic[DDESUB_NAME_SIZE];   /* 16704 */
  char serverItem[DDESUB_NAME_SIZE];    /* 16959 */
  uint32_t hszServerService;            /* 17214 */
  uint32_t hszServerTopic;              /* 17218 */
  uint32_t hszServerItem;               /* 17222 */
  char clientService[DDESUB_NAME_SIZE]; /* 17226 */
  char clientTopic[DDESUB_NAME_SIZE];   /* 17481 */
  char clientItem[DDESUB_NAME_SIZE];    /* 17736 */
  uint32_t hszClientService;            /* 17991 */
  uint32_t hszClientTopic;              /* 17995 */
  uint32_t hszClientItem;               /* 17999 */
  uint32_t reserved1;                   /* 18003: only ever cleared */
  uint32_t hConvList;                   /* 18007 */
  uint32_t hConv;                       /* 18011 */
  uint8_t serverEnded;                  /* 18015 */
  uint8_t clientEnded;                  /* 18016 */
} DdeSubRequest;

#pragma pack(pop)

RUZID_STATIC_ASSERT(sizeof(DdeSubRequest) == 18017, "DdeSubRequest is 18017 bytes");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, callerName) == 0, "callerName");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, role) == 8, "role");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, functionCode) == 12, "functionCode");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, maxInstances) == 16, "maxInstances");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, instanceCount) == 17, "instanceCount");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, slotNumber) == 18, "slotNumber");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, connectSlotNumber) == 19, "connectSlotNumber");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, data) == 20, "data");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, dataLength) == 16404, "dataLength");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hData) == 16407, "hData");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, eventHandler) == 16411, "eventHandler");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, returnCode) == 16415, "returnCode");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, ddeError) == 16417, "ddeError");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, serverService) == 16449, "serverService");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, serverTopic) == 16704, "serverTopic");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, serverItem) == 16959, "serverItem");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszServerService) == 17214, "hszServerService");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszServerTopic) == 17218, "hszServerTopic");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszServerItem) == 17222, "hszServerItem");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, clientService) == 17226, "clientService");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, clientTopic) == 17481, "clientTopic");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, clientItem) == 17736, "clientItem");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszClientService) == 17991, "hszClientService");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszClientTopic) == 17995, "hszClientTopic");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hszClientItem) == 17999, "hszClientItem");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, reserved1) == 18003, "reserved1");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hConvList) == 18007, "hConvList");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, hConv) == 18011, "hConv");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, serverEnded) == 18015, "serverEnded");
RUZID_STATIC_ASSERT(offsetof(DdeSubRequest, clientEnded) == 18016, "clientEnded");

/* The 24-bit dataLength: bytes 0 and 1 the low 16 bits, byte 2 the high 8. */
static inline uint32_t ddesub_data_length(const DdeSubRequest* r) {
  return (uint32_t)r->dataLength[0] | ((uint32_t)r->dataLength[1] << 8) |
         ((uint32_t)r->dataLength[2] << 16);
}
static inline void ddesub_set_data_length(DdeSubRequest* r, uint32_t n) {
  r->dataLength[0] = (uint8_t)(n & 0xFFu);
  r->dataLength[1] = (uint8_t)((n >> 8) & 0xFFu);
  r->dataLength[2] = (uint8_t)((n >> 16) & 0xFFu);
}

/* An event handler, called once per DDE event of its slot with the eight
 * DDEML values and three reply fields: serviceRegistered (in: 1 when the
 * service this client slot connects to has just registered), replyHandle
 * (out: the data handle answered to XTYP_REQUEST, XTYP_ADVREQ and
 * XTYP_WILDCONNECT; cleared to 0 before the call) and replyResult (in/out:
 * preset, returned to DDEML for every other type). cdecl: the caller removes the arguments. */
typedef int32_t(RUZID_CDECL* DdeSubEventHandler)(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                                 uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                                 uint32_t dwData1, uint32_t dwData2,
                                                 uint8_t* serviceRegistered, uint32_t* replyHandle,
                                                 int32_t* replyResult);

/* The one entry, exported as "DDESUB" and "ddesub". Clears returnCode and
 * ddeError, carries out request->functionCode, and returns the result of the
 * last routine the library called; callers judge by returnCode and ddeError. */
RUZID_API int32_t DDESUB_CALL DDESUB(DdeSubRequest* request);
RUZID_API int32_t DDESUB_CALL ddesub(DdeSubRequest* request);

/* The value to store in eventHandler for `handler`. On a 32-bit target it is
 * the handler's address. On a 64-bit target the handler is registered and a
 * small non-zero reference is returned; 0 stays "no handler", and DDESUB
 * forwards nothing for a reference it does not know. */
RUZID_API uint32_t RUZID_CDECL ddesub_handler_ref(DdeSubEventHandler handler);

/* The DDEML callback entries of slots 1 to 10. */
RUZID_API HDDEDATA CALLBACK DDECB01(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB02(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB03(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB04(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB05(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB06(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB07(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB08(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB09(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
RUZID_API HDDEDATA CALLBACK DDECB10(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);

RUZID_EXTERN_C_END

#ifdef __cplusplus
/* For C++ callers and the library: the return codes as a type of their own,
 * and their names and meanings, made from the list above. */
namespace ruzid {

enum class DdeSubCode : uint16_t {
#define DDESUB_RETURN_CODE_SCOPED(name, value, meaning) name = value,
  DDESUB_RETURN_CODES(DDESUB_RETURN_CODE_SCOPED)
#undef DDESUB_RETURN_CODE_SCOPED
};

/* Every code of the list, in its order. */
inline constexpr DdeSubCode kDdeSubCodes[] = {
#define DDESUB_RETURN_CODE_LISTED(name, value, meaning) DdeSubCode::name,
    DDESUB_RETURN_CODES(DDESUB_RETURN_CODE_LISTED)
#undef DDESUB_RETURN_CODE_LISTED
};

/* The name of a code of the list ("DDESUB_RC_BAD_SLOT"); null for any other
 * value. */
inline constexpr const char* DdeSubCodeName(DdeSubCode code) noexcept {
  switch (code) {
#define DDESUB_RETURN_CODE_NAME(name, value, meaning) \
  case DdeSubCode::name:                              \
    return #name;
    DDESUB_RETURN_CODES(DDESUB_RETURN_CODE_NAME)
#undef DDESUB_RETURN_CODE_NAME
  }
  return nullptr;
}

/* The meaning of a code of the list in words; null for any other value. */
inline constexpr const char* DdeSubCodeMeaning(DdeSubCode code) noexcept {
  switch (code) {
#define DDESUB_RETURN_CODE_MEANING(name, value, meaning) \
  case DdeSubCode::name:                                 \
    return meaning;
    DDESUB_RETURN_CODES(DDESUB_RETURN_CODE_MEANING)
#undef DDESUB_RETURN_CODE_MEANING
  }
  return nullptr;
}

}  // namespace ruzid
#endif

#endif /* RUZID_DDESUB_H_ */

/* The DDE Management Library API of this build.
 *
 * On Windows this is the system's DDEML (user32). Elsewhere it is the
 * project's in-process engine (libddeml.so): the same names, signatures and
 * constant values, declared here from the public API documentation, plus a
 * few test controls at the end. One process has one engine, so the library
 * and every peer program in the process talk to each other through it.
 *
 * On Windows, ddeml_pump() is a small message loop so that programs written
 * against this header run unchanged on both builds. */
#ifndef RUZID_DDE_H_
#define RUZID_DDE_H_

#if defined(_WIN32)

#include <windows.h>

/* After windows.h, whose types it builds on. */
#include <ddeml.h>

/* Delivers the messages waiting in this thread's queue; returns how many. */
static inline int ddeml_pump(void) {
  MSG msg;
  int n = 0;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

#else /* the engine of ddeml/ */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef DDEML_API
#define DDEML_API __attribute__((visibility("default")))
#endif

#define CALLBACK
#define WINAPI

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Opaque handles. The engine's values always fit in 32 bits. */
typedef struct HSZ__* HSZ;
typedef struct HCONV__* HCONV;
typedef struct HCONVLIST__* HCONVLIST;
typedef struct HDDEDATA__* HDDEDATA;

typedef struct tagHSZPAIR {
  HSZ hszSvc;
  HSZ hszTopic;
} HSZPAIR, *PHSZPAIR;

typedef struct _SECURITY_QUALITY_OF_SERVICE {
  DWORD Length;
  int ImpersonationLevel;
  BYTE ContextTrackingMode;
  BYTE EffectiveOnly;
} SECURITY_QUALITY_OF_SERVICE;

typedef struct tagCONVCONTEXT {
  UINT cb;
  UINT wFlags;
  UINT wCountryID;
  int iCodePage;
  DWORD dwLangID;
  DWORD dwSecurity;
  SECURITY_QUALITY_OF_SERVICE qos;
} CONVCONTEXT, *PCONVCONTEXT;

typedef HDDEDATA(CALLBACK* PFNCALLBACK)(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2,
                                        HDDEDATA hData, ULONG_PTR dwData1, ULONG_PTR dwData2);

/* Transaction classes, flags and types. */
#define XCLASS_MASK 0xFC00
#define XCLASS_BOOL 0x1000
#define XCLASS_DATA 0x2000
#define XCLASS_FLAGS 0x4000
#define XCLASS_NOTIFICATION 0x8000
#define XTYPF_NOBLOCK 0x0002
#define XTYPF_NODATA 0x0004
#define XTYPF_ACKREQ 0x0008
#define XTYP_MASK 0x00F0
#define XTYP_SHIFT 4

#define XTYP_ERROR (0x0000 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_ADVDATA (0x0010 | XCLASS_FLAGS)
#define XTYP_ADVREQ (0x0020 | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_ADVSTART (0x0030 | XCLASS_BOOL)
#define XTYP_ADVSTOP (0x0040 | XCLASS_NOTIFICATION)
#define XTYP_EXECUTE (0x0050 | XCLASS_FLAGS)
#define XTYP_CONNECT (0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK)
#define XTYP_CONNECT_CONFIRM (0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_XACT_COMPLETE (0x0080 | XCLASS_NOTIFICATION)
#define XTYP_POKE (0x0090 | XCLASS_FLAGS)
#define XTYP_REGISTER (0x00A0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_REQUEST (0x00B0 | XCLASS_DATA)
#define XTYP_DISCONNECT (0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_UNREGISTER (0x00D0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_WILDCONNECT (0x00E0 | XCLASS_DATA | XTYPF_NOBLOCK)
#define XTYP_MONITOR (0x00F0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)

/* DdeInitialize command and filter flags. */
#define APPCLASS_STANDARD 0x00000000
#define APPCLASS_MONITOR 0x00000001
#define APPCLASS_MASK 0x0000000F
#define APPCMD_CLIENTONLY 0x00000010
#define APPCMD_FILTERINITS 0x00000020
#define APPCMD_MASK 0x00000FF0
#define CBF_FAIL_SELFCONNECTIONS 0x00001000
#define CBF_FAIL_CONNECTIONS 0x00002000
#define CBF_FAIL_ADVISES 0x00004000
#define CBF_FAIL_EXECUTES 0x00008000
#define CBF_FAIL_POKES 0x00010000
#define CBF_FAIL_REQUESTS 0x00020000
#define CBF_FAIL_ALLSVRXACTIONS 0x0003F000
#define CBF_SKIP_CONNECT_CONFIRMS 0x00040000
#define CBF_SKIP_REGISTRATIONS 0x00080000
#define CBF_SKIP_UNREGISTRATIONS 0x00100000
#define CBF_SKIP_DISCONNECTS 0x00200000
#define CBF_SKIP_ALLNOTIFICATIONS 0x003C0000

/* DdeNameService. */
#define DNS_REGISTER 0x0001
#define DNS_UNREGISTER 0x0002
#define DNS_FILTERON 0x0004
#define DNS_FILTEROFF 0x0008

/* Errors. */
#define DMLERR_NO_ERROR 0
#define DMLERR_FIRST 0x4000
#define DMLERR_ADVACKTIMEOUT 0x4000
#define DMLERR_BUSY 0x4001
#define DMLERR_DATAACKTIMEOUT 0x4002
#define DMLERR_DLL_NOT_INITIALIZED 0x4003
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_LOW_MEMORY 0x4007
#define DMLERR_MEMORY_ERROR 0x4008
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400A
#define DMLERR_POKEACKTIMEOUT 0x400B
#define DMLERR_POSTMSG_FAILED 0x400C
#define DMLERR_REENTRANCY 0x400D
#define DMLERR_SERVER_DIED 0x400E
#define DMLERR_SYS_ERROR 0x400F
#define DMLERR_UNADVACKTIMEOUT 0x4010
#define DMLERR_UNFOUND_QUEUE_ID 0x4011
#define DMLERR_LAST 0x4011

/* Acknowledgement flags returned by XTYP_POKE, XTYP_EXECUTE, XTYP_ADVDATA. */
#define DDE_FACK 0x8000
#define DDE_FBUSY 0x4000
#define DDE_FDEFERUPD 0x4000
#define DDE_FACKREQ 0x8000
#define DDE_FRELEASE 0x2000
#define DDE_FREQUESTED 0x1000
#define DDE_FAPPSTATUS 0x00FF
#define DDE_FNOTPROCESSED 0x0000

/* DdeEnableCallback. */
#define EC_ENABLEALL 0
#define EC_ENABLEONE 0x0080
#define EC_DISABLE 0x0008
#define EC_QUERYWAITING 2

/* The low word of XTYP_ADVREQ's dwData1 after a late acknowledgement. */
#define CADV_LATEACK 0xFFFF

#define CBR_BLOCK ((HDDEDATA)(ULONG_PTR)0xFFFFFFFFu)
#define HDATA_APPOWNED 0x0001
#define TIMEOUT_ASYNC 0xFFFFFFFF
#define CF_TEXT 1
#define CP_WINANSI 1004
#define CP_WINUNICODE 1200

DDEML_API UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes);
DDEML_API BOOL DdeUninitialize(DWORD idInst);
DDEML_API HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ hsz2, UINT afCmd);
DDEML_API HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC);
DDEML_API HCONVLIST DdeConnectList(DWORD idInst, HSZ hszService, HSZ hszTopic, HCONVLIST hConvList,
                                   PCONVCONTEXT pCC);
DDEML_API HCONV DdeQueryNextServer(HCONVLIST hConvList, HCONV hConvPrev);
DDEML_API BOOL DdeDisconnect(HCONV hConv);
DDEML_API BOOL DdeDisconnectList(HCONVLIST hConvList);
DDEML_API HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem,
                                        UINT wFmt, UINT wType, DWORD dwTimeout, LPDWORD pdwResult);
DDEML_API HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff,
                                       HSZ hszItem, UINT wFmt, UINT afCmd);
DDEML_API DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff);
DDEML_API LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize);
DDEML_API BOOL DdeUnaccessData(HDDEDATA hData);
DDEML_API BOOL DdeFreeDataHandle(HDDEDATA hData);
DDEML_API BOOL DdePostAdvise(DWORD idInst, HSZ hszTopic, HSZ hszItem);
DDEML_API HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage);
DDEML_API DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage);
DDEML_API BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz);
DDEML_API BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz);
DDEML_API int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2);
DDEML_API UINT DdeGetLastError(DWORD idInst);
DDEML_API BOOL DdeEnableCallback(DWORD idInst, HCONV hConv, UINT wCmd);

/* ---- Engine controls (not part of DDEML) ---- */

/* Delivers the messages waiting in the thread's queue, in order, including
 * any posted while delivering; returns how many were delivered. */
DDEML_API int ddeml_pump(void);

/* Makes the next `times` calls of the DDEML function named `function` (for
 * example "DdeInitializeA") fail as that function reports failure, with
 * `error` for DdeGetLastError. */
DDEML_API void ddeml_fail_next(const char* function, unsigned times, unsigned error);

/* Ends every instance without callbacks and empties every table, including
 * the queue, the string atoms, pending failures and the call counts. */
DDEML_API void ddeml_reset(void);

/* Non-zero: DdeConnectList, DdeQueryNextServer and DdeDisconnectList behave
 * as on a platform that has no conversation lists (Wine 8's stubs): a list
 * handle of 1 that holds nothing, 0, and TRUE, with nothing connected or
 * ended. Calls are still counted and injected failures still apply. 0 turns
 * it off again, and so does ddeml_reset(). */
DDEML_API void ddeml_stub_conversation_lists(int on);

/* Non-zero: DdeClientTransaction returns TRUE for a poke that the server
 * refused (answered without DDE_FACK), as Wine 8's DDEML does: the refusal
 * is only in *pdwResult, which holds the server's flags, and DdeGetLastError
 * names no error for it. A poke the engine refuses itself (CBF_FAIL_POKES, a
 * client-only server) and a time-out still return 0. 0 turns it off again,
 * and so does ddeml_reset(). */
DDEML_API void ddeml_refused_pokes_return_true(int on);

/* How many times the DDEML function named `function` has been called since
 * the last ddeml_reset(), failed calls included. */
DDEML_API unsigned long ddeml_call_count(const char* function);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

/* The names of the transaction types and of the errors, for tools that show
 * them, one X(name) each; the values are the platform's. One name a line:
 * clang-format reflows such lists differently on every pass. */
/* clang-format off */
#define RUZID_DDE_TRANSACTION_TYPES(X) \
  X(XTYP_ERROR)            \
  X(XTYP_ADVDATA)          \
  X(XTYP_ADVREQ)           \
  X(XTYP_ADVSTART)         \
  X(XTYP_ADVSTOP)          \
  X(XTYP_EXECUTE)          \
  X(XTYP_CONNECT)          \
  X(XTYP_CONNECT_CONFIRM)  \
  X(XTYP_XACT_COMPLETE)    \
  X(XTYP_POKE)             \
  X(XTYP_REGISTER)         \
  X(XTYP_REQUEST)          \
  X(XTYP_DISCONNECT)       \
  X(XTYP_UNREGISTER)       \
  X(XTYP_WILDCONNECT)

#define RUZID_DDE_ERRORS(X) \
  X(DMLERR_ADVACKTIMEOUT)        \
  X(DMLERR_BUSY)                 \
  X(DMLERR_DATAACKTIMEOUT)       \
  X(DMLERR_DLL_NOT_INITIALIZED)  \
  X(DMLERR_DLL_USAGE)            \
  X(DMLERR_EXECACKTIMEOUT)       \
  X(DMLERR_INVALIDPARAMETER)     \
  X(DMLERR_LOW_MEMORY)           \
  X(DMLERR_MEMORY_ERROR)         \
  X(DMLERR_NOTPROCESSED)         \
  X(DMLERR_NO_CONV_ESTABLISHED)  \
  X(DMLERR_POKEACKTIMEOUT)       \
  X(DMLERR_POSTMSG_FAILED)       \
  X(DMLERR_REENTRANCY)           \
  X(DMLERR_SERVER_DIED)          \
  X(DMLERR_SYS_ERROR)            \
  X(DMLERR_UNADVACKTIMEOUT)      \
  X(DMLERR_UNFOUND_QUEUE_ID)
/* clang-format on */

#endif /* RUZID_DDE_H_ */

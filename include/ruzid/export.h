/* Linkage and calling-convention macros shared by the public headers. */
#ifndef RUZID_EXPORT_H_
#define RUZID_EXPORT_H_

#if defined(_WIN32)
/* The DLL's exports come from its module-definition file; nothing to mark. */
#define RUZID_API
#define RUZID_CDECL __cdecl
#define DDESUB_CALL __stdcall
#else
#define RUZID_API __attribute__((visibility("default")))
#define RUZID_CDECL
#define DDESUB_CALL
#endif

#ifdef __cplusplus
#define RUZID_EXTERN_C_BEGIN extern "C" {
#define RUZID_EXTERN_C_END }
#define RUZID_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RUZID_EXTERN_C_BEGIN
#define RUZID_EXTERN_C_END
#define RUZID_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif /* RUZID_EXPORT_H_ */

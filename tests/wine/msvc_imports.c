/* A program made with Microsoft's conventions (compiled for
 * i686-pc-windows-msvc, linked by lld-link against lib/ruzid.lib alone, with
 * no C run-time): it imports every export of ruzid.dll through the public
 * headers' declarations, so it starts only when the import library names
 * each one as the DLL exports it. It calls ruzid_bind_host(NULL), which
 * returns the bridge to finding the host routines by name, and exits with
 * 0. */
#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"

/* Every import; read through volatile, so that none is optimised away. */
static const void* volatile const kImports[] = {(const void*)&RUZID,
                                                (const void*)&RUZID0CLIENT,
                                                (const void*)&RUZID0SERVER,
                                                (const void*)&RUZID0TERM,
                                                (const void*)&RUZID0UPDATE,
                                                (const void*)&DDESUB,
                                                (const void*)&ddesub,
                                                (const void*)&DDECB01,
                                                (const void*)&DDECB02,
                                                (const void*)&DDECB03,
                                                (const void*)&DDECB04,
                                                (const void*)&DDECB05,
                                                (const void*)&DDECB06,
                                                (const void*)&DDECB07,
                                                (const void*)&DDECB08,
                                                (const void*)&DDECB09,
                                                (const void*)&DDECB10,
                                                (const void*)&ruzid_bind_host,
                                                (const void*)&ddesub_handler_ref};

/* The entry the loader calls, with the process environment block. */
unsigned long __stdcall ImportsEntry(void* peb) {
  (void)peb;
  unsigned long missing = 0;
  for (unsigned i = 0; i < sizeof kImports / sizeof kImports[0]; ++i) {
    if (kImports[i] == 0) ++missing;
  }
  ruzid_bind_host(0);
  return missing;
}

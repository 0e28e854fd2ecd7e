#include "ddesub/wine_platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ruzid::ddesub {

#if defined(_WIN32)

// Wine's ntdll exports its version; Windows' does not.
bool RunsOnWine() {
  static const bool kWine = [] {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return kWine;
}

#else

bool RunsOnWine() {
  return false;
}

#endif

}  // namespace ruzid::ddesub

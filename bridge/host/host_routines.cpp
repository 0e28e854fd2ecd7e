#include "bridge/host/host_routines.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs; version 2 names K32EnumProcessModules,
// which kernel32 itself exports.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <psapi.h>
#else
#include <dlfcn.h>
#endif

namespace ruzid::host {

namespace {

// The routines bound with ruzid_bind_host, and those found by name. The
// lookup runs once; binding and unbinding only switch between the two.
struct Binding {
  bool explicitlyBound = false;
  RuzidHostRoutines bound{};
  bool lookedUp = false;
  RuzidHostRoutines found{};
};

Binding& State() {
  static Binding binding;
  return binding;
}

// An exported symbol's address as a function pointer of type F. Copied
// bytewise: the languages allow no direct cast between object and function
// pointers that every compiler accepts without a warning.
template <typename F, typename P>
F AsRoutine(P address) {
  static_assert(sizeof(F) == sizeof(P));
  F routine = nullptr;
  std::memcpy(&routine, &address, sizeof routine);
  return routine;
}

#if defined(_WIN32)

// The executable's module first, then every other module of the process.
template <typename F>
F FindByName(const char* name) {
  HMODULE executable = GetModuleHandleA(nullptr);
  if (executable != nullptr) {
    if (FARPROC p = GetProcAddress(executable, name)) return AsRoutine<F>(p);
  }
  HANDLE process = GetCurrentProcess();
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!K32EnumProcessModules(process, modules, sizeof modules, &needed)) return nullptr;
  const DWORD count = needed / sizeof(HMODULE) < 1024 ? needed / sizeof(HMODULE) : 1024;
  for (DWORD i = 0; i < count; ++i) {
    if (modules[i] == executable) continue;
    if (FARPROC p = GetProcAddress(modules[i], name)) return AsRoutine<F>(p);
  }
  return nullptr;
}

#else

template <typename F>
F FindByName(const char* name) {
  void* p = dlsym(RTLD_DEFAULT, name);
  return p != nullptr ? AsRoutine<F>(p) : nullptr;
}

#endif

}  // namespace

const RuzidHostRoutines& Routines() {
  Binding& b = State();
  if (b.explicitlyBound) {
    return b.bound;
  }
  if (!b.lookedUp) {
    b.found.osInfo = FindByName<decltype(b.found.osInfo)>("GxOsInfo");
    b.found.registerCd = FindByName<decltype(b.found.registerCd)>("GxRegisterCd");
    b.found.tessel2 = FindByName<decltype(b.found.tessel2)>("Tessel2");
    b.lookedUp = true;
  }
  return b.found;
}

}  // namespace ruzid::host

extern "C" RUZID_API void RUZID_CDECL ruzid_bind_host(const RuzidHostRoutines* routines) {
  // Copies three pointers and sets a flag: nothing here can throw.
  ruzid::host::Binding& b = ruzid::host::State();
  if (routines == nullptr) {
    b.explicitlyBound = false;
    b.bound = RuzidHostRoutines{};
    return;
  }
  b.bound = *routines;
  b.explicitlyBound = true;
}

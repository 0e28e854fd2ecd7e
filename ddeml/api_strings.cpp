// String handles.
#include <cstring>

#include "engine.h"

using namespace ddeml;

namespace {
constexpr std::size_t kMaxName = 255;

bool knownCodePage(int cp) {
  return cp == 0 || cp == CP_WINANSI;
}
}  // namespace

extern "C" {

HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage) {
  return guarded<HSZ>(nullptr, [&]() -> HSZ {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::CreateStringHandle, &error)) {
      e.fail(idInst, error);
      return nullptr;
    }
    Instance* inst = e.instances.find(idInst);
    if (!inst) return nullptr;
    const std::size_t len = psz ? strnlen(psz, kMaxName + 1) : 0;
    if (!knownCodePage(iCodePage) || len == 0 || len > kMaxName) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    const uint32_t hsz = e.strings.acquire(idInst, std::string_view(psz, len));
    if (hsz == 0) e.fail(idInst, DMLERR_MEMORY_ERROR);
    return as<HSZ>(hsz);
  });
}

DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage) {
  return guarded<DWORD>(0, [&]() -> DWORD {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::QueryString, &error)) {
      e.fail(idInst, error);
      return 0;
    }
    Instance* inst = e.instances.find(idInst);
    if (!inst) return 0;
    const std::string* text = e.strings.text(raw(hsz));
    if (!text || !knownCodePage(iCodePage)) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return 0;
    }
    if (!psz) return static_cast<DWORD>(text->size());
    if (cchMax == 0) return 0;
    const std::size_t n = std::min<std::size_t>(text->size(), cchMax - 1);
    std::memcpy(psz, text->data(), n);
    psz[n] = '\0';
    return static_cast<DWORD>(n);
  });
}

BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::FreeStringHandle, &error)) {
      e.fail(idInst, error);
      return FALSE;
    }
    Instance* inst = e.instances.find(idInst);
    if (!inst) return FALSE;
    if (!e.strings.release(idInst, raw(hsz))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    return TRUE;
  });
}

BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::KeepStringHandle, &error)) {
      e.fail(idInst, error);
      return FALSE;
    }
    Instance* inst = e.instances.find(idInst);
    if (!inst) return FALSE;
    if (!e.strings.keep(idInst, raw(hsz))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    return TRUE;
  });
}

int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
  return guarded<int>(0, [&]() -> int {
    Engine& e = engine();
    unsigned error;
    e.calls.enter(Fn::CmpStringHandles, &error);  // nothing to fail: counted only
    return e.strings.compare(raw(hsz1), raw(hsz2));
  });
}

}  // extern "C"

// String handles.
#include <cstring>

#include "ddeml/engine.h"

using namespace ruzid::ddeml;

namespace {
// The longest name accepted, in bytes without the terminator.
constexpr std::size_t kMaxName = 255;

bool KnownCodePage(int cp) {
  return cp == 0 || cp == CP_WINANSI;
}
}  // namespace

extern "C" {

HSZ DdeCreateStringHandleA(DWORD idInst, LPCSTR psz, int iCodePage) {
  return Guarded<HSZ>(nullptr, [&]() -> HSZ {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kCreateStringHandle, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return nullptr;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return nullptr;
    // Looks at no more than 256 bytes: a 255-byte name passes, while anything longer measures 256
    // and is refused. A null psz counts as length 0 and is refused like an empty string.
    const std::size_t len = psz ? strnlen(psz, kMaxName + 1) : 0;
    if (!KnownCodePage(iCodePage) || len == 0 || len > kMaxName) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    const uint32_t hsz = e.strings.Acquire(InstanceOf(idInst), std::string_view(psz, len));
    if (hsz == 0) e.Fail(InstanceOf(idInst), DMLERR_MEMORY_ERROR);
    return As<HSZ>(hsz);
  });
}

// The DDEML API's own signature.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
DWORD DdeQueryStringA(DWORD idInst, HSZ hsz, LPSTR psz, DWORD cchMax, int iCodePage) {
  // The handle and code page are checked before psz, so a bad handle sets lastError even when only
  // the length is asked for.
  return Guarded<DWORD>(0, [&]() -> DWORD {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kQueryString, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return 0;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return 0;
    const std::string* text = e.strings.Text(Raw(hsz));
    if (!text || !KnownCodePage(iCodePage)) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return 0;
    }
    // A null buffer asks for the length, which leaves out the terminator; the caller must allocate
    // one byte more.
    if (!psz) return static_cast<DWORD>(text->size());
    // Without this return, cchMax - 1 would wrap round to a huge count and the copy would overrun
    // the buffer.
    if (cchMax == 0) return 0;
    // Cuts the text to leave room for the terminator: seven characters with cchMax 4 copy three,
    // and 3 is returned. Truncation sets no error.
    const std::size_t n = std::min<std::size_t>(text->size(), cchMax - 1);
    std::memcpy(psz, text->data(), n);
    psz[n] = '\0';
    return static_cast<DWORD>(n);
  });
}

BOOL DdeFreeStringHandle(DWORD idInst, HSZ hsz) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kFreeStringHandle, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return FALSE;
    // The use is given up in the name of the calling instance; a refusal shows as FALSE with
    // DMLERR_INVALIDPARAMETER.
    if (!e.strings.Release(InstanceOf(idInst), Raw(hsz))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    return TRUE;
  });
}

BOOL DdeKeepStringHandle(DWORD idInst, HSZ hsz) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kKeepStringHandle, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return FALSE;
    if (!e.strings.Keep(InstanceOf(idInst), Raw(hsz))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    return TRUE;
  });
}

// Takes no instance id, so there is nowhere to record an error; an injected failure does not
// change the result.
int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
  return Guarded<int>(0, [&]() -> int {
    Engine& e = TheEngine();
    unsigned error;
    e.calls.Enter(Fn::kCmpStringHandles, &error);  // nothing to fail: counted only
    return e.strings.Compare(Raw(hsz1), Raw(hsz2));
  });
}

}  // extern "C"

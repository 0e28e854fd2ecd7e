// Data handles.
#include <cstring>

#include "engine.h"

using namespace ddeml;

namespace {
// Larger objects are refused as DMLERR_MEMORY_ERROR rather than attempted.
constexpr DWORD kMaxDataSize = 64u << 20;

// The owner of a live data handle or, for a freed one, its last owner.
uint32_t ownerOf(const Engine& e, uint32_t hdata) {
  const DataObject* d = e.data.find(hdata);
  return d ? d->owner : e.data.formerHolder(hdata);
}
}  // namespace

extern "C" {

HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem,
                             UINT wFmt, UINT afCmd) {
  return guarded<HDDEDATA>(nullptr, [&]() -> HDDEDATA {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::CreateDataHandle, &error)) {
      e.fail(idInst, error);
      return nullptr;
    }
    Instance* inst = e.instances.find(idInst);
    if (!inst) return nullptr;
    const uint32_t item = raw(hszItem);
    if ((item != 0 && !e.strings.valid(item)) || (afCmd & ~UINT{HDATA_APPOWNED})) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    if (cb > kMaxDataSize) {
      inst->lastError = DMLERR_MEMORY_ERROR;
      return nullptr;
    }
    std::vector<BYTE> bytes(cb);
    if (pSrc && cb > 0) std::memcpy(bytes.data(), pSrc + cbOff, cb);
    const uint32_t h =
        e.makeData(idInst, std::move(bytes), item, wFmt, (afCmd & HDATA_APPOWNED) != 0, false);
    if (h == 0) e.fail(idInst, DMLERR_MEMORY_ERROR);
    return as<HDDEDATA>(h);
  });
}

DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff) {
  return guarded<DWORD>(0, [&]() -> DWORD {
    Engine& e = engine();
    const uint32_t h = raw(hData);
    unsigned error;
    if (e.calls.enter(Fn::GetData, &error)) {
      e.fail(ownerOf(e, h), error);
      return 0;
    }
    const DataObject* d = e.data.find(h);
    if (!d) {
      e.fail(e.data.formerHolder(h), DMLERR_INVALIDPARAMETER);
      return 0;
    }
    const DWORD size = static_cast<DWORD>(d->bytes.size());
    if (!pDst) return size;
    if (cbOff > size) {
      e.fail(d->owner, DMLERR_INVALIDPARAMETER);
      return 0;
    }
    const DWORD n = std::min(cbMax, size - cbOff);
    if (n > 0) std::memcpy(pDst, d->bytes.data() + cbOff, n);
    return n;
  });
}

LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize) {
  return guarded<LPBYTE>(nullptr, [&]() -> LPBYTE {
    Engine& e = engine();
    const uint32_t h = raw(hData);
    unsigned error;
    if (e.calls.enter(Fn::AccessData, &error)) {
      e.fail(ownerOf(e, h), error);
      return nullptr;
    }
    DataObject* d = e.data.find(h);
    if (!d) {
      e.fail(e.data.formerHolder(h), DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    if (pcbDataSize) *pcbDataSize = static_cast<DWORD>(d->bytes.size());
    static BYTE empty = 0;  // an empty object still gives a usable pointer
    return d->bytes.empty() ? &empty : d->bytes.data();
  });
}

BOOL DdeUnaccessData(HDDEDATA hData) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = engine();
    const uint32_t h = raw(hData);
    unsigned error;
    if (e.calls.enter(Fn::UnaccessData, &error)) {
      e.fail(ownerOf(e, h), error);
      return FALSE;
    }
    if (!e.data.find(h)) {
      e.fail(e.data.formerHolder(h), DMLERR_INVALIDPARAMETER);
      return FALSE;
    }
    return TRUE;
  });
}

BOOL DdeFreeDataHandle(HDDEDATA hData) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = engine();
    const uint32_t h = raw(hData);
    unsigned error;
    if (e.calls.enter(Fn::FreeDataHandle, &error)) {
      e.fail(ownerOf(e, h), error);
      return FALSE;
    }
    const DataObject* d = e.data.find(h);
    if (!d || d->engineHeld) {
      // A handle lent to a callback stays the engine's.
      e.fail(d ? d->owner : e.data.formerHolder(h), DMLERR_INVALIDPARAMETER);
      return FALSE;
    }
    e.freeData(h);
    return TRUE;
  });
}

}  // extern "C"

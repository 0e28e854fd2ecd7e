// Data handles.
#include <cstring>

#include "ddeml/engine.h"

using namespace ruzid::ddeml;

namespace {
// Larger objects are refused as DMLERR_MEMORY_ERROR rather than attempted.
constexpr DWORD kMaxDataSize = 64u << 20;

// The owner of a live data handle or, for a freed one, its last owner.
InstanceId OwnerOf(const Engine& e, uint32_t hdata) {
  const DataObject* d = e.data.Find(hdata);
  return d ? d->owner : e.data.FormerHolder(hdata);
}
}  // namespace

extern "C" {

HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem,
                             UINT wFmt, UINT afCmd) {
  // The arguments are checked before anything is allocated, and a failure returns a null handle.
  // The reason is kept as an error on the instance, unless idInst names none, in which case the
  // call just returns null.
  return Guarded<HDDEDATA>(nullptr, [&]() -> HDDEDATA {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kCreateDataHandle, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return nullptr;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return nullptr;
    const uint32_t item = Raw(hszItem);
    // Item 0 is allowed and means no item name. Any flag bit besides HDATA_APPOWNED is refused.
    if ((item != 0 && !e.strings.Valid(item)) || (afCmd & ~UINT{HDATA_APPOWNED})) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    if (cb > kMaxDataSize) {
      inst->lastError = DMLERR_MEMORY_ERROR;
      return nullptr;
    }
    // The buffer starts zeroed, so a null pSrc yields a handle to cb zero bytes.
    std::vector<BYTE> bytes(cb);
    // cbOff shifts the source, not the destination: with cb 10 and cbOff 4, source bytes 4 to 13
    // land at the start of the object.
    if (pSrc && cb > 0) std::memcpy(bytes.data(), pSrc + cbOff, cb);
    // engineHeld is false because the caller holds this handle, which is what lets
    // DdeFreeDataHandle accept it.
    const uint32_t h = e.MakeData(DataObject{.owner = InstanceOf(idInst),
                                             .bytes = std::move(bytes),
                                             .item = item,
                                             .format = wFmt,
                                             .appOwned = (afCmd & HDATA_APPOWNED) != 0,
                                             .engineHeld = false});
    if (h == 0) e.Fail(InstanceOf(idInst), DMLERR_MEMORY_ERROR);
    return As<HDDEDATA>(h);
  });
}

DWORD DdeGetData(HDDEDATA hData, LPBYTE pDst, DWORD cbMax, DWORD cbOff) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hData);
    unsigned error;
    if (e.calls.Enter(Fn::kGetData, &error)) {
      // There is no instance argument here, so the error goes to the instance OwnerOf derives from
      // the handle.
      e.Fail(OwnerOf(e, h), error);
      return 0;
    }
    const DataObject* d = e.data.Find(h);
    if (!d) {
      e.Fail(e.data.FormerHolder(h), DMLERR_INVALIDPARAMETER);
      return 0;
    }
    const DWORD size = static_cast<DWORD>(d->bytes.size());
    // A null destination asks for the full size; cbMax and cbOff are ignored.
    if (!pDst) return size;
    // This check also keeps size - cbOff below from wrapping around. An offset equal to the size
    // passes and copies 0 bytes without an error.
    if (cbOff > size) {
      e.Fail(d->owner, DMLERR_INVALIDPARAMETER);
      return 0;
    }
    // With 10 bytes, cbOff 8 and cbMax 5, this gives 2.
    const DWORD n = std::min(cbMax, size - cbOff);
    if (n > 0) std::memcpy(pDst, d->bytes.data() + cbOff, n);
    return n;
  });
}

LPBYTE DdeAccessData(HDDEDATA hData, LPDWORD pcbDataSize) {
  return Guarded<LPBYTE>(nullptr, [&]() -> LPBYTE {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hData);
    unsigned error;
    if (e.calls.Enter(Fn::kAccessData, &error)) {
      e.Fail(OwnerOf(e, h), error);
      return nullptr;
    }
    DataObject* d = e.data.Find(h);
    if (!d) {
      e.Fail(e.data.FormerHolder(h), DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    if (pcbDataSize) *pcbDataSize = static_cast<DWORD>(d->bytes.size());
    static BYTE empty = 0;  // an empty object still gives a usable pointer
    // The pointer leads straight into the object's own bytes, not to a copy, so it must not be
    // used once the handle is freed.
    return d->bytes.empty() ? &empty : d->bytes.data();
  });
}

BOOL DdeUnaccessData(HDDEDATA hData) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hData);
    unsigned error;
    if (e.calls.Enter(Fn::kUnaccessData, &error)) {
      e.Fail(OwnerOf(e, h), error);
      return FALSE;
    }
    // DdeAccessData takes no lock or count, so there is nothing to undo and only the handle is
    // checked.
    if (!e.data.Find(h)) {
      e.Fail(e.data.FormerHolder(h), DMLERR_INVALIDPARAMETER);
      return FALSE;
    }
    return TRUE;
  });
}

BOOL DdeFreeDataHandle(HDDEDATA hData) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hData);
    unsigned error;
    if (e.calls.Enter(Fn::kFreeDataHandle, &error)) {
      e.Fail(OwnerOf(e, h), error);
      return FALSE;
    }
    const DataObject* d = e.data.Find(h);
    if (!d || d->engineHeld) {
      // A handle lent to a callback stays the engine's.
      e.Fail(d ? d->owner : e.data.FormerHolder(h), DMLERR_INVALIDPARAMETER);
      return FALSE;
    }
    e.FreeData(h);
    return TRUE;
  });
}

}  // extern "C"

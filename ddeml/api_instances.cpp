// Instances, service names, errors and the engine controls.
#include <cstdio>
#include <string>

#include "ddeml/engine.h"

using namespace ruzid::ddeml;

namespace {

// The monitor filters (the top byte) are accepted and have no effect here.
constexpr DWORD kMonitorFlags = 0xFF000000u;
// DdeInitializeA rejects a call that sets any bit outside this mask, whether it makes a new
// instance or updates an old one.
constexpr DWORD kKnownInitFlags = APPCLASS_MASK | APPCMD_MASK | CBF_FAIL_ALLSVRXACTIONS |
                                  CBF_SKIP_ALLNOTIFICATIONS | kMonitorFlags;

bool Registered(const Instance& inst, uint32_t service) {
  for (const Registration& reg : inst.services)
    if (reg.service == service) return true;
  return false;
}

// Checks everything before it changes anything, so a refused call leaves filter and registrations
// as they were and only sets lastError. One call may combine a filter change with a register or an
// unregister.
HDDEDATA NameService(InstanceId id, uint32_t hsz1, UINT afCmd) {
  Engine& e = TheEngine();
  Instance* inst = e.instances.Find(id);
  if (!inst) return nullptr;
  if (inst->flags & (APPCMD_CLIENTONLY | APPCLASS_MONITOR)) {
    inst->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  const bool reg = afCmd & DNS_REGISTER, unreg = afCmd & DNS_UNREGISTER;
  const bool on = afCmd & DNS_FILTERON, off = afCmd & DNS_FILTEROFF;
  // A null hsz1 passes only without DNS_REGISTER; together with DNS_UNREGISTER it means every name
  // of the instance.
  if ((reg && unreg) || (on && off) || !(reg || unreg || on || off) ||
      (afCmd & ~UINT{DNS_REGISTER | DNS_UNREGISTER | DNS_FILTERON | DNS_FILTEROFF}) ||
      ((reg || (unreg && hsz1 != 0)) && !e.strings.Valid(hsz1))) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  if (unreg && hsz1 != 0 && !Registered(*inst, hsz1)) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  if (on) inst->filterNames = true;
  if (off) inst->filterNames = false;
  // Registering a name twice succeeds without a second entry or a second broadcast.
  if (reg && !Registered(*inst, hsz1)) {
    // Eight hex digits, two parentheses and the terminator take 11 of the 16 bytes; an id value of
    // 0x1A gives "(0000001A)".
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "(%08X)", IdInst(id));
    Registration r;
    r.service = hsz1;
    r.instanceName = e.strings.Acquire(kNoInstance, *e.strings.Text(hsz1) + suffix);
    r.order = e.nextRegistrationOrder++;
    // The registration holds its own use of the service name, which the unregister branch gives
    // back.
    e.strings.Retain(hsz1);
    inst->services.push_back(r);
    // Passes the local r, not the vector's element, so a change to inst->services during the
    // broadcast cannot invalidate it.
    e.Broadcast(id, XTYP_REGISTER, r);
  }
  if (unreg) {
    std::vector<Registration> gone;
    std::vector<Registration> kept;
    for (const Registration& r : inst->services)
      (hsz1 == 0 || r.service == hsz1 ? gone : kept).push_back(r);
    // The list is replaced before the first notice goes out, and the loop walks the local copy.
    // The names are given up only after their own notice, which still carries them.
    inst->services = std::move(kept);
    for (const Registration& r : gone) {
      e.Broadcast(id, XTYP_UNREGISTER, r);
      e.strings.Unretain(r.service);
      e.strings.Unretain(r.instanceName);
    }
  }
  return As<HDDEDATA>(1);
}

}  // namespace

extern "C" {

// A zero *pidInst asks for a new instance, whose id is written back only on success; a nonzero one
// must name a live instance.
UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes) {
  return Guarded<UINT>(DMLERR_SYS_ERROR, [&]() -> UINT {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kInitialize, &error)) {
      if (pidInst) e.Fail(InstanceOf(*pidInst), error);
      return error;
    }
    if (!pidInst || !pfnCallback || ulRes != 0 || (afCmd & ~kKnownInitFlags))
      return DMLERR_INVALIDPARAMETER;
    if (*pidInst != 0) {
      Instance* inst = e.instances.Find(InstanceOf(*pidInst));
      if (!inst) return DMLERR_INVALIDPARAMETER;
      // The new flags replace the old set rather than adding to it; registrations and lastError
      // stay.
      inst->callback = pfnCallback;
      inst->flags = afCmd;
      return DMLERR_NO_ERROR;
    }
    Instance inst;
    inst.callback = pfnCallback;
    inst.flags = afCmd;
    const InstanceId id = e.instances.Insert(std::move(inst));
    if (id == kNoInstance) return DMLERR_SYS_ERROR;
    e.instanceOrder.push_back(id);
    *pidInst = IdInst(id);
    return DMLERR_NO_ERROR;
  });
}

BOOL DdeUninitialize(DWORD idInst) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kUninitialize, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return FALSE;
    }
    if (!e.instances.Find(InstanceOf(idInst))) return FALSE;
    e.EndInstance(InstanceOf(idInst));
    return TRUE;
  });
}

HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ /*hsz2: reserved*/, UINT afCmd) {
  return Guarded<HDDEDATA>(nullptr, [&]() -> HDDEDATA {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kNameService, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return nullptr;
    }
    return NameService(InstanceOf(idInst), Raw(hsz1), afCmd);
  });
}

// Reading clears the stored error, so a second call in a row gives DMLERR_NO_ERROR. An injected
// failure is returned directly and leaves the stored one in place.
UINT DdeGetLastError(DWORD idInst) {
  return Guarded<UINT>(DMLERR_SYS_ERROR, [&]() -> UINT {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kGetLastError, &error)) return error;
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
    const UINT last = inst->lastError;
    inst->lastError = DMLERR_NO_ERROR;
    return last;
  });
}

int ddeml_pump(void) {
  return Guarded<int>(0, [] { return TheEngine().Pump(); });
}

// Replaces whatever was still pending for that function, so times = 0 cancels it. An unknown name
// is ignored.
void ddeml_fail_next(const char* function, unsigned times, unsigned error) {
  Fn fn;
  if (CallControl::Lookup(function, &fn)) TheEngine().calls.FailNext(fn, {times, error});
}

void ddeml_reset(void) {
  Guarded<int>(0, [] {
    TheEngine().Reset();
    return 0;
  });
}

// Includes calls that failed by injection, as Enter counts before it decides. An unknown name
// gives 0, just like a function not yet called.
unsigned long ddeml_call_count(const char* function) {
  Fn fn;
  return CallControl::Lookup(function, &fn) ? TheEngine().calls.Count(fn) : 0;
}

}  // extern "C"

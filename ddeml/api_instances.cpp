// Instances, service names, errors and the engine controls.
#include <cstdio>
#include <string>

#include "engine.h"

using namespace ddeml;

namespace {

// The monitor filters (the top byte) are accepted and have no effect here.
constexpr DWORD kMonitorFlags = 0xFF000000u;
constexpr DWORD kKnownInitFlags = APPCLASS_MASK | APPCMD_MASK | CBF_FAIL_ALLSVRXACTIONS |
                                  CBF_SKIP_ALLNOTIFICATIONS | kMonitorFlags;

bool registered(const Instance& inst, uint32_t service) {
  for (const Registration& reg : inst.services)
    if (reg.service == service) return true;
  return false;
}

HDDEDATA nameService(uint32_t idInst, uint32_t hsz1, UINT afCmd) {
  Engine& e = engine();
  Instance* inst = e.instances.find(idInst);
  if (!inst) return nullptr;
  if (inst->flags & (APPCMD_CLIENTONLY | APPCLASS_MONITOR)) {
    inst->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  const bool reg = afCmd & DNS_REGISTER, unreg = afCmd & DNS_UNREGISTER;
  const bool on = afCmd & DNS_FILTERON, off = afCmd & DNS_FILTEROFF;
  if ((reg && unreg) || (on && off) || !(reg || unreg || on || off) ||
      (afCmd & ~UINT{DNS_REGISTER | DNS_UNREGISTER | DNS_FILTERON | DNS_FILTEROFF}) ||
      ((reg || (unreg && hsz1 != 0)) && !e.strings.valid(hsz1))) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  if (unreg && hsz1 != 0 && !registered(*inst, hsz1)) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  if (on) inst->filterNames = true;
  if (off) inst->filterNames = false;
  if (reg && !registered(*inst, hsz1)) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "(%08X)", static_cast<unsigned>(idInst));
    Registration r;
    r.service = hsz1;
    r.instanceName = e.strings.acquire(0, *e.strings.text(hsz1) + suffix);
    r.order = e.nextRegistrationOrder++;
    e.strings.retain(hsz1);
    inst->services.push_back(r);
    e.broadcast(idInst, XTYP_REGISTER, r);
  }
  if (unreg) {
    std::vector<Registration> gone;
    std::vector<Registration> kept;
    for (const Registration& r : inst->services)
      (hsz1 == 0 || r.service == hsz1 ? gone : kept).push_back(r);
    inst->services = std::move(kept);
    for (const Registration& r : gone) {
      e.broadcast(idInst, XTYP_UNREGISTER, r);
      e.strings.unretain(r.service);
      e.strings.unretain(r.instanceName);
    }
  }
  return as<HDDEDATA>(1);
}

}  // namespace

extern "C" {

UINT DdeInitializeA(LPDWORD pidInst, PFNCALLBACK pfnCallback, DWORD afCmd, DWORD ulRes) {
  return guarded<UINT>(DMLERR_SYS_ERROR, [&]() -> UINT {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::Initialize, &error)) {
      if (pidInst) e.fail(*pidInst, error);
      return error;
    }
    if (!pidInst || !pfnCallback || ulRes != 0 || (afCmd & ~kKnownInitFlags))
      return DMLERR_INVALIDPARAMETER;
    if (*pidInst != 0) {
      Instance* inst = e.instances.find(*pidInst);
      if (!inst) return DMLERR_INVALIDPARAMETER;
      inst->callback = pfnCallback;
      inst->flags = afCmd;
      return DMLERR_NO_ERROR;
    }
    Instance inst;
    inst.callback = pfnCallback;
    inst.flags = afCmd;
    const uint32_t id = e.instances.insert(std::move(inst));
    if (id == 0) return DMLERR_SYS_ERROR;
    e.instanceOrder.push_back(id);
    *pidInst = id;
    return DMLERR_NO_ERROR;
  });
}

BOOL DdeUninitialize(DWORD idInst) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::Uninitialize, &error)) {
      e.fail(idInst, error);
      return FALSE;
    }
    if (!e.instances.find(idInst)) return FALSE;
    e.endInstance(idInst);
    return TRUE;
  });
}

HDDEDATA DdeNameService(DWORD idInst, HSZ hsz1, HSZ /*hsz2: reserved*/, UINT afCmd) {
  return guarded<HDDEDATA>(nullptr, [&]() -> HDDEDATA {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::NameService, &error)) {
      e.fail(idInst, error);
      return nullptr;
    }
    return nameService(idInst, raw(hsz1), afCmd);
  });
}

UINT DdeGetLastError(DWORD idInst) {
  return guarded<UINT>(DMLERR_SYS_ERROR, [&]() -> UINT {
    Engine& e = engine();
    unsigned error;
    if (e.calls.enter(Fn::GetLastError, &error)) return error;
    Instance* inst = e.instances.find(idInst);
    if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
    const UINT last = inst->lastError;
    inst->lastError = DMLERR_NO_ERROR;
    return last;
  });
}

int ddeml_pump(void) {
  return guarded<int>(0, [] { return engine().pump(); });
}

void ddeml_fail_next(const char* function, unsigned times, unsigned error) {
  Fn fn;
  if (CallControl::lookup(function, &fn)) engine().calls.failNext(fn, times, error);
}

void ddeml_reset(void) {
  guarded<int>(0, [] {
    engine().reset();
    return 0;
  });
}

unsigned long ddeml_call_count(const char* function) {
  Fn fn;
  return CallControl::lookup(function, &fn) ? engine().calls.count(fn) : 0;
}

}  // extern "C"

// A plain DDEML server in its own process for the burst test: it knows
// nothing of the library, only DDE.
//
//   wine_dde_burst_server_peer.exe READY_EVENT
//
// Registers RZBURSTSRV and signals the ready event; topic Burst, the items
// of burst_scenario.h. Runs until the stop event (the ready event's name
// with "-stop") is signalled, then prints its counts and exits 0.
#include <cstdio>
#include <cstring>
#include <string>

#include "burst_scenario.h"
#include "message_wait.h"
#include "ruzid/dde.h"

namespace {

using namespace ruzid::wine::burst_scenario;

DWORD g_inst = 0;
std::string g_value = kFirstValue;
int g_requests = 0, g_pokes = 0, g_executes = 0, g_refused = 0;

std::string HszText(HSZ hsz) {
  char text[256] = {};
  DdeQueryStringA(g_inst, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

std::string DataText(HDDEDATA data) {
  char text[512] = {};
  if (data != nullptr) DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
  return text;
}

HDDEDATA Text(const std::string& text, HSZ item) {
  return DdeCreateDataHandle(g_inst, reinterpret_cast<LPBYTE>(const_cast<char*>(text.c_str())),
                             static_cast<DWORD>(text.size() + 1), 0, item, CF_TEXT, 0);
}

HDDEDATA Answer(HSZ item) {
  const std::string name = HszText(item);
  if (name == "Item1") return Text(g_value, item);
  if (name == "Pokes") return Text(std::to_string(g_pokes), item);
  if (name == "Executes") return Text(std::to_string(g_executes), item);
  for (const char* known : kItems) {
    if (name == known) return Text(name, item);
  }
  ++g_refused;
  return nullptr;
}

HDDEDATA Flag(ULONG_PTR value) {
  return reinterpret_cast<HDDEDATA>(value);
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                           ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return Flag(HszText(hsz1) == kTopic);
    case XTYP_REQUEST:
      ++g_requests;
      return Answer(hsz2);
    case XTYP_POKE:
      if (HszText(hsz2) != "Item1") return Flag(0);
      ++g_pokes;
      g_value = DataText(data);
      return Flag(DDE_FACK);
    case XTYP_ADVSTART:
      return Flag(HszText(hsz2) == "Item1");
    case XTYP_ADVREQ:
      return Text(g_value, hsz2);
    case XTYP_EXECUTE:
      if (DataText(data) != kCount) return Flag(0);
      ++g_executes;
      return Flag(DDE_FACK);
    default:
      return nullptr;
  }
}

int Run(const std::string& readyName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName.c_str());
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, (readyName + kStopSuffix).c_str());
  if (ready == nullptr || stop == nullptr) return 1;
  if (DdeInitializeA(&g_inst, &Callback, CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0) !=
      DMLERR_NO_ERROR) {
    return 1;
  }
  HSZ service = DdeCreateStringHandleA(g_inst, kService, CP_WINANSI);
  DdeNameService(g_inst, service, nullptr, DNS_REGISTER);
  SetEvent(ready);
  CloseHandle(ready);
  const bool stopped = ruzid::wine::PumpUntilSignalled(&stop, 1, kServerRunLimitMs) == 0;
  CloseHandle(stop);
  std::printf("burst server at %lu (stopped %d): requests %d (refused %d), pokes %d, executes %d\n",
              GetTickCount(), stopped, g_requests, g_refused, g_pokes, g_executes);
  std::fflush(stdout);
  DdeNameService(g_inst, nullptr, nullptr, DNS_UNREGISTER);
  DdeUninitialize(g_inst);
  return stopped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

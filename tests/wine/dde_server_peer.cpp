// A plain DDEML server in its own process, the other side of the form-client
// test: it knows nothing of the library, only DDE.
//
//   wine_dde_server_peer.exe READY_EVENT
//
// Registers RZPLAINSRV and signals the host's event. Topic Quotes, item
// Price: requests and advise requests are answered with its value; a poke
// of Price sets the value, and once the poke has been answered the links
// are advised, from the program's message loop; executes are recorded. The
// command "[hangup]" ends the conversation from this side with DdeDisconnect
// and, a moment later, ends the instance and the program. Prints a line per
// event it handled and its counts at the end; exits 0 when it was asked for
// Price, had an advise link on Price that it advised, was poked with the
// expected value and sent the expected command.
#include <cstdio>
#include <cstring>
#include <string>

#include "form_client_scenario.h"
#include "message_wait.h"
#include "ruzid/dde.h"

namespace {

using namespace ruzid::wine::client_scenario;

DWORD g_inst = 0;
HSZ g_service = nullptr;
HSZ g_topic = nullptr;
HSZ g_item = nullptr;
HCONV g_conv = nullptr;
std::string g_value = kFirstPrice;
int g_requests = 0, g_adviseStarts = 0, g_adviseRequests = 0;
std::string g_poked, g_executed;
bool g_hangUp = false;
bool g_adviseDue = false;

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

HDDEDATA Value(HSZ item) {
  return DdeCreateDataHandle(g_inst, reinterpret_cast<LPBYTE>(g_value.data()),
                             static_cast<DWORD>(g_value.size() + 1), 0, item, CF_TEXT, 0);
}

HDDEDATA Flag(ULONG_PTR value) {
  return reinterpret_cast<HDDEDATA>(value);
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return Flag(HszText(hsz1) == kTopic);
    case XTYP_CONNECT_CONFIRM:
      g_conv = conv;
      std::printf("server: connected\n");
      return nullptr;
    case XTYP_REQUEST:
      ++g_requests;
      std::printf("server: request %s\n", HszText(hsz2).c_str());
      return HszText(hsz2) == kItem ? Value(hsz2) : nullptr;
    case XTYP_ADVSTART:
      ++g_adviseStarts;
      std::printf("server: advise start %s\n", HszText(hsz2).c_str());
      return Flag(HszText(hsz2) == kItem);
    case XTYP_ADVREQ:
      ++g_adviseRequests;
      return Value(hsz2);
    case XTYP_POKE:
      g_poked = DataText(data);
      std::printf("server: poke %s '%s'\n", HszText(hsz2).c_str(), g_poked.c_str());
      if (HszText(hsz2) != kItem) return Flag(0);
      g_value = g_poked;
      g_adviseDue = true;
      return Flag(DDE_FACK);
    case XTYP_EXECUTE: {
      const std::string command = DataText(data);
      std::printf("server: execute '%s'\n", command.c_str());
      if (command == kHangUp) {
        g_hangUp = true;
      } else {
        g_executed = command;
      }
      return Flag(DDE_FACK);
    }
    case XTYP_DISCONNECT:
      std::printf("server: the client ended the conversation\n");
      g_conv = nullptr;
      return nullptr;
    default:
      return nullptr;
  }
}

int Run(const char* readyName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  if (ready == nullptr) return 1;
  if (DdeInitializeA(&g_inst, &Callback, CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0) !=
      DMLERR_NO_ERROR) {
    return 1;
  }
  g_service = DdeCreateStringHandleA(g_inst, kService, CP_WINANSI);
  g_topic = DdeCreateStringHandleA(g_inst, kTopic, CP_WINANSI);
  g_item = DdeCreateStringHandleA(g_inst, kItem, CP_WINANSI);
  DdeNameService(g_inst, g_service, nullptr, DNS_REGISTER);
  SetEvent(ready);
  CloseHandle(ready);

  ruzid::wine::PumpUntil(
      [] {
        if (g_adviseDue) {
          g_adviseDue = false;
          DdePostAdvise(g_inst, g_topic, g_item);
        }
        return g_hangUp;
      },
      kServerRunLimitMs);
  if (g_conv != nullptr) {
    std::printf("server: ending the conversation\n");
    DdeDisconnect(g_conv);
  }
  // The client is given time to notice before the instance ends.
  ruzid::wine::PumpUntil([] { return false; }, kHangUpPauseMs);
  std::printf("server: requests %d, advise starts %d, advise requests %d\n", g_requests,
              g_adviseStarts, g_adviseRequests);
  std::fflush(stdout);
  DdeNameService(g_inst, nullptr, nullptr, DNS_UNREGISTER);
  DdeUninitialize(g_inst);
  const bool ok = g_requests >= 1 && g_adviseStarts >= 1 && g_adviseRequests >= 1 &&
                  g_poked == kPokedPrice && g_executed == kCommand;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

// A plain DDEML client in its own process, the other side of the form host's
// test: it knows nothing of the library, only DDE.
//
//   wine_dde_peer.exe ADVISE_READY_EVENT
//
// Connects to the form's service and topic, requests an item, starts an
// advise link and tells the host (named event), waits for the advised value,
// pokes, executes, and asks the System topic for its topic list. Prints what
// it does; exits 0 when everything came back as expected, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "cross_process_scenario.h"
#include "message_wait.h"
#include "ruzid/dde.h"

namespace {

using namespace ruzid::wine::scenario;

constexpr DWORD kTrailingAckMs = 1000;  // bound of the wait for a request's last message

DWORD g_inst = 0;
std::string g_advised;  // "item=value" of the last XTYP_ADVDATA
int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("peer: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

std::string DataText(HDDEDATA data) {
  if (data == nullptr) return "<no data>";
  char text[512] = {};
  DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
  return text;
}

std::string HszText(HSZ hsz) {
  char text[256] = {};
  DdeQueryStringA(g_inst, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA data, ULONG_PTR,
                           ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    g_advised = HszText(item) + "=" + DataText(data);
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
  }
  return nullptr;
}

HCONV Connect(const char* service, const char* topic) {
  HSZ s = DdeCreateStringHandleA(g_inst, service, CP_WINANSI);
  HSZ t = DdeCreateStringHandleA(g_inst, topic, CP_WINANSI);
  HCONV conv = DdeConnect(g_inst, s, t, nullptr);
  DdeFreeStringHandle(g_inst, s);
  DdeFreeStringHandle(g_inst, t);
  return conv;
}

std::string Request(HCONV conv, HSZ item) {
  HDDEDATA data =
      DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 10000, nullptr);
  std::string text = DataText(data);
  if (data != nullptr) DdeFreeDataHandle(data);
  // The system's DDEML here sends one more acknowledgement after a finished
  // request, at times only after the call returned; the next synchronous
  // transaction goes wrong unless it has been delivered.
  ruzid::wine::PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs);
  return text;
}

bool Send(HCONV conv, HSZ item, UINT type, const char* text) {
  const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
  return DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(text)), size, conv, item,
                              type == XTYP_POKE ? CF_TEXT : 0, type, 10000, nullptr) != nullptr;
}

int Run(const char* adviseReadyName) {
  HANDLE adviseReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, adviseReadyName);
  Check(adviseReady != nullptr, "open the host's event");
  if (adviseReady == nullptr) return 1;
  if (DdeInitializeA(&g_inst, &Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    Check(false, "DdeInitializeA");
    return 1;
  }
  HCONV conv = Connect(kService, kTopic);
  Check(conv != nullptr, std::string("connect ") + kService + "|" + kTopic);
  if (conv == nullptr) return 1;

  HSZ advised = DdeCreateStringHandleA(g_inst, kAdvisedItem, CP_WINANSI);
  HSZ poked = DdeCreateStringHandleA(g_inst, kPokedItem, CP_WINANSI);

  const std::string first = Request(conv, advised);
  Check(first == kFirstValue, std::string("request ") + kAdvisedItem + " -> '" + first + "'");

  const bool linked = DdeClientTransaction(nullptr, 0, conv, advised, CF_TEXT, XTYP_ADVSTART, 10000,
                                           nullptr) != nullptr;
  Check(linked, std::string("advise start ") + kAdvisedItem);
  SetEvent(adviseReady);
  if (linked) {
    const bool arrived = ruzid::wine::PumpUntil([] { return !g_advised.empty(); }, kAdviseWaitMs);
    Check(arrived && g_advised == std::string(kAdvisedItem) + "=" + kSecondValue,
          "advise data '" + g_advised + "'");
    DdeClientTransaction(nullptr, 0, conv, advised, CF_TEXT, XTYP_ADVSTOP, 10000, nullptr);
  }

  Check(Send(conv, poked, XTYP_POKE, kPokeValue),
        std::string("poke ") + kPokedItem + " '" + kPokeValue + "' acknowledged");
  Check(Send(conv, nullptr, XTYP_EXECUTE, kCommand),
        std::string("execute '") + kCommand + "' acknowledged");
  DdeDisconnect(conv);

  HCONV system = Connect(kService, "System");
  Check(system != nullptr, std::string("connect ") + kService + "|System");
  if (system != nullptr) {
    HSZ topics = DdeCreateStringHandleA(g_inst, "Topics", CP_WINANSI);
    const std::string list = Request(system, topics);
    std::string shown = list;
    for (char& c : shown) c = c == '\t' ? '|' : c;
    Check(list == kTopicList, "System topic list '" + shown + "' (| is a TAB)");
    Check(DdeClientTransaction(nullptr, 0, system, topics, CF_TEXT, XTYP_ADVSTART, 10000,
                               nullptr) == nullptr,
          "advise on the System topic refused");
    DdeFreeStringHandle(g_inst, topics);
    DdeDisconnect(system);
  }

  DdeFreeStringHandle(g_inst, advised);
  DdeFreeStringHandle(g_inst, poked);
  DdeUninitialize(g_inst);
  CloseHandle(adviseReady);
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADVISE_READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

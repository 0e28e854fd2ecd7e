// A plain DDEML client in its own process, linked to one item as real
// clients are: its own string handle of the item, no global atom of its own.
//
//   wine_advise_client_peer.exe UPDATES [SERVICE TOPIC ITEM VALUE]
//   wine_advise_client_peer.exe find
//
// Connects to RZADVLINKS|Links (or SERVICE|TOPIC), starts a hot link on its
// item (or ITEM), signals the linked event when there is one, and takes
// updates until UPDATES have come or none has come for a while. Prints what
// it got; exits with the number of updates that came in order ("1", "2",
// ..., or VALUE each time), so the test reads it from the exit code. "find", from a process
// that never used the item, exits 1 when the item's global atom exists.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "advise_links_scenario.h"
#include "message_wait.h"

namespace {

using namespace ruzid::wine::advise_links;

DWORD g_inst = 0;
std::vector<std::string> g_got;

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type != XTYP_ADVDATA) return nullptr;
  char text[64] = {};
  DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
  g_got.emplace_back(text);
  return reinterpret_cast<HDDEDATA>(DDE_FACK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "find") return GlobalFindAtomA(kItem) != 0 ? 1 : 0;
  const size_t updates = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
  const bool named = argc > 5;
  if (DdeInitializeA(&g_inst, &Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 0;
  HSZ service = DdeCreateStringHandleA(g_inst, named ? argv[2] : kService, CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, named ? argv[3] : kTopic, CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(g_inst, named ? argv[4] : kItem, CP_WINANSI);
  HCONV conv = DdeConnect(g_inst, service, topic, nullptr);
  if (conv != nullptr &&
      DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 5000, nullptr)) {
    if (HANDLE linked = OpenEventA(EVENT_MODIFY_STATE, FALSE, kLinkedEvent)) {
      SetEvent(linked);
      CloseHandle(linked);
    }
    size_t seen = 0;
    while (g_got.size() < updates &&
           ruzid::wine::PumpUntil([&] { return g_got.size() != seen; }, kQuietMs)) {
      seen = g_got.size();
    }
  }
  std::string got;
  for (const std::string& value : g_got) got += value + " ";
  std::printf("client %lu got: %s\n", GetCurrentProcessId(), got.c_str());
  if (conv != nullptr) DdeDisconnect(conv);
  for (HSZ hsz : {service, topic, item}) DdeFreeStringHandle(g_inst, hsz);
  DdeUninitialize(g_inst);
  const auto expected = [&](size_t k) {
    return named ? std::string(argv[5]) : std::to_string(k + 1);
  };
  size_t inOrder = 0;
  while (inOrder < g_got.size() && g_got[inOrder] == expected(inOrder)) ++inOrder;
  return static_cast<int>(inOrder);
}

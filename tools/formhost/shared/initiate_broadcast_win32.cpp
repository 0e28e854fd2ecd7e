#include "tools/formhost/shared/initiate_broadcast.h"

#include <dde.h>

#include "tools/formhost/shared/fixed_text.h"

namespace ruzid::formhost {
namespace {

constexpr char kWindowClass[] = "formhost_initiate";

// The window that gathers the acknowledgements while the broadcast runs.
struct Gathering {
  HWND window = nullptr;
  std::vector<HWND> servers;
  std::vector<ServiceTopic> pairs;
};
Gathering* g_gathering = nullptr;

std::string AtomName(ATOM atom) {
  char name[256] = {};
  if (atom == 0 || GlobalGetAtomNameA(atom, name, sizeof name) == 0) {
    return "";
  }
  return name;
}

LRESULT CALLBACK GatherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DDE_ACK && g_gathering != nullptr && g_gathering->window == window) {
    // An answer to the initiate: the server's window, its service and topic
    // atoms, which belong to the receiver now.
    const ATOM service = LOWORD(lParam);
    const ATOM topic = HIWORD(lParam);
    g_gathering->servers.push_back(reinterpret_cast<HWND>(wParam));
    g_gathering->pairs.push_back({AtomName(service), AtomName(topic)});
    if (service != 0) {
      GlobalDeleteAtom(service);
    }
    if (topic != 0) {
      GlobalDeleteAtom(topic);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::vector<ServiceTopic> BroadcastInitiate() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = GatherProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);  // fails harmlessly when already registered
  Gathering gathering;
  gathering.window = CreateWindowA(kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
  if (gathering.window == nullptr) {
    return {};
  }
  g_gathering = &gathering;
  // Atoms 0 and 0: any service, any topic. The answers are sent to the
  // window while SendMessage runs.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(gathering.window),
                      MAKELPARAM(0, 0), SMTO_ABORTIFHUNG, 2000, &ignored);
  g_gathering = nullptr;
  for (HWND server : gathering.servers) {
    PostMessageA(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(gathering.window), 0);
  }
  // The servers answer each terminate with one of their own; a short pump
  // takes them before the window goes.
  const ULONGLONG deadline = GetTickCount64() + (gathering.servers.empty() ? 0 : 200);
  while (GetTickCount64() < deadline) {
    MSG msg;
    while (PeekMessageA(&msg, gathering.window, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&msg);
    }
    Sleep(10);
  }
  DestroyWindow(gathering.window);
  return gathering.pairs;
}

std::vector<ServiceTopic> WildcardPairs(DWORD instance, const std::string& service) {
  HSZ hszService =
      service.empty() ? nullptr : DdeCreateStringHandleA(instance, service.c_str(), CP_WINANSI);
  std::vector<ServiceTopic> pairs;
  HCONVLIST list = DdeConnectList(instance, hszService, nullptr, nullptr, nullptr);
  HCONV conv = list != nullptr ? DdeQueryNextServer(list, nullptr) : nullptr;
  const bool listed = conv != nullptr;
  for (; conv != nullptr; conv = DdeQueryNextServer(list, conv)) {
    CONVINFO info{};
    info.cb = sizeof info;
    if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0) {
      continue;
    }
    char name[256] = {};
    char topic[256] = {};
    DdeQueryStringA(instance, info.hszSvcPartner, name, sizeof name, CP_WINANSI);
    DdeQueryStringA(instance, info.hszTopic, topic, sizeof topic, CP_WINANSI);
    pairs.push_back({name, topic});
  }
  if (list != nullptr) {
    DdeDisconnectList(list);
  }
  if (hszService != nullptr) {
    DdeFreeStringHandle(instance, hszService);
  }
  if (listed) {
    return pairs;
  }
  // No list: either no server answered or the platform has no conversation
  // lists; the broadcast tells the two apart.
  for (const ServiceTopic& pair : BroadcastInitiate()) {
    if (service.empty() || Lower(pair.service) == Lower(service)) {
      pairs.push_back(pair);
    }
  }
  return pairs;
}

}  // namespace ruzid::formhost

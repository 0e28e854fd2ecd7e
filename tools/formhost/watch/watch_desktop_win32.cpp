#include "tools/formhost/watch/watch_desktop_win32.h"

#include "ruzid/dde.h"

namespace ruzid::formhost::watch {

namespace {

HWND WindowOf(uint32_t window) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(window));
}

// The DDEML callback has no context: one listener per process.
struct ListenerState {
  DWORD instance = 0;
  std::vector<ShownService> heard;
};
ListenerState g_listener;

std::string NameOf(HSZ hsz) {
  char name[256] = {};
  const DWORD length = DdeQueryStringA(g_listener.instance, hsz, name, sizeof name, CP_WINANSI);
  return std::string(name, length < sizeof name ? length : 0);
}

HDDEDATA CALLBACK OnRegistration(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR,
                                 ULONG_PTR) {
  if (type == XTYP_REGISTER || type == XTYP_UNREGISTER) {
    g_listener.heard.push_back(
        ShownService{GetTickCount(), type == XTYP_REGISTER, NameOf(hsz1), NameOf(hsz2)});
  }
  return nullptr;
}

}  // namespace

uint32_t WindowsDesktop::ProcessOfWindow(uint32_t window) const {
  DWORD process = 0;
  if (GetWindowThreadProcessId(WindowOf(window), &process) == 0) {
    return 0;
  }
  return process;
}

std::string WindowsDesktop::ProgramOf(uint32_t process) const {
  const auto known = programs_.find(process);
  if (known != programs_.end()) {
    return known->second;
  }
  std::string program;
  if (HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {
    char path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameA(handle, 0, path, &length) != FALSE) {
      program.assign(path, length);
      const size_t separator = program.find_last_of("\\/");
      if (separator != std::string::npos) {
        program = program.substr(separator + 1);
      }
    }
    CloseHandle(handle);
  }
  if (!program.empty()) {
    programs_[process] = program;
  }
  return program;
}

bool WindowsDesktop::WindowExists(uint32_t window) const {
  return IsWindow(WindowOf(window)) != FALSE;
}

std::string WindowsDesktop::RegisteredFormatName(uint16_t format) const {
  char name[256] = {};
  const int length = GetClipboardFormatNameA(format, name, sizeof name);
  return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
}

ServiceListener::~ServiceListener() {
  if (g_listener.instance != 0) {
    DdeUninitialize(g_listener.instance);
  }
  g_listener = ListenerState{};
}

std::string ServiceListener::Start() {
  const UINT error =
      DdeInitializeA(&g_listener.instance, &OnRegistration,
                     APPCMD_CLIENTONLY | CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS, 0);
  if (error != DMLERR_NO_ERROR) {
    g_listener.instance = 0;
    return "DdeInitialize failed (DDEML error " + std::to_string(error) + ")";
  }
  return "";
}

std::vector<ShownService> ServiceListener::Take() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::vector<ShownService> heard;
  heard.swap(g_listener.heard);
  return heard;
}

}  // namespace ruzid::formhost::watch

// Windows, and Wine.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tools/formhost/shared/initiate_broadcast.h"
#include "tools/formhost/shared/platform.h"

namespace ruzid::formhost {

void PauseMs(uint32_t ms) {
  Sleep(ms);
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void ClearEnvironment(const std::string& name) {
  _putenv_s(name.c_str(), "");
  SetEnvironmentVariableA(name.c_str(), nullptr);
}

bool StandardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

std::optional<UINT> RegisteredFormat(const std::string& name) {
  const UINT registered = RegisterClipboardFormatA(name.c_str());
  if (registered != 0) {
    return registered;
  }
  return std::nullopt;
}

std::string RegisteredFormatName(UINT format) {
  char name[256] = {};
  if (GetClipboardFormatNameA(format, name, sizeof name) > 0) {
    return name;
  }
  return "";
}

uint16_t HoldAtom(const std::string& name) {
  return GlobalAddAtomA(name.c_str());
}

void ReleaseAtom(uint16_t atom) {
  if (atom != 0) {
    GlobalDeleteAtom(atom);
  }
}

bool PartnerGone(HCONV conversation) {
  CONVINFO info{};
  info.cb = sizeof info;
  if (DdeQueryConvInfo(conversation, QID_SYNC, &info) == 0) {
    return true;
  }
  return (info.wStatus & ST_CONNECTED) == 0 ||
         (info.hwndPartner != nullptr && IsWindow(info.hwndPartner) == 0);
}

std::optional<std::vector<ServiceTopic>> ListedPairs(DWORD instance, const std::string& service) {
  return WildcardPairs(instance, service);
}

bool ReachesOtherProcesses() {
  return true;
}

}  // namespace ruzid::formhost

#include "bridge/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/host/host_requests.h"
#include "bridge/module_state.h"

namespace ruzid::bridge::trace {
namespace {

constexpr char kTitle[kTitleSize + 1] = "RUZID               ";

Line Blank() {
  Line line;
  line.fill(' ');
  return line;
}

// Writes `text` at 0-based column `at`, never past the end of the line.
void Put(Line& line, size_t at, std::string_view text) {
  // This test also keeps the subtraction below from wrapping around. Text that crosses the end is
  // cut: at column 60 only 4 bytes fit.
  if (at >= line.size()) return;
  const size_t n = std::min(text.size(), line.size() - at);
  std::memcpy(line.data() + at, text.data(), n);
}

}  // namespace

TraceLevel ParseLevel(const char* value) {
  if (value == nullptr) return TraceLevel::kOff;
  switch (value[0]) {
    case '1':
      return TraceLevel::kFailures;
    case '2':
      return TraceLevel::kRequests;
    case '3':
      return TraceLevel::kResults;
    default:
      return TraceLevel::kOff;
  }
}

void ReadTraceLevel() {
  const TraceLevel level = ParseLevel(std::getenv("GXDDESW"));
  if (level != TraceLevel::kOff) State().traceLevel = level;
}

Line RequestLine(const char (&functionCode)[4], uint16_t returnCode) {
  Line line = Blank();
  Put(line, 0, "Function: ");
  Put(line, 10, std::string_view(functionCode, 4));
  Put(line, 14, " Ruzid-Return-Code ");
  char number[16];
  std::snprintf(number, sizeof number, "%8u", static_cast<unsigned>(returnCode));
  // The label before it is 19 characters long and starts at 14, so the number begins at 33.
  Put(line, 33, number);
  return line;
}

Line RegistrationLine(const Registration& registration) {
  const uint8_t code = registration.code;
  const uint32_t value = registration.value;
  const std::string_view entryName = registration.entryName;
  Line line = Blank();
  Put(line, 0, "GxRegisterCd ");
  char number[16];
  // The remainder keeps the code within its two columns: 107 is shown as 7, padded on the left.
  std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(code % 100));
  Put(line, 13, number);
  Put(line, 15, "Handle ");
  std::snprintf(number, sizeof number, "%09u", static_cast<unsigned>(value % 1000000000u));
  Put(line, 22, number);
  Put(line, 32, entryName.substr(0, 32));
  return line;
}

void ShowLine(const Line& line) {
  char title[kTitleSize];
  std::memcpy(title, kTitle, kTitleSize);
  char text[kTextSize];
  std::memcpy(text, line.data(), kTextSize);
  host::ShowTrace(State().savedHostHandle, title, text);
}

void WriteRequestLine(const char (&functionCode)[4]) {
  if (State().traceLevel >= TraceLevel::kRequests) ShowLine(RequestLine(functionCode, 0));
}

void WriteResultLine(const char (&functionCode)[4], BridgeCode returnCode) {
  const TraceLevel level = State().traceLevel;
  const bool failed = returnCode != BridgeCode::RUZID_OK;
  if ((failed && level >= TraceLevel::kFailures) || level == TraceLevel::kResults) {
    ShowLine(RequestLine(functionCode, static_cast<uint16_t>(returnCode)));
  }
}

}  // namespace ruzid::bridge::trace

// Trace lines handed to the host (request 7005) at the level GXDDESW sets:
// 1 shows failed requests, 2 adds every request and each registration with
// GxRegisterCd, 3 shows every result too. Tracing never changes an outcome.
#ifndef RUZID_BRIDGE_TRACE_H_
#define RUZID_BRIDGE_TRACE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "ruzid/bridge.h"

namespace ruzid::bridge::trace {

// How much is traced; each level shows what the one below it shows, and more.
enum class TraceLevel : uint8_t {
  kOff = 0,
  kFailures = 1,  // the result line of each failed request
  kRequests = 2,  // also a line before every request, and each registration
  kResults = 3,   // also the result line of every request
};

inline constexpr size_t kTextSize = 64;
inline constexpr size_t kTitleSize = 20;
using Line = std::array<char, kTextSize>;

// The level a GXDDESW value selects: its first character "1", "2" or "3";
// anything else, an empty value or null gives 0.
TraceLevel ParseLevel(const char* value);

// Sets State().traceLevel from the environment; called once, at the first
// call of RUZID.
void ReadTraceLevel();

// "Function: " + the 4 bytes as the caller wrote them + " Ruzid-Return-Code "
// + the code right-aligned in 8 columns, padded with spaces to 64.
Line RequestLine(const char (&functionCode)[4], uint16_t returnCode);

// One registration with GxRegisterCd as its trace line shows it.
struct Registration {
  uint8_t code = 0;
  uint32_t value = 0;
  std::string_view entryName;
};

// "GxRegisterCd " + code in 2 columns + "Handle " + value mod 10^9 in 9
// digits + " " + entry name padded to 32 columns.
Line RegistrationLine(const Registration& registration);

// Hands one line to the host with the title "RUZID" and savedHostHandle.
void ShowLine(const Line& line);

// The lines of RUZID around a dispatch, each written only at its levels.
void WriteRequestLine(const char (&functionCode)[4]);
void WriteResultLine(const char (&functionCode)[4], BridgeCode returnCode);

}  // namespace ruzid::bridge::trace

#endif  // RUZID_BRIDGE_TRACE_H_

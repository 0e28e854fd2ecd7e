// What the benchmark client and server processes agree on: the service,
// topic and item served, the value's shape, the named events with which the
// client drives the server, and the bound of every wait.
#ifndef RUZID_TESTS_BENCH_WINE_BENCH_PROTOCOL_H_
#define RUZID_TESTS_BENCH_WINE_BENCH_PROTOCOL_H_

#include <cstdio>
#include <string>

namespace ruzid::wine::bench {

// The server's program, beside the client's.
inline constexpr char kServerProgram[] = "wine_bench_server.exe";

inline constexpr char kService[] = "RZBENCH";
inline constexpr char kTopic[] = "Quotes";
inline constexpr char kItem[] = "Last";
inline constexpr unsigned kItemTarget = 11;  // the host object the form binds the item to

// Every value is a counter of this many digits, so that both servers always
// send the same number of bytes (the form's item value never shrinks).
inline constexpr int kValueDigits = 10;

inline std::string ValueText(unsigned counter) {
  char text[kValueDigits + 1];
  std::snprintf(text, sizeof text, "%0*u", kValueDigits, counter);
  return text;
}

// The server side, chosen by the first argument of both programs.
inline constexpr char kFormSide[] = "form";
inline constexpr char kRawSide[] = "raw";
// The window server of the alternating-partners run, under a service of its
// own so that it can run beside a raw one.
inline constexpr char kWindowSide[] = "window";
inline constexpr char kWindowService[] = "RZWINDOW";

// Named events of one run, all below a base name the client picks:
//   <base>-ready  the server's service stands
//   <base>-one    give the item one new value (the server resets it)
//   <base>-burst  give the item the agreed number of new values (likewise)
//   <base>-quit   close the service and end
// All are manual-reset events.
inline std::string EventName(const std::string& base, const char* what) {
  return base + "-" + what;
}

// Bounds, in milliseconds.
inline constexpr unsigned kServerReadyMs = 20000;
inline constexpr unsigned kServerLifeMs = 300000;  // the server ends by itself after this
inline constexpr unsigned kServerExitMs = 20000;
inline constexpr unsigned kTransactionMs = 10000;
inline constexpr unsigned kOneAdviseMs = 5000;
inline constexpr unsigned kBurstMs = 60000;

}  // namespace ruzid::wine::bench

#endif  // RUZID_TESTS_BENCH_WINE_BENCH_PROTOCOL_H_

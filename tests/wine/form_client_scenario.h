// What the form-client test and its plain DDEML server agree on.
#ifndef RUZID_TESTS_WINE_FORM_CLIENT_SCENARIO_H_
#define RUZID_TESTS_WINE_FORM_CLIENT_SCENARIO_H_

namespace ruzid::wine::client_scenario {

inline constexpr char kService[] = "RZPLAINSRV";
inline constexpr char kTopic[] = "Quotes";
inline constexpr char kItem[] = "Price";
inline constexpr char kFirstPrice[] = "17.25";
inline constexpr char kPokedPrice[] = "18.5";
inline constexpr char kCommand[] = "[buy(5)]";
inline constexpr char kHangUp[] = "[hangup]";  // the server ends the conversation

// Bounds of the waits, in milliseconds.
inline constexpr unsigned kServerRunLimitMs = 60000;
inline constexpr unsigned kHangUpPauseMs = 1500;
inline constexpr unsigned kEventWaitMs = 5000;

}  // namespace ruzid::wine::client_scenario

#endif  // RUZID_TESTS_WINE_FORM_CLIENT_SCENARIO_H_

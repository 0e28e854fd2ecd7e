// The names shared by the late-acknowledgement test and its server.
#ifndef RUZID_TESTS_WINE_LATE_ACK_SCENARIO_H_
#define RUZID_TESTS_WINE_LATE_ACK_SCENARIO_H_

namespace ruzid::wine::late_ack {

constexpr char kService[] = "RZLATEACK";
constexpr char kTopic[] = "Late";
constexpr char kItem[] = "Price";
constexpr char kValue[] = "42.5";
// Later than the first wait for a partner not yet known.
constexpr unsigned kAckDelayMs = 80;

}  // namespace ruzid::wine::late_ack

#endif  // RUZID_TESTS_WINE_LATE_ACK_SCENARIO_H_

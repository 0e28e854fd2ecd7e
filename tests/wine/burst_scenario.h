// What the burst test and its plain DDEML server agree on: one form runs
// many transactions back to back on one conversation.
#ifndef RUZID_TESTS_WINE_BURST_SCENARIO_H_
#define RUZID_TESTS_WINE_BURST_SCENARIO_H_

namespace ruzid::wine::burst_scenario {

inline constexpr char kService[] = "RZBURSTSRV";
inline constexpr char kTopic[] = "Burst";
// Item1 holds the value last poked (kFirstValue at the start), Item2 to
// Item4 their own names; Pokes and Executes count the pokes and the
// executes of kCount the server has had, in decimal.
inline constexpr const char* kItems[] = {"Item1", "Item2", "Item3", "Item4", "Pokes", "Executes"};
inline constexpr char kFirstValue[] = "start";
inline constexpr char kCount[] = "[count]";
// The test signals the event named by the ready event's name and this
// suffix when the server is to end.
inline constexpr char kStopSuffix[] = "-stop";

inline constexpr unsigned kServerRunLimitMs = 100000;

}  // namespace ruzid::wine::burst_scenario

#endif  // RUZID_TESTS_WINE_BURST_SCENARIO_H_

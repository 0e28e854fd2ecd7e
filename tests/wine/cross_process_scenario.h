// What the form host and the DDE peer of the cross-process test agree on:
// the service, topic and items the form serves and the values that pass.
#ifndef RUZID_TESTS_WINE_CROSS_PROCESS_SCENARIO_H_
#define RUZID_TESTS_WINE_CROSS_PROCESS_SCENARIO_H_

#include <cstdint>

namespace ruzid::wine::scenario {

inline constexpr char kService[] = "RZFORMWINE";
inline constexpr char kTopic[] = "Prices";
inline constexpr char kAdvisedItem[] = "Alpha";  // item 1, host object 11
inline constexpr char kPokedItem[] = "Beta";     // item 2, host object 12
inline constexpr uint32_t kAdvisedTarget = 11;
inline constexpr uint32_t kPokedTarget = 12;

inline constexpr char kFirstValue[] = "101.5";    // "updt" before the peer starts
inline constexpr char kSecondValue[] = "102.25";  // "updt" once the peer's link stands
inline constexpr char kPokeValue[] = "42";
inline constexpr char kCommand[] = "[buy(5)]";
inline constexpr char kTopicList[] = "Prices\tSystem";  // the System topic's answer

// Bounds of every cross-process wait, in milliseconds.
inline constexpr unsigned kPeerRunLimitMs = 60000;
inline constexpr unsigned kAdviseWaitMs = 20000;

}  // namespace ruzid::wine::scenario

#endif  // RUZID_TESTS_WINE_CROSS_PROCESS_SCENARIO_H_

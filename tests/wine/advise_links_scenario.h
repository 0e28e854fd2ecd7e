// The names shared by the advise-links test and its client processes.
#ifndef RUZID_TESTS_WINE_ADVISE_LINKS_SCENARIO_H_
#define RUZID_TESTS_WINE_ADVISE_LINKS_SCENARIO_H_

#include <windows.h>

namespace ruzid::wine::advise_links {

constexpr char kService[] = "RZADVLINKS";
constexpr char kTopic[] = "Links";
// An item name no other program uses: its global atom is looked for.
constexpr char kItem[] = "RuzidAdviseLinksItem";
// Signalled by a client once its link is made and acknowledged: a partner
// killed before it has taken the acknowledgement leaves its atom behind.
constexpr char kLinkedEvent[] = "RuzidAdviseLinksLinked";
// A client gives up once no update has come for this long.
constexpr DWORD kQuietMs = 3000;

}  // namespace ruzid::wine::advise_links

#endif  // RUZID_TESTS_WINE_ADVISE_LINKS_SCENARIO_H_

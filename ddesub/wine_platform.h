// Whether this process runs on Wine's DDEML, whose faults some of the
// library's steps make up for (trailing_ack.h, advise_posts.h). Detected
// once; false on Windows and on the stand-in.
#ifndef RUZID_DDESUB_WINE_PLATFORM_H_
#define RUZID_DDESUB_WINE_PLATFORM_H_

namespace ruzid::ddesub {

bool RunsOnWine();

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_WINE_PLATFORM_H_

// Advise posts that reach every link on Wine's DDEML too (advise_links.h):
// a server passes every callback it answered to NoteAdviseCall, and posts
// with PostAdviseToLinks instead of DdePostAdvise. On Windows and on the
// stand-in both are DDEML's own behaviour and nothing more.
//
// What cannot be made up for: Wine stops at the first link whose post fails
// (a partner gone without ending its conversation) and the links after it in
// Wine's order hear nothing; DDEML offers a server no way to end such a link
// (DdeDisconnect fails on it) or to post to one link alone. Not one atom
// reference is left over in that case either.
#ifndef RUZID_DDESUB_ADVISE_POSTS_H_
#define RUZID_DDESUB_ADVISE_POSTS_H_

#include "ruzid/dde.h"

namespace ruzid::ddesub {

// A callback of a server's instance, with what the server answered.
struct AnsweredCall {
  DWORD instance = 0;
  UINT type = 0;
  HCONV conv = nullptr;
  HSZ topic = nullptr;  // the callback's first string handle
  HSZ item = nullptr;   // its second
  HDDEDATA answer = nullptr;
};

// Keeps the links per item and counts the advise requests of a post.
void NoteAdviseCall(const AnsweredCall& call);

// The instance has ended (after DdeUninitialize): its links with it.
void ForgetAdviseLinks(DWORD instance);

// DdePostAdvise, with the item's atom references that Wine's lacks: every
// link reached gets the update, and none is left over. A topic or item of 0
// is DdePostAdvise alone.
BOOL PostAdviseToLinks(DWORD instance, HSZ topic, HSZ item);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_ADVISE_POSTS_H_

#include "ddesub/advise_posts.h"

#include <cstddef>
#include <cstdint>

#include "ddesub/advise_links.h"
#include "ddesub/wine_platform.h"

namespace ruzid::ddesub {
namespace {

// The links of every server instance of the process, and the post under
// way: facts about DDEML's tables, outside the module state that instances
// reset.
struct AdvisePosts {
  AdviseLinks links;
  bool posting = false;
  AdviseLink posted;   // the post's instance, topic and item
  size_t reached = 0;  // XTYP_ADVREQ seen during it
};

AdvisePosts& Posts() {
  static AdvisePosts posts;
  return posts;
}

uintptr_t Value(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

#if defined(_WIN32)

constexpr int kAtomNameSize = 256;  // a global atom's name and its zero byte

void AddReferences(const char* name, size_t count) {
  for (size_t i = 0; i < count; ++i) GlobalAddAtomA(name);
}

void GiveBackReferences(const char* name, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ATOM atom = GlobalFindAtomA(name);
    if (atom == 0) return;
    GlobalDeleteAtom(atom);
  }
}

#endif

}  // namespace

void NoteAdviseCall(const AnsweredCall& call) {
  AdvisePosts& posts = Posts();
  const DWORD instance = call.instance;
  const AdviseLink link{instance, Value(call.conv), Value(call.topic), Value(call.item)};
  switch (call.type) {
    case XTYP_ADVSTART:
      if (call.answer != nullptr) posts.links.Started(link);
      break;
    case XTYP_ADVSTOP:
      posts.links.Stopped(link);
      break;
    case XTYP_DISCONNECT:
      posts.links.Disconnected(instance, link.conversation);
      break;
    case XTYP_ADVREQ:
      if (posts.posting && posts.posted.instance == instance && posts.posted.topic == link.topic &&
          posts.posted.item == link.item) {
        ++posts.reached;
      }
      break;
    default:
      break;
  }
}

void ForgetAdviseLinks(DWORD instance) {
  Posts().links.InstanceEnded(instance);
}

#if defined(_WIN32)

BOOL PostAdviseToLinks(DWORD instance, HSZ topic, HSZ item) {
  AdvisePosts& posts = Posts();
  char name[kAtomNameSize] = {};
  // A post from inside a post's callbacks is left as it is: its count
  // would be mixed with the outer one's.
  if (!RunsOnWine() || topic == nullptr || item == nullptr || posts.posting ||
      DdeQueryStringA(instance, item, name, sizeof name, CP_WINANSI) == 0) {
    return DdePostAdvise(instance, topic, item);
  }
  const size_t links = posts.links.CountOn(instance, Value(topic), Value(item));
  AddReferences(name, AdviseLinks::ReferencesToAdd(links));
  posts.posting = true;
  posts.posted = {instance, 0, Value(topic), Value(item)};
  posts.reached = 0;
  const BOOL done = DdePostAdvise(instance, topic, item);
  posts.posting = false;
  GiveBackReferences(name, AdviseLinks::ReferencesLeftOver(links, posts.reached));
  return done;
}

#else

BOOL PostAdviseToLinks(DWORD instance, HSZ topic, HSZ item) {
  return DdePostAdvise(instance, topic, item);
}

#endif

}  // namespace ruzid::ddesub

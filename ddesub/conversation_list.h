// A client slot's conversations, whatever the platform's DDEML offers.
//
// Where DDEML keeps conversation lists, a slot holds DDEML's list
// (kDdemlList). Some platforms (Wine 8) hand out a list handle that never
// holds a conversation. There the library connects with DdeConnect instead and
// keeps a list of its own with that one conversation: the slot's
// `conversation` is the HCONV itself (kOwnList). The list is emptied
// when that conversation ends, whichever side ends it. A slot whose
// `conversation` is a single conversation confirmed to it is of the kind
// kSingleConversation.
//
// Every step that opens, walks, ends or forgets a slot's conversations goes
// through this module, so the three kinds are told apart in this one place.
// None of these functions changes returnCode or ddeError.
#ifndef RUZID_DDESUB_CONVERSATION_LIST_H_
#define RUZID_DDESUB_CONVERSATION_LIST_H_

#include <cstdint>

#include "ddesub/module_state.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {

// The connect-list step: connects the slot at `index` to every server of
// its service and topic (0: any) and stores the list, 0 when none answered,
// in the slot. A DDEML list that the slot held is left as it is; a list of
// the library's own is ended first. A list that holds no conversation means
// the platform has no conversation lists: the slot then gets DdeConnect's
// conversation (or 0) as a list of its own, and DdeGetLastError tells why
// when there is none. A list whose first query fails, asked again, is ended (its
// conversations one by one when DdeDisconnectList fails too) and the slot
// holds no list; the query's error is returned, since DdeGetLastError no
// longer tells it. DMLERR_NO_ERROR otherwise.
UINT OpenConvList(SlotIndex index);

// The conversation after `previous` (none: the first) in the slot's list,
// or none after the last one.
ConversationHandle NextConversation(const InstanceSlot& slot, ConversationHandle previous);

// A walk over the conversations the slot holds when the walk is made; a
// nested call that changes the slot meanwhile does not change the walk. A
// slot with a single conversation gives that handle once, 0 included.
class ConversationWalk {
 public:
  explicit ConversationWalk(const InstanceSlot& slot)
      : kind_(slot.hasConvList), conversation_(slot.conversation) {}
  // Sets `conv` to the next conversation; false at the end.
  bool Next(ConversationHandle& conv);

 private:
  ConvListKind kind_;
  uint32_t conversation_;  // as the slot holds it: a list or one conversation
  ConversationHandle previous_ = kNoConversation;
  bool started_ = false;
};

// Ends the slot's conversations: DDEML's list with DdeDisconnectList (or,
// when that fails, each of its conversations with DdeDisconnect), a
// single conversation or the library's own list with DdeDisconnect. The
// library's own list is emptied; the other kinds leave the slot as it is.
void EndConversations(SlotIndex index);

// Empties every list of the library's own that holds `hconv`: that
// conversation has ended (its XTYP_DISCONNECT, or Disconnect).
void ForgetConversation(ConversationHandle hconv);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_CONVERSATION_LIST_H_

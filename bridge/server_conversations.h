// The service and topic that each of the module's server conversations was
// made with, so that a server event is matched to the record that the
// conversation reached and not to another record with the same topic or
// item under another service. A conversation is learnt when DDEML confirms
// it (XTYP_CONNECT_CONFIRM) and forgotten when it ends (XTYP_DISCONNECT),
// or with every other when the module's DDEML instance ends or the module
// state is cleared.
#ifndef RUZID_BRIDGE_SERVER_CONVERSATIONS_H_
#define RUZID_BRIDGE_SERVER_CONVERSATIONS_H_

#include <cstdint>
#include <unordered_map>

#include "bridge/conversation_names.h"

namespace ruzid::bridge {

// The conversations the module has learnt, by handle; the module state
// keeps the one map and hands it to each function here. Every server event
// looks its conversation up in it, so the lookup must not grow with the
// number of conversations open.
using KnownServerConversations = std::unordered_map<ddesub::ConversationHandle, ConversationNames>;

// XTYP_CONNECT_CONFIRM: conversation `hconv` was made with `names`; a
// conversation already known by that handle is replaced. When memory is
// short the conversation stays unknown.
void LearnServerConversation(KnownServerConversations& known, ddesub::ConversationHandle hconv,
                             const ConversationNames& names);

// XTYP_DISCONNECT: conversation `hconv` has ended.
void ForgetServerConversation(KnownServerConversations& known, ddesub::ConversationHandle hconv);

// Every conversation has ended with the instance, or the state is cleared.
void ForgetEveryServerConversation(KnownServerConversations& known);

// The names for a server event on `hconv`: the ones the conversation was
// made with, or, for a conversation never confirmed to the module, the
// event's own `fromEvent`.
ConversationNames NamesForServerEvent(const KnownServerConversations& known,
                                      ddesub::ConversationHandle hconv,
                                      const ConversationNames& fromEvent);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SERVER_CONVERSATIONS_H_

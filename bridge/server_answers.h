// What the form's servers answer a peer: a request for data (XTYP_REQUEST,
// XTYP_ADVREQ) from the values their items hold, the System topic's list of
// topics, and a connect that names no service or no topic (XTYP_WILDCONNECT)
// with the (service, topic) pairs they serve, so that DDE clients can find a
// form's services.
#ifndef RUZID_BRIDGE_SERVER_ANSWERS_H_
#define RUZID_BRIDGE_SERVER_ANSWERS_H_

#include <cstdint>

#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// Answers a request for item `hszItem` on a conversation with `names`
// (service 0: any service). The first server item of that service,
// topic and name answers with its value (at most its first
// 16384 bytes; the last of those becomes the terminating zero) or, when it
// never had one, with one space. With no such item a request on the System
// topic answers with the topic list, and any other gets no data.
// Returns the data handle, or 0.
ddesub::DataHandle AnswerDataRequest(const ConversationNames& names, ddesub::StringHandle hszItem);

// Answers with the list of server topics, in table order, each cut at its
// first space or zero byte and followed by a TAB, then "System"; the data
// handle is made for item `hszItem` with the first server record's slot.
// With no server record there is no handle and nothing is called.
ddesub::DataHandle AnswerTopicList(ddesub::StringHandle hszItem);

// Answers a connect asking for `asked` (either handle none: any). The pairs, in
// table order and each once: the service and topic of every server record
// that match, then (service, "System") once per matching service when the
// topic asked is none or the System topic. Returns a data handle of the HSZPAIR
// list ended by a 0 pair, made through DDESUB with the first server record's
// slot; with no pair there is none and nothing is called.
ddesub::DataHandle AnswerWildConnect(const ConversationNames& asked);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SERVER_ANSWERS_H_

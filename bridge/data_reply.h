// Answering a client's request for data (XTYP_REQUEST, XTYP_ADVREQ) from the
// values that the form's server items hold, and the System topic's list of
// topics.
#ifndef RUZID_BRIDGE_DATA_REPLY_H_
#define RUZID_BRIDGE_DATA_REPLY_H_

#include <cstdint>

#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// Answers a request for item `hszItem` on a conversation with `names`
// (service 0: any service). The first server item of that service,
// topic and name answers with its value (at most its first
// 16384 bytes; the last of those becomes the terminating zero) or, when it
// never had one, with one space. With no such item a request on the System
// topic answers with the topic list, and any other gets no data.
// *replyHandle receives the data handle, or 0.
void AnswerDataRequest(const ConversationNames& names, uint32_t hszItem, uint32_t* replyHandle);

// Answers with the list of server topics, in table order, each cut at its
// first space or zero byte and followed by a TAB, then "System"; the data
// handle is made for item `hszItem` with the first server record's slot.
// With no server record *replyHandle is 0 and nothing is called.
void AnswerTopicList(uint32_t hszItem, uint32_t* replyHandle);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DATA_REPLY_H_

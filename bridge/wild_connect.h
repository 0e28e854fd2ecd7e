// Answering a connect that names no service or no topic (XTYP_WILDCONNECT):
// the list of the (service, topic) pairs that the module's server records
// serve, so that DDE clients can find a form's services.
#ifndef RUZID_BRIDGE_WILD_CONNECT_H_
#define RUZID_BRIDGE_WILD_CONNECT_H_

#include <cstdint>

#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// Answers a connect asking for `asked` (either handle 0: any). The pairs, in
// table order and each once: the service and topic of every server record
// that match, then (service, "System") once per matching service when the
// topic asked is 0 or the System topic. *replyHandle receives a data handle
// of the HSZPAIR list ended by a 0 pair, made through DDESUB with the first
// server record's slot; with no pair it is 0 and nothing is called.
void AnswerWildConnect(const ConversationNames& asked, uint32_t* replyHandle);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_WILD_CONNECT_H_

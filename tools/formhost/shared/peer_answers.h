// A peer's DDEML callback: answers each transaction type in a function of its
// own, as a real application would (serve, refuse, stall while blocking),
// and journals every callback.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_PEER_ANSWERS_H_
#define RUZID_TOOLS_FORMHOST_SHARED_PEER_ANSWERS_H_

#include <string>

#include "ruzid/dde.h"
#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/peer_journal.h"

namespace ruzid::formhost {

class PeerAnswers {
 public:
  explicit PeerAnswers(PeerJournal& journal) : journal_(journal) {}

  HDDEDATA Callback(Peer& peer, const DdeCall& call);

 private:
  HDDEDATA Answer(Peer& peer, const DdeCall& call);
  HDDEDATA Stall(const Peer& peer, const DdeCall& call);  // CBR_BLOCK while blocking
  HDDEDATA AnswerConnect(const Peer& peer, const DdeCall& call);
  HDDEDATA AnswerWildConnect(const Peer& peer, const DdeCall& call);
  HDDEDATA ConfirmConnect(const Peer& peer, const DdeCall& call);
  // A request or advise request a peer's server answers.
  HDDEDATA ServeItem(const Peer& peer, const DdeCall& asked);
  HDDEDATA AnswerAdviseStart(const Peer& peer, const DdeCall& call);
  HDDEDATA TakeData(Peer& peer, const DdeCall& call);
  HDDEDATA HearDisconnect(Peer& peer, const DdeCall& call);
  HDDEDATA HearRegistration(const Peer& peer, const DdeCall& call);
  static std::string QueryName(const Peer& peer, HSZ hsz);

  PeerJournal& journal_;
  bool conversationExplained_ = false;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PEER_ANSWERS_H_

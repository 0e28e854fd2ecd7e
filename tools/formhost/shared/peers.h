// The other DDE applications of a script, written directly against DDEML:
// a peer serves a service and topic with item values, or connects to one as a
// client and requests, pokes, executes and starts or stops advise links.
// Every callback a peer gets is answered by PeerAnswers, shown in the
// transcript and journaled by PeerJournal; "list" is ServiceListing's.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_PEERS_H_
#define RUZID_TOOLS_FORMHOST_SHARED_PEERS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/ddepeer/dde_call.h"
#include "tools/ddepeer/dde_instance.h"
#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/peer_answers.h"
#include "tools/formhost/shared/peer_journal.h"
#include "tools/formhost/shared/refusal.h"
#include "tools/formhost/shared/service_listing.h"
#include "tools/formhost/shared/service_topic.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

class Peers {
 public:
  explicit Peers(Transcript& transcript);
  ~Peers();
  Peers(const Peers&) = delete;
  Peers& operator=(const Peers&) = delete;

  Peer* Find(const std::string& name);

  // Each returns whether DDEML did what was asked; the peer's lastOk says the same.
  bool Serve(const std::string& name, const ServiceTopic& names);
  bool SetValue(const std::string& name, const ServedValue& value);
  void Refuse(const std::string& name, Refusal what);
  // The format of the peer's next requests, pokes and advise links.
  void SetFormat(const std::string& name, UINT format);
  // Tries until a server answers or retryMs have passed (0: once).
  bool Connect(const std::string& name, const ServiceTopic& names, uint32_t retryMs);
  bool Request(const std::string& name, const std::string& item);
  bool Poke(const std::string& name, const std::string& item, const std::string& text);
  bool Execute(const std::string& name, const std::string& command);
  bool Advise(const std::string& name, const std::string& item, bool noData);
  bool Unadvise(const std::string& name, const std::string& item);
  // The services and topics that answer a connect to service and topic
  // (empty: any), one "SERVICE<TAB>TOPIC" line each, then under each service
  // its System topic's Topics and SysItems, indented by two spaces. Kept as
  // the peer's receipt for item "list".
  bool List(const std::string& name, const ServiceTopic& names);
  // From now on the peer's server answers with CBR_BLOCK (its conversations
  // stall), until Resume enables its callbacks again: DDEML then runs the
  // held transactions, whose answers it drops when the partner has already
  // timed out.
  void Block(const std::string& name);
  bool Resume(const std::string& name);
  bool Disconnect(const std::string& name);
  bool Unregister(const std::string& name);
  bool End(const std::string& name);

  // The script line that may have posted a notice of this type for this
  // service or item (empty: any item), for the records of notices that
  // DDEML delivers later.
  void NotePosting(UINT type, const std::string& name, int line) {
    journal_.NotePosting(type, name, line);
  }

 private:
  // What a script's client transaction asked for, as its outcome shows it.
  struct Asked {
    std::string item;
    std::string what;
  };

  Peer& Add(const std::string& name);
  Peer& Start(const std::string& name);
  bool Transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                const std::string& what);
  void TakeRequestReply(Peer& peer, const Asked& asked, HDDEDATA reply);
  // Gives back the string handles a serve made.
  void ReleaseServedNames(Peer& peer);

  PeerJournal journal_;
  PeerAnswers answers_;
  ServiceListing listing_;
  PeerList peers_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PEERS_H_

// The other DDE applications of a script, written directly against DDEML:
// a peer serves a service and topic with item values, or connects to one as a
// client and requests, pokes, executes and starts or stops advise links.
// Every callback a peer gets is shown in the transcript and journaled.
#ifndef FORMHOST_PEERS_H_
#define FORMHOST_PEERS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "transcript.h"

namespace formhost {

// Data that reached a peer: a request's reply, advise data, a poke or an execute.
struct PeerReceipt {
  std::string item;  // empty for an execute
  std::string value;
  std::string how;  // "request", "advise", "poke", "execute"
};

struct Peer {
  std::string name;
  int slot = 0;
  DWORD instance = 0;
  std::string service;  // served service, or the one connected to
  std::string topic;
  HSZ hszService = nullptr;
  bool serving = false;
  HCONV conversation = nullptr;
  std::map<std::string, std::string> values;  // served items, by lower-case name
  std::set<std::string> refusals;             // "poke", "execute", "advise", "request", "connect"
  std::vector<PeerReceipt> receipts;
  bool lastOk = false;
  UINT lastError = 0;     // DdeGetLastError after the last action that failed
  bool blocking = false;  // answers requests, pokes and executes with CBR_BLOCK
};

class Peers {
 public:
  // A script has at most this many peers (each has a callback of its own).
  static constexpr int kMaxPeers = 8;

  explicit Peers(Transcript& transcript);
  ~Peers();
  Peers(const Peers&) = delete;
  Peers& operator=(const Peers&) = delete;

  Peer* find(const std::string& name);

  // Each returns whether DDEML did what was asked; the peer's lastOk says the same.
  bool serve(const std::string& name, const std::string& service, const std::string& topic);
  bool setValue(const std::string& name, const std::string& item, const std::string& text);
  void refuse(const std::string& name, const std::string& what);
  // Tries until a server answers or retryMs have passed (0: once).
  bool connect(const std::string& name, const std::string& service, const std::string& topic,
               uint32_t retryMs);
  bool request(const std::string& name, const std::string& item);
  bool poke(const std::string& name, const std::string& item, const std::string& text);
  bool execute(const std::string& name, const std::string& command);
  bool advise(const std::string& name, const std::string& item, bool noData);
  bool unadvise(const std::string& name, const std::string& item);
  // The services and topics that answer a connect to service and topic
  // (empty: any), one "SERVICE<TAB>TOPIC" line each, then under each service
  // its System topic's Topics and SysItems, indented by two spaces. Kept as
  // the peer's receipt for item "list".
  bool list(const std::string& name, const std::string& service, const std::string& topic);
  // From now on the peer's server answers with CBR_BLOCK (its conversations
  // stall), until resume enables its callbacks again.
  void block(const std::string& name);
  bool resume(const std::string& name);
  bool disconnect(const std::string& name);
  bool unregister(const std::string& name);
  bool end(const std::string& name);

  HDDEDATA callback(int slot, UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data);

  // The script line that may have posted a notice of this type for this
  // service or item (empty: any item), for the records of notices that
  // DDEML delivers later.
  void notePosting(UINT type, const std::string& name, int line);

 private:
  int postedAt(UINT type, const std::string& name) const;
  void hear(const std::string& service);  // a registered service, once whatever its case
  std::string systemItem(const Peer& peer, const std::string& service, const std::string& item);
  Peer& start(const std::string& name);
  bool transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                const std::string& what);
  std::string queryName(const Peer& peer, HSZ hsz) const;
  std::string readData(HDDEDATA data) const;
  // A callback the peer received.
  void show(const Peer& peer, UINT type, std::vector<Field> fields, int postedAt = 0);
  void show(const Peer& peer, const std::string& title, std::vector<Field> fields);
  // How the script's own peer action ended.
  void outcome(const std::string& title, std::vector<Field> fields);

  Transcript& transcript_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::map<std::pair<UINT, std::string>, int> postings_;
  std::vector<std::string> heardServices_;  // registered, as the peers heard (XTYP_REGISTER)
  bool conversationExplained_ = false;
};

}  // namespace formhost

#endif  // FORMHOST_PEERS_H_

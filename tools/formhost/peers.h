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
  bool disconnect(const std::string& name);
  bool unregister(const std::string& name);
  bool end(const std::string& name);

  HDDEDATA callback(int slot, UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data);

 private:
  Peer& start(const std::string& name);
  bool transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                const std::string& what);
  std::string queryName(const Peer& peer, HSZ hsz) const;
  std::string readData(HDDEDATA data) const;
  // A callback the peer received.
  void show(const Peer& peer, const std::string& title, std::vector<Field> fields);
  // How the script's own peer action ended.
  void outcome(const std::string& title, std::vector<Field> fields);

  Transcript& transcript_;
  std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace formhost

#endif  // FORMHOST_PEERS_H_

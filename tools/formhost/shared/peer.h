// One of a script's peers, as the peers' collaborators share it: its DDEML
// instance, what it serves or is connected to, what reached it and how its
// last action ended.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_PEER_H_
#define RUZID_TOOLS_FORMHOST_SHARED_PEER_H_

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/ddepeer/dde_call.h"
#include "tools/ddepeer/dde_instance.h"
#include "tools/formhost/shared/refusal.h"

namespace ruzid::formhost {

using ruzid::ddepeer::DdeCall;

// A script has at most this many peers: the parser holds a script to it, and
// the peers, each with a DDEML instance and callback of its own, are made
// for no more.
inline constexpr size_t kMaxPeers = 8;

// Data that reached a peer: a request's reply, advise data, a poke or an execute.
struct PeerReceipt {
  std::string item;  // empty for an execute
  std::string value;
  std::string how;  // "request", "advise", "poke", "execute"
  UINT format = CF_TEXT;
};

// A value a peer's server serves for an item.
struct ServedValue {
  std::string item;
  std::string text;
  UINT format = CF_TEXT;
};

struct Peer {
  std::string name;
  // The peer's DDEML instance, with its callback's entry point; null for a
  // peer beyond the most a script may have.
  std::unique_ptr<ruzid::ddepeer::DdeInstance> dde;
  DWORD Instance() const { return dde != nullptr ? dde->Id() : 0; }
  std::string service;  // served service, or the one connected to
  std::string topic;
  HSZ hszService = nullptr;
  // The served topic and System, held while the service is registered:
  // wildcard connects are answered with them.
  HSZ hszTopic = nullptr;
  HSZ hszSystem = nullptr;
  bool serving = false;
  HCONV conversation = nullptr;
  std::map<std::string, std::string> values;  // served items, by lower-case name
  std::set<Refusal> refusals;
  std::vector<PeerReceipt> receipts;
  bool lastOk = false;
  UINT lastError = 0;     // DdeGetLastError after the last action that failed
  bool blocking = false;  // answers requests, pokes and executes with CBR_BLOCK
  // The clipboard format of the peer's next request, poke or advise link
  // (CF_TEXT unless a line names another), and of each served item.
  UINT format = CF_TEXT;
  std::map<std::string, UINT> valueFormats;  // by lower-case name; absent: CF_TEXT
  bool ended = false;                        // the partner ended the peer's client conversation
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PEER_H_

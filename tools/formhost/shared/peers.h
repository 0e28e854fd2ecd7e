// The other DDE applications of a script, written directly against DDEML:
// a peer serves a service and topic with item values, or connects to one as a
// client and requests, pokes, executes and starts or stops advise links.
// Every callback a peer gets is shown in the transcript and journaled.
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
#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/refusal.h"
#include "tools/formhost/shared/service_topic.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

using ruzid::ddepeer::DdeCall;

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
  void NotePosting(UINT type, const std::string& name, int line);

 private:
  // What a script's client transaction asked for, as its outcome shows it.
  struct Asked {
    std::string item;
    std::string what;
  };

  Peer& Add(const std::string& name);
  // The callback of a peer's instance: answers each transaction type in a
  // function of its own.
  HDDEDATA Callback(Peer& peer, const DdeCall& call);
  HDDEDATA Answer(Peer& peer, const DdeCall& call);
  int PostedAt(UINT type, const std::string& name) const;
  void Hear(const std::string& service);  // a registered service, once whatever its case
  // The items of a System topic that "list" shows.
  enum class SystemItem : uint8_t { kTopics, kSysItems };
  static const char* SystemItemName(SystemItem item);
  std::string SystemTopicItem(const Peer& peer, const std::string& service, SystemItem item);
  Peer& Start(const std::string& name);
  std::vector<ServiceTopic> AnsweringPairs(Peer& peer, const ServiceTopic& names);
  std::string Listing(const Peer& peer, const std::vector<ServiceTopic>& pairs);
  bool Transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                const std::string& what);
  void TakeRequestReply(Peer& peer, const Asked& asked, HDDEDATA reply);
  std::string RequestText(const Peer& peer, HCONV conv, const std::string& item);
  std::string QueryName(const Peer& peer, HSZ hsz) const;
  // The bytes of a data handle; CF_TEXT ends at its zero byte.
  static std::string ReadData(HDDEDATA data, UINT format);
  // The answers to the callbacks, by transaction type.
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
  // Gives back the string handles a serve made.
  void ReleaseServedNames(Peer& peer);
  // A callback the peer received.
  void Show(const Peer& peer, UINT type, std::vector<Field> fields, int postedAt = 0);
  void Show(const Peer& peer, const std::string& title, std::vector<Field> fields);
  // How the script's own peer action ended.
  void Outcome(const std::string& title, std::vector<Field> fields);

  Transcript& transcript_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::map<std::pair<UINT, std::string>, int> postings_;
  std::vector<std::string> heardServices_;  // registered, as the peers heard (XTYP_REGISTER)
  bool conversationExplained_ = false;
  bool runningHeld_ = false;  // inside resume's DdeEnableCallback
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PEERS_H_

/*
 * Acts out the partner DDE applications of a script, each as a DDEML instance within this process.
 * Script actions look up or create their peer through start, make the DDEML call, keep its success
 * in lastOk and write a "result" record. Traffic in the other direction enters through a callback
 * per slot, which forwards to the current Peers object; that answers from the peer's values and
 * refusals and writes a "peer" record. Both directions share the same Peer data, so a poked value
 * can answer a later request. DDEML may call back while an action is still waiting inside it, so
 * state the callback reads must be set before the call.
 */
#include "peers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "clock.h"
#include "fixed_text.h"
#include "initiate_broadcast.h"
#include "words.h"

namespace formhost {
namespace {

// DDEML passes no user pointer to a callback, so the callbacks reach the object through this
// global. The most recently constructed Peers holds it.
Peers* g_peers = nullptr;

// DDEML does not tell a callback which instance it runs for, so each slot has a function of its
// own and the template argument carries the slot number.
template <int Slot>
HDDEDATA CALLBACK peerCallback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                               ULONG_PTR, ULONG_PTR) {
  return g_peers != nullptr ? g_peers->callback(Slot, type, conv, hsz1, hsz2, data) : nullptr;
}

// Indexed by Peer::slot. Raising kMaxPeers without adding entries here would leave null callbacks
// at the end of the table.
const PFNCALLBACK kCallbacks[Peers::kMaxPeers] = {peerCallback<0>, peerCallback<1>, peerCallback<2>,
                                                  peerCallback<3>, peerCallback<4>, peerCallback<5>,
                                                  peerCallback<6>, peerCallback<7>};

// A code without a case keeps its number: DMLERR_LOW_MEMORY, 0x4007, comes out as "DDEML error
// 16391".
std::string errorName(UINT error) {
  switch (error) {
    case DMLERR_NO_ERROR:
      return "no error";
    case DMLERR_ADVACKTIMEOUT:
      return "DMLERR_ADVACKTIMEOUT";
    case DMLERR_BUSY:
      return "DMLERR_BUSY";
    case DMLERR_DATAACKTIMEOUT:
      return "DMLERR_DATAACKTIMEOUT";
    case DMLERR_DLL_NOT_INITIALIZED:
      return "DMLERR_DLL_NOT_INITIALIZED";
    case DMLERR_EXECACKTIMEOUT:
      return "DMLERR_EXECACKTIMEOUT";
    case DMLERR_INVALIDPARAMETER:
      return "DMLERR_INVALIDPARAMETER";
    case DMLERR_NOTPROCESSED:
      return "DMLERR_NOTPROCESSED";
    case DMLERR_NO_CONV_ESTABLISHED:
      return "DMLERR_NO_CONV_ESTABLISHED";
    case DMLERR_POKEACKTIMEOUT:
      return "DMLERR_POKEACKTIMEOUT";
    default:
      return "DDEML error " + std::to_string(error);
  }
}

// Keeps the low 32 bits, so on a 64-bit build 0x100000005 becomes 5. The number is for showing in
// records and cannot be turned back into a handle.
uint32_t handleNumber(const void* handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

#if defined(_WIN32)
// The system's DDEML sends one more acknowledgement after a synchronous
// request, at times only after the call has returned, and the next
// transaction goes wrong unless it has been delivered. Waits at most a second.
void DeliverTrailingAcknowledgement() {
  const ULONGLONG deadline = GetTickCount64() + 1000;
  for (;;) {
    MSG msg;
    bool seen = false;
    // The queue is emptied even once the acknowledgement is seen, and each message is dispatched,
    // because DDEML gets its messages through its window procedures. Peer callbacks can therefore
    // run from inside this loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_DDE_ACK) {
        seen = true;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const ULONGLONG now = GetTickCount64();
    // Tested after the queue is drained, so a message that came in just before the deadline still
    // gets delivered. Returning at the deadline also keeps the unsigned deadline - now below from
    // wrapping to a huge wait.
    if (seen || now >= deadline) {
      return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}
#endif

}  // namespace

Peers::Peers(Transcript& transcript) : transcript_(transcript) {
  g_peers = this;
}

// Instances are closed while g_peers still points here, so callbacks made during DdeUninitialize
// find an object whose members are alive. The transcript must outlive this object for the same
// reason.
Peers::~Peers() {
  for (auto& peer : peers_) {
    if (peer->instance != 0) {
      DdeUninitialize(peer->instance);
    }
  }
  // A Peers constructed later may have taken the pointer over; it must not lose it here.
  if (g_peers == this) {
    g_peers = nullptr;
  }
}

// The comparison is case-sensitive, unlike those for services, topics and items. The pointer stays
// valid as the list grows, since peers_ holds unique_ptrs and no entry is erased.
Peer* Peers::find(const std::string& name) {
  for (auto& peer : peers_) {
    if (peer->name == name) {
      return peer.get();
    }
  }
  return nullptr;
}

void Peers::show(const Peer& peer, const std::string& title, std::vector<Field> fields) {
  transcript_.write(Record{"peer", 0, peer.name + " " + title, std::move(fields)});
}

// Writes one callback in two forms: the fields as given for the text, and a copy for the JSON in
// which the arrow and empty keys get real names. An accepted advise start has item and "->" in the
// text, and peer, transaction, item and answer in the JSON.
void Peers::show(const Peer& peer, UINT type, std::vector<Field> fields, int posted) {
  const std::string title = transactionName(type);
  std::vector<Field> json = {textField("peer", peer.name), textField("transaction", title)};
  for (const Field& field : fields) {
    Field named = field;
    if (named.key == "->") {
      named.key = "answer";
    } else if (named.key.empty()) {
      named.key = "value";
    }
    json.push_back(named);
  }
  // The fields may be moved out here because the loop above has already copied them into json.
  Record record{"peer", 0, peer.name + " " + title, std::move(fields), Record::Show::Both, json};
  record.postedAt = posted;
  transcript_.write(record);
}

void Peers::outcome(const std::string& title, std::vector<Field> fields) {
  transcript_.write(Record{"result", 0, title, std::move(fields)});
}

// A later posting with the same type and name replaces the earlier line. Names are keyed in lower
// case, and the empty name stands for any item.
void Peers::notePosting(UINT type, const std::string& name, int line) {
  postings_[{type, lower(name)}] = line;
  // Lets list know the service even if no peer has received an XTYP_REGISTER for it.
  if (type == XTYP_REGISTER) {
    hear(name);
  }
}

// The first spelling heard is kept: "Calc" followed by "CALC" leaves just "Calc".
void Peers::hear(const std::string& service) {
  for (const std::string& known : heardServices_) {
    if (lower(known) == lower(service)) {
      return;
    }
  }
  heardServices_.push_back(service);
}

// The line that posted a notice delivered now, or 0 when it is this line's own.
int Peers::postedAt(UINT type, const std::string& name) const {
  int line = 0;
  for (const std::string& key : {lower(name), std::string()}) {
    auto found = postings_.find({type, key});
    if (found != postings_.end()) {
      line = std::max(line, found->second);
    }
  }
  return line == transcript_.currentLine() ? 0 : line;
}

// Creates the peer on first use and opens its DDEML instance if it has none. An action on a peer
// that end has closed thus opens a fresh instance, with the old values, refusals and receipts
// still in place.
Peer& Peers::start(const std::string& name) {
  Peer* peer = find(name);
  if (peer == nullptr) {
    auto made = std::make_unique<Peer>();
    made->name = name;
    // The slot is the index the peer is about to get. As entries are never erased, no two peers
    // share a slot.
    made->slot = static_cast<int>(peers_.size());
    peers_.push_back(std::move(made));
    peer = peers_.back().get();
  }
  // The slot test keeps the index inside kCallbacks: with 8 entries, slot 7 is the last that gets
  // an instance.
  if (peer->instance == 0 && peer->slot < kMaxPeers) {
    // Must be zero on entry: DdeInitializeA takes a nonzero value as an existing instance to be
    // initialized again.
    DWORD instance = 0;
    UINT result = DdeInitializeA(&instance, kCallbacks[peer->slot], APPCLASS_STANDARD, 0);
    if (result == DMLERR_NO_ERROR) {
      peer->instance = instance;
    }
    if (result != DMLERR_NO_ERROR) {
      show(*peer, "DdeInitializeA failed", {wordsField("", errorName(result))});
    }
  }
  return *peer;
}

// A null handle gives an empty name, and the buffer cuts longer names at 255 characters.
std::string Peers::queryName(const Peer& peer, HSZ hsz) const {
  if (hsz == nullptr) {
    return "";
  }
  char name[256] = {};
  DdeQueryStringA(peer.instance, hsz, name, sizeof name, CP_WINANSI);
  return name;
}

// Asks for the size first, then copies. The handle is not freed here: a reply belongs to the
// caller, who must free it, while data passed to a callback stays DDEML's.
std::string Peers::readData(HDDEDATA data) const {
  if (data == nullptr) {
    return "";
  }
  DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::string bytes(size, '\0');
  if (size != 0) {
    DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
  }
  // CF_TEXT: the text ends at its zero byte.
  size_t end = bytes.find('\0');
  // A block may be larger than its text, so "abc", a zero byte and padding come back as "abc".
  if (end != std::string::npos) {
    bytes.resize(end);
  }
  return bytes;
}

bool Peers::serve(const std::string& name, const std::string& service, const std::string& topic) {
  Peer& peer = start(name);
  peer.service = service;
  peer.topic = topic;
  // Kept instead of freed after the call, because wildcard replies and unregister use the same
  // handle.
  peer.hszService = DdeCreateStringHandleA(peer.instance, service.c_str(), CP_WINANSI);
  HDDEDATA done = DdeNameService(peer.instance, peer.hszService, nullptr, DNS_REGISTER);
  // The callback refuses connects and offers no wildcard pairs while this is false.
  peer.serving = done != nullptr;
  peer.lastOk = peer.serving;
  outcome(peer.lastOk ? "service registered" : "DdeNameService failed", {});
  return peer.lastOk;
}

// Stores the value before posting the advise, because DDEML answers DdePostAdvise by calling back
// with XTYP_ADVREQ, which reads peer.values. The value counts as set even when no notice was
// posted; the result text alone shows the difference.
bool Peers::setValue(const std::string& name, const std::string& item, const std::string& text) {
  Peer& peer = start(name);
  peer.values[lower(item)] = text;
  bool posted = false;
  if (peer.serving) {
    HSZ topic = DdeCreateStringHandleA(peer.instance, peer.topic.c_str(), CP_WINANSI);
    HSZ hszItem = DdeCreateStringHandleA(peer.instance, item.c_str(), CP_WINANSI);
    posted = DdePostAdvise(peer.instance, topic, hszItem) != 0;
    DdeFreeStringHandle(peer.instance, hszItem);
    DdeFreeStringHandle(peer.instance, topic);
  }
  peer.lastOk = true;
  outcome(posted ? "value set, advise links told (DdePostAdvise)" : "value set", {});
  return true;
}

// The callback looks for exactly "connect", "request", "advise", "poke" and "execute"; another
// word is stored without effect. A refusal also outlasts end and a new instance.
void Peers::refuse(const std::string& name, const std::string& what) {
  Peer& peer = start(name);
  peer.refusals.insert(what);
  outcome("will refuse " + what, {});
}

bool Peers::connect(const std::string& name, const std::string& service, const std::string& topic,
                    uint32_t retryMs) {
  Peer& peer = start(name);
  peer.service = service;
  peer.topic = topic;
  HSZ hszService = DdeCreateStringHandleA(peer.instance, service.c_str(), CP_WINANSI);
  HSZ hszTopic = DdeCreateStringHandleA(peer.instance, topic.c_str(), CP_WINANSI);
  const uint64_t deadline = nowMs() + retryMs;
  unsigned tries = 0;
  HCONV conv = nullptr;
  while (true) {
    ++tries;
    conv = DdeConnect(peer.instance, hszService, hszTopic, nullptr);
    // The deadline is checked after a try, so retryMs 0 still makes exactly one. If each try
    // returns at once, 120 gives tries near 0, 50, 100 and 150 ms, the fourth being the last.
    if (conv != nullptr || nowMs() >= deadline) {
      break;
    }
    // Messages have to keep moving between tries, since a server living in this same process
    // cannot get ready otherwise.
    ddeml_pump();
    sleepMs(50);
  }
  // Read before the string handles are freed, as further DDEML calls could change the last error.
  UINT error = conv == nullptr ? DdeGetLastError(peer.instance) : 0;
  DdeFreeStringHandle(peer.instance, hszTopic);
  DdeFreeStringHandle(peer.instance, hszService);
  peer.conversation = conv;
  peer.lastOk = conv != nullptr;
  peer.lastError = error;
  std::vector<Field> fields;
  if (tries > 1) {
    fields.push_back(numberField("tries", tries));
  }
  outcome(conv != nullptr ? "connected" : "no conversation, " + errorName(error), fields);
  return peer.lastOk;
}

// The common path of the client actions. A null data pointer means the transaction carries none,
// and an empty item gives a null item handle, as an execute needs.
bool Peers::transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                     const std::string& what) {
  HSZ hszItem =
      item.empty() ? nullptr : DdeCreateStringHandleA(peer.instance, item.c_str(), CP_WINANSI);
  std::string bytes;
  if (data != nullptr) {
    // The closing zero byte is part of the CF_TEXT data and is counted in the size, so "abc" is
    // sent as 4 bytes.
    bytes = *data + '\0';
  }
  DWORD result = 0;
  // Synchronous, with a limit of ten seconds. DDEML runs a message loop while it waits, so
  // callbacks of this and other peers can happen before it returns.
  HDDEDATA reply = DdeClientTransaction(
      data != nullptr ? reinterpret_cast<LPBYTE>(bytes.data()) : nullptr,
      static_cast<DWORD>(bytes.size()), peer.conversation, hszItem, CF_TEXT, type, 10000, &result);
  // Has to come before the acknowledgement loop below, which dispatches messages to DDEML and
  // could disturb the error.
  UINT error = reply == nullptr ? DdeGetLastError(peer.instance) : 0;
  peer.lastOk = reply != nullptr;
  peer.lastError = error;
#if defined(_WIN32)
  if (type == XTYP_REQUEST) {
    DeliverTrailingAcknowledgement();
  }
#endif
  // For a request, the reply is a data handle that the client must free. For the other types it is
  // a mere success value and must not be read or freed.
  if (type == XTYP_REQUEST && reply != nullptr) {
    std::string value = readData(reply);
    DdeFreeDataHandle(reply);
    peer.receipts.push_back(PeerReceipt{item, value, "request"});
    outcome(what + " answered", {textField("", value)});
  } else if (type == XTYP_REQUEST) {
    outcome("no data, " + errorName(error), {});
  } else {
    outcome(peer.lastOk ? what + " accepted" : what + " refused, " + errorName(error), {});
  }
  if (hszItem != nullptr) {
    DdeFreeStringHandle(peer.instance, hszItem);
  }
  return peer.lastOk;
}

bool Peers::request(const std::string& name, const std::string& item) {
  return transact(start(name), XTYP_REQUEST, item, nullptr, "request");
}

bool Peers::poke(const std::string& name, const std::string& item, const std::string& text) {
  return transact(start(name), XTYP_POKE, item, &text, "poke");
}

bool Peers::execute(const std::string& name, const std::string& command) {
  return transact(start(name), XTYP_EXECUTE, "", &command, "execute");
}

// With XTYPF_NODATA the server reports changes without sending the value; the callback then gets
// null data and shows "(no data)".
bool Peers::advise(const std::string& name, const std::string& item, bool noData) {
  return transact(start(name), noData ? (XTYP_ADVSTART | XTYPF_NODATA) : XTYP_ADVSTART, item,
                  nullptr, noData ? "advise start (no data)" : "advise start");
}

bool Peers::unadvise(const std::string& name, const std::string& item) {
  return transact(start(name), XTYP_ADVSTOP, item, nullptr, "advise stop");
}

// Just sets the flag; the stall begins when the next matching transaction reaches the callback.
void Peers::block(const std::string& name) {
  Peer& peer = start(name);
  peer.blocking = true;
  outcome("will answer requests, pokes and executes with CBR_BLOCK (the conversation stalls)", {});
}

bool Peers::resume(const std::string& name) {
  Peer& peer = start(name);
  // Cleared before the callbacks are enabled, because DDEML then delivers the held transaction
  // again and a set flag would block it once more.
  peer.blocking = false;
#if defined(EC_ENABLEALL)
  // A null conversation applies the call to all conversations of the instance.
  peer.lastOk = DdeEnableCallback(peer.instance, nullptr, EC_ENABLEALL) != 0;
  outcome(peer.lastOk ? "callbacks enabled again (DdeEnableCallback EC_ENABLEALL)"
                      : "DdeEnableCallback failed",
          {});
#else
  peer.lastOk = false;
  outcome("this build's DDEML has no DdeEnableCallback", {});
#endif
  return peer.lastOk;
}

// One item of a service's System topic, or nothing when it does not answer.
std::string Peers::systemItem(const Peer& peer, const std::string& service,
                              const std::string& item) {
  HSZ hszService = DdeCreateStringHandleA(peer.instance, service.c_str(), CP_WINANSI);
  HSZ hszTopic = DdeCreateStringHandleA(peer.instance, "System", CP_WINANSI);
  // Uses a short conversation of its own, so the one in peer.conversation is left alone.
  HCONV conv = DdeConnect(peer.instance, hszService, hszTopic, nullptr);
  std::string value;
  if (conv != nullptr) {
    HSZ hszItem = DdeCreateStringHandleA(peer.instance, item.c_str(), CP_WINANSI);
    DWORD result = 0;
    HDDEDATA reply =
        DdeClientTransaction(nullptr, 0, conv, hszItem, CF_TEXT, XTYP_REQUEST, 10000, &result);
#if defined(_WIN32)
    // Done before the disconnect, so that the acknowledgement arrives while its conversation still
    // exists.
    DeliverTrailingAcknowledgement();
#endif
    if (reply != nullptr) {
      value = readData(reply);
      DdeFreeDataHandle(reply);
    }
    DdeFreeStringHandle(peer.instance, hszItem);
    DdeDisconnect(conv);
  }
  DdeFreeStringHandle(peer.instance, hszTopic);
  DdeFreeStringHandle(peer.instance, hszService);
  return value;
}

namespace {

// Tests by really connecting, so a peer that serves the pair gets its connect callbacks and shows
// them in the transcript.
bool Connects(DWORD instance, const std::string& service, const std::string& topic) {
  HSZ hszService = DdeCreateStringHandleA(instance, service.c_str(), CP_WINANSI);
  HSZ hszTopic = DdeCreateStringHandleA(instance, topic.c_str(), CP_WINANSI);
  HCONV conv = DdeConnect(instance, hszService, hszTopic, nullptr);
  if (conv != nullptr) {
    DdeDisconnect(conv);
  }
  DdeFreeStringHandle(instance, hszTopic);
  DdeFreeStringHandle(instance, hszService);
  return conv != nullptr;
}

#if !defined(_WIN32)
// Empty parts are dropped, so two tabs in a row or a tab at the end add nothing. With no further
// tab, end is the text size and start moves past it, which ends the loop.
std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\t', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string part = trimRight(text.substr(start, end - start));
    if (!part.empty()) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}
#endif

}  // namespace

bool Peers::list(const std::string& name, const std::string& service, const std::string& topic) {
  Peer& peer = start(name);
  std::vector<ServiceTopic> pairs;
  if (!service.empty() && !topic.empty()) {
    // One pair: a plain connect, which also reaches servers that ignore
    // wildcard connects.
    if (Connects(peer.instance, service, topic)) {
      pairs.push_back({service, topic});
    }
  } else {
#if defined(_WIN32)
    pairs = WildcardPairs(peer.instance, service);
#else
    // The engine has no conversation information, but every application is
    // in this process: the services are those registered, the topics those
    // their System topic names that accept a connect.
    for (const auto& other : peers_) {
      // Peers serving now are added first, so they are found even if no registration notice has
      // been delivered yet.
      if (other->serving) {
        hear(other->service);
      }
    }
    for (const std::string& candidate : heardServices_) {
      if (!service.empty() && lower(service) != lower(candidate)) {
        continue;
      }
      for (const std::string& t : SplitTabs(systemItem(peer, candidate, "Topics"))) {
        if (Connects(peer.instance, candidate, t)) {
          pairs.push_back({candidate, t});
        }
      }
    }
#endif
  }
  std::string listing;
  std::vector<std::string> done;
  for (size_t i = 0; i < pairs.size(); ++i) {
    listing += pairs[i].service + "\t" + pairs[i].topic + "\n";
    // The System items follow the last of a run of pairs with the same service. For A/x, A/System,
    // B/y they come after the second and the third pair.
    const bool last =
        i + 1 == pairs.size() || lower(pairs[i + 1].service) != lower(pairs[i].service);
    // If a service turns up again after another one, as in A, B, A, its items are not asked for a
    // second time.
    if (!last || std::find(done.begin(), done.end(), lower(pairs[i].service)) != done.end()) {
      continue;
    }
    done.push_back(lower(pairs[i].service));
    for (const char* item : {"Topics", "SysItems"}) {
      std::string value = systemItem(peer, pairs[i].service, item);
      // Leaves the tab as the separator of service and topic alone: "Budget<TAB>System" is listed
      // as "  Topics=Budget System".
      std::replace(value.begin(), value.end(), '\t', ' ');
      if (!value.empty()) {
        listing += std::string("  ") + item + "=" + value + "\n";
      }
    }
  }
  // Finding nothing is a valid answer: the receipt is then an empty listing and the action still
  // succeeds.
  peer.receipts.push_back(PeerReceipt{"list", listing, "list"});
  peer.lastOk = true;
  peer.lastError = 0;
  outcome(std::to_string(pairs.size()) +
              (pairs.size() == 1 ? " service and topic answered" : " services and topics answered"),
          {textField("", listing)});
  return true;
}

bool Peers::disconnect(const std::string& name) {
  Peer& peer = start(name);
  // If the other side has already hung up, the callback has cleared the conversation, so no DDEML
  // call is made and the action reports failure.
  peer.lastOk = peer.conversation != nullptr && DdeDisconnect(peer.conversation);
  peer.conversation = nullptr;
  outcome(peer.lastOk ? "disconnected" : "DdeDisconnect failed", {});
  return peer.lastOk;
}

bool Peers::unregister(const std::string& name) {
  Peer& peer = start(name);
  peer.lastOk = peer.serving &&
                DdeNameService(peer.instance, peer.hszService, nullptr, DNS_UNREGISTER) != nullptr;
  // Tests the handle and not serving, because serve leaves a handle behind even when the
  // registration failed. It is freed after DdeNameService, which still needs it.
  if (peer.hszService != nullptr) {
    DdeFreeStringHandle(peer.instance, peer.hszService);
  }
  peer.hszService = nullptr;
  peer.serving = false;
  outcome(peer.lastOk ? "service unregistered" : "DdeNameService failed", {});
  return peer.lastOk;
}

// Uses find, since start would create a peer or open an instance merely to close it.
bool Peers::end(const std::string& name) {
  Peer* peer = find(name);
  if (peer == nullptr) {
    return false;
  }
  peer->lastOk = peer->instance != 0 && DdeUninitialize(peer->instance);
  // The handles belonged to the ended instance, so they are cleared and not freed. A zero instance
  // makes the callback ignore the slot and lets start open a new one.
  peer->instance = 0;
  peer->conversation = nullptr;
  peer->serving = false;
  peer->hszService = nullptr;
  outcome(peer->lastOk ? "DDE instance ended" : "DdeUninitialize failed", {});
  return peer->lastOk;
}

// The string handles change meaning with the type: for connects hsz1 is the topic and hsz2 the
// service, for item transactions hsz2 is the item, and for registrations hsz1 is the service. The
// result varies too: 1 or null for accept or refuse, a data handle, or DDE_ flags.
HDDEDATA Peers::callback(int slot, UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  Peer* peer = nullptr;
  for (auto& candidate : peers_) {
    if (candidate->slot == slot) {
      peer = candidate.get();
    }
  }
  if (peer == nullptr || peer->instance == 0) {
    return nullptr;
  }
  const UINT title = type;
  const bool serverTransaction =
      type == XTYP_REQUEST || type == XTYP_ADVREQ || type == XTYP_POKE || type == XTYP_EXECUTE;
  // Decided before the switch, so a blocked poke leaves neither a receipt nor a value. Both follow
  // when DDEML delivers it again after resume.
  if (peer->blocking && serverTransaction) {
    show(*peer, title,
         {textField("item", type == XTYP_EXECUTE ? "" : queryName(*peer, hsz2)),
          wordsField("->", "CBR_BLOCK (the conversation stalls until DdeEnableCallback)")});
    return CBR_BLOCK;
  }
  switch (type) {
    case XTYP_CONNECT: {
      std::string topic = queryName(*peer, hsz1);
      // Besides its own topic the peer accepts System, in either case without regard to letter
      // case, so that list can ask it for its topics.
      bool accept = peer->serving && peer->refusals.count("connect") == 0 &&
                    (lower(topic) == lower(peer->topic) || lower(topic) == "system");
      show(*peer, title,
           {textField("topic", topic), wordsField("->", accept ? "accept" : "refuse")});
      return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(accept ? 1 : 0));
    }
    case XTYP_WILDCONNECT: {
      // Any service or topic: the pairs this peer serves, ending with a zero pair.
      std::string topic = queryName(*peer, hsz1);
      std::string service = queryName(*peer, hsz2);
      if (!peer->serving || peer->refusals.count("connect") != 0 ||
          (!service.empty() && lower(service) != lower(peer->service))) {
        show(*peer, title, {wordsField("->", "no pairs")});
        return nullptr;
      }
      std::vector<HSZPAIR> pairs;
      // An empty topic is a wildcard and matches both; "system" from the client selects the System
      // pair.
      for (const std::string& served : {peer->topic, std::string("System")}) {
        if (topic.empty() || lower(topic) == lower(served)) {
          HSZPAIR pair{};
          pair.hszSvc = peer->hszService;
          pair.hszTopic = DdeCreateStringHandleA(peer->instance, served.c_str(), CP_WINANSI);
          pairs.push_back(pair);
        }
      }
      show(*peer, title,
           {textField("topic", topic), wordsField("->", std::to_string(pairs.size()) + " pairs")});
      // Added after the count is shown. DDEML reads the array up to a zero pair, so two pairs are
      // sent as three entries.
      pairs.push_back(HSZPAIR{});
      HDDEDATA reply = DdeCreateDataHandle(peer->instance, reinterpret_cast<LPBYTE>(pairs.data()),
                                           static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0,
                                           nullptr, CF_TEXT, 0);
      return reply;
    }
    case XTYP_CONNECT_CONFIRM: {
      std::vector<Field> fields = {numberField("conversation", handleNumber(conv))};
      // The explanation appears with the first conversation alone, once for the whole Peers object
      // and not once per peer.
      if (!conversationExplained_) {
        fields.push_back(wordsField("", "(DDEML's handle of the new conversation)"));
        conversationExplained_ = true;
      }
      show(*peer, title, fields);
      return nullptr;
    }
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      std::string item = queryName(*peer, hsz2);
      // A peer whose own topic is System skips this branch and answers from its values. Otherwise,
      // with topic "Budget", item "Topics" gives "Budget<TAB>System".
      if (lower(queryName(*peer, hsz1)) == "system" && lower(peer->topic) != "system") {
        // The System topic: what the peer serves, for "list".
        std::string value = lower(item) == "topics"     ? peer->topic + "\tSystem"
                            : lower(item) == "sysitems" ? std::string("Topics\tSysItems")
                                                        : std::string();
        show(*peer, title,
             {textField("item", item),
              value.empty() ? wordsField("->", "no data") : textField("->", value)});
        if (value.empty()) {
          return nullptr;
        }
        // Appended after the value has been shown, so the zero byte goes to the client but not
        // into the transcript.
        value += '\0';
        return DdeCreateDataHandle(peer->instance, reinterpret_cast<LPBYTE>(value.data()),
                                   static_cast<DWORD>(value.size()), 0, hsz2, CF_TEXT, 0);
      }
      auto found = peer->values.find(lower(item));
      // Refusing "request" also holds back the data of advise links, because XTYP_ADVREQ takes
      // this same path.
      if (found == peer->values.end() || peer->refusals.count("request") != 0) {
        show(*peer, title, {textField("item", item), wordsField("->", "no data")});
        return nullptr;
      }
      std::string bytes = found->second + '\0';
      HDDEDATA reply = DdeCreateDataHandle(peer->instance, reinterpret_cast<LPBYTE>(bytes.data()),
                                           static_cast<DWORD>(bytes.size()), 0, hsz2, CF_TEXT, 0);
      show(*peer, title, {textField("item", item), textField("->", found->second)});
      return reply;
    }
    case XTYP_ADVSTART: {
      std::string item = queryName(*peer, hsz2);
      // The item need not have a value yet; setValue can supply it once the link exists.
      bool accept = peer->refusals.count("advise") == 0;
      show(*peer, title, {textField("item", item), wordsField("->", accept ? "accept" : "refuse")});
      return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(accept ? 1 : 0));
    }
    case XTYP_POKE:
    case XTYP_EXECUTE:
    case XTYP_ADVDATA: {
      std::string item = type == XTYP_EXECUTE ? "" : queryName(*peer, hsz2);
      std::string value = readData(data);
      const char* how = type == XTYP_POKE ? "poke" : type == XTYP_EXECUTE ? "execute" : "advise";
      // Advise data reaches this peer as a client and is always taken. Refusing "advise" stops new
      // links to its server and has no bearing here.
      bool accept = type == XTYP_ADVDATA || peer->refusals.count(how) == 0;
      if (accept) {
        peer->receipts.push_back(PeerReceipt{item, value, how});
        if (type == XTYP_POKE) {
          peer->values[lower(item)] = value;
        }
      }
      std::vector<Field> fields;
      if (type != XTYP_EXECUTE) {
        fields.push_back(textField("item", item));
      }
      // Null data is kept apart from empty text: the first is a notice without a value, the second
      // a value of length zero.
      fields.push_back(data == nullptr ? wordsField("", "(no data)") : textField("", value));
      fields.push_back(wordsField("->", accept ? "DDE_FACK" : "not processed"));
      // Advise notices may arrive during a later script line than the one that caused them, so
      // they carry the posting line; pokes and executes pass 0.
      show(*peer, title, fields, type == XTYP_ADVDATA ? postedAt(XTYP_ADVDATA, item) : 0);
      return reinterpret_cast<HDDEDATA>(
          static_cast<uintptr_t>(accept ? DDE_FACK : DDE_FNOTPROCESSED));
    }
    case XTYP_DISCONNECT:
      // The conversation may be one in which this peer is the server; the client conversation must
      // survive that.
      if (conv == peer->conversation) {
        peer->conversation = nullptr;
      }
      show(*peer, title, {numberField("conversation", handleNumber(conv))});
      return nullptr;
    case XTYP_REGISTER:
    case XTYP_UNREGISTER: {
      const std::string service = queryName(*peer, hsz1);
      // An unregistered service stays in the heard list. Where list works from that list, such a
      // service yields no topics and so adds no pairs.
      if (type == XTYP_REGISTER) {
        hear(service);
      }
      show(*peer, title, {unlabelled(textField("service", service))}, postedAt(type, service));
      return nullptr;
    }
    case XTYP_ADVSTOP:
      show(*peer, title, {unlabelled(textField("item", queryName(*peer, hsz2)))});
      return nullptr;
    default:
      show(*peer, title, {});
      return nullptr;
  }
}

}  // namespace formhost

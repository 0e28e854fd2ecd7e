/*
 * Turns operations given by name into DDEML calls on string handles, and answers DDEML's callbacks
 * from stored values. Names pass through Hsz(), whose cache lasts as long as the instance;
 * declared topics and values outlast it, and MakeHandles() gives them new handles at the next
 * start. Client operations that exchange data or set up links go through Transact(). Callbacks
 * enter at OnCallback(), which updates the conversation list, records the event, runs onEvent and
 * then lets Answer() choose the reply.
 */
#include "tests/support/dde_peer.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "tools/ddepeer/client_transaction.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/ddepeer/string_handle.h"

namespace ruzid::test {
namespace {

using ddepeer::FlagReply;

HDDEDATA AckOf(DdePeer::AckReply reply) {
  switch (reply) {
    case DdePeer::AckReply::kAck:
      return FlagReply(DDE_FACK);
    case DdePeer::AckReply::kBusy:
      return FlagReply(DDE_FBUSY);
    case DdePeer::AckReply::kNotProcessed:
      return FlagReply(DDE_FNOTPROCESSED);
    case DdePeer::AckReply::kBlock:
      return CBR_BLOCK;
  }
  return nullptr;
}

}  // namespace

// The callback captures this, so the peer must stay at one address while the instance lives.
DdePeer::DdePeer() : instance_([this](const ddepeer::DdeCall& call) { return OnCallback(call); }) {}

// Ends the instance while all members are still alive. instance_ is declared before the
// containers, so left to itself it would be destroyed after the state that OnCallback() uses.
DdePeer::~DdePeer() {
  Stop();
}

bool DdePeer::Start(DWORD flags) {
  Stop();
  if (instance_.Start(flags) != DMLERR_NO_ERROR) return false;
  // Topics and values declared before the start have held null handles until now.
  MakeHandles();
  return true;
}

void DdePeer::Stop() {
  instance_.Stop();
  Forget();
}

void DdePeer::Forget() {
  instance_.Forget();
  depth_ = 0;
  // The handles belong to the ended instance. Left in the cache, they would be returned by Hsz()
  // after the next Start().
  names_.clear();
  services_.clear();
  conversations_.clear();
  lists_.clear();
  MakeHandles();  // none without an instance
}

void DdePeer::MakeHandles() {
  topics_.clear();
  // Keeps topics_ parallel to topicNames_, with a null entry where no handle could be made.
  for (const std::string& t : topicNames_) topics_.push_back(Hsz(t));
  for (Value& v : values_) {
    v.topic = Hsz(v.topicName);
    v.item = Hsz(v.itemName);
  }
}

// ---- Names and data ----

HSZ DdePeer::Hsz(std::string_view text) {
  if (text.empty() || Inst() == 0) return nullptr;
  // Keyed by exact text, so spellings that differ in case get separate entries even though DDEML
  // matches them without regard to case.
  if (auto it = names_.find(text); it != names_.end()) return it->second;
  // A string_view need not end in a zero byte, which DdeCreateStringHandleA requires.
  const std::string s(text);
  HSZ hsz = DdeCreateStringHandleA(Inst(), s.c_str(), CP_WINANSI);
  // A failure is not cached, so the next call for this name tries again.
  if (hsz != nullptr) names_.emplace(s, hsz);
  return hsz;
}

std::string DdePeer::Text(HSZ hsz) const {
  return ddepeer::NameText(Inst(), hsz);
}

// ---- Server side ----

bool DdePeer::Register(std::string_view service) {
  HSZ hsz = Hsz(service);
  if (hsz == nullptr || DdeNameService(Inst(), hsz, nullptr, DNS_REGISTER) == nullptr) return false;
  services_.emplace_back(service);
  return true;
}

void DdePeer::Unregister(std::string_view service) {
  DdeNameService(Inst(), Hsz(service), nullptr, DNS_UNREGISTER);
  // Drops one entry only: a service registered twice stays listed once.
  auto it = std::find(services_.begin(), services_.end(), service);
  if (it != services_.end()) services_.erase(it);
}

void DdePeer::UnregisterAll() {
  DdeNameService(Inst(), nullptr, nullptr, DNS_UNREGISTER);
  services_.clear();
}

void DdePeer::AddTopic(std::string_view topic) {
  topicNames_.emplace_back(topic);
  topics_.push_back(Hsz(topic));
}

void DdePeer::SetValue(std::string_view item, std::string bytes, std::string_view topic) {
  for (Value& v : values_) {
    if (v.itemName == item && v.topicName == topic) {
      v.bytes = std::move(bytes);
      return;
    }
  }
  values_.push_back(
      {std::string(topic), std::string(item), std::move(bytes), Hsz(topic), Hsz(item)});
}

// An empty topic or item becomes a null handle, which DdePostAdvise takes to mean all topics or
// all items.
bool DdePeer::PostAdvise(std::string_view topic, std::string_view item) {
  return Inst() != 0 && DdePostAdvise(Inst(), Hsz(topic), Hsz(item)) != FALSE;
}

bool DdePeer::Serves(HSZ topic) const {
  return topics_.empty() || std::find(topics_.begin(), topics_.end(), topic) != topics_.end();
}

// ---- Client side ----

HCONV DdePeer::Connect(std::string_view service, std::string_view topic) {
  HCONV conv = DdeConnect(Inst(), Hsz(service), Hsz(topic), nullptr);
  Track(conv);
  return conv;
}

std::vector<HCONV> DdePeer::ConnectList(std::string_view service, std::string_view topic) {
  std::vector<HCONV> out;
  HCONVLIST list = DdeConnectList(Inst(), Hsz(service), Hsz(topic), nullptr, nullptr);
  if (list == nullptr) return out;
  lists_.push_back(list);
  // A null previous conversation starts the walk, and a null result ends it.
  for (HCONV conv = DdeQueryNextServer(list, nullptr); conv != nullptr;
       conv = DdeQueryNextServer(list, conv)) {
    out.push_back(conv);
    Track(conv);
  }
  return out;
}

bool DdePeer::Disconnect(HCONV conv) {
  // DDEML sends XTYP_DISCONNECT to the partner, not to the side that disconnects, so the entry has
  // to be removed here.
  Untrack(conv);
  return DdeDisconnect(conv) != FALSE;
}

HDDEDATA DdePeer::Transact(HCONV conv, UINT type, std::string_view item, std::string_view bytes) {
  ddepeer::ClientTransaction transaction;
  transaction.conv = conv;
  transaction.type = type;
  transaction.item = Hsz(item);
  // An execute carries only its command bytes, so it has neither a format nor an item name.
  transaction.format = type == XTYP_EXECUTE ? 0 : clientFormat;
  if (type == XTYP_POKE || type == XTYP_EXECUTE) transaction.data = std::string(bytes);
  transaction.timeoutMs = kTimeout;
  return ddepeer::RunClientTransaction(transaction).reply;
}

std::optional<std::string> DdePeer::Request(HCONV conv, std::string_view item) {
  HDDEDATA data = Transact(conv, XTYP_REQUEST, item, {});
  if (data == nullptr) return std::nullopt;
  std::string bytes = Bytes(data);
  // The client owns the data handle a request returns. Its bytes are copied first because the
  // handle is invalid once freed.
  DdeFreeDataHandle(data);
  return bytes;
}

bool DdePeer::Poke(HCONV conv, std::string_view item, std::string_view bytes) {
  // A successful poke returns a plain true value rather than a data handle, so there is nothing to
  // free.
  return Transact(conv, XTYP_POKE, item, bytes) != nullptr;
}

bool DdePeer::Execute(HCONV conv, std::string_view bytes) {
  return Transact(conv, XTYP_EXECUTE, {}, bytes) != nullptr;
}

bool DdePeer::StartAdvise(HCONV conv, std::string_view item, UINT flags) {
  return Transact(conv, XTYP_ADVSTART | flags, item, {}) != nullptr;
}

bool DdePeer::StopAdvise(HCONV conv, std::string_view item) {
  return Transact(conv, XTYP_ADVSTOP, item, {}) != nullptr;
}

void DdePeer::Track(HCONV conv) {
  if (conv != nullptr &&
      std::find(conversations_.begin(), conversations_.end(), conv) == conversations_.end()) {
    conversations_.push_back(conv);
  }
}

void DdePeer::Untrack(HCONV conv) {
  std::erase(conversations_, conv);
}

// ---- Callbacks ----

std::vector<PeerEvent> DdePeer::OfType(UINT type) const {
  std::vector<PeerEvent> out;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
               [type](const PeerEvent& e) { return e.type == type; });
  return out;
}

HDDEDATA DdePeer::OnCallback(const ddepeer::DdeCall& call) {
  const auto [type, format, conv, hsz1, hsz2, data] = call;
  // With maxDepth 1, an outer callback enters at depth 0 and raises it to 1; one nested inside it
  // finds 1 >= 1 and gets null.
  if (answers.maxDepth > 0 && depth_ >= answers.maxDepth) return nullptr;
  // Done before onEvent runs, so that it already sees the updated Conversations().
  if (type == XTYP_CONNECT_CONFIRM) Track(conv);
  if (type == XTYP_DISCONNECT) Untrack(conv);
  if (!recording && !onEvent) {  // nothing to keep or call: answer at once (benchmarks)
    return Ok() ? Answer(type, conv, hsz1, hsz2) : nullptr;
  }
  ++depth_;
  PeerEvent event{type, format, conv, {}, {}, {}, data};
  if (recording) {
    event.topic = Text(hsz1);
    event.item = Text(hsz2);
    event.data = Bytes(data);
    // Stores a copy. onEvent gets the local event, which stays valid when nested callbacks make
    // events_ grow and reallocate.
    events_.push_back(event);
  }
  if (onEvent) onEvent(event);
  // Checked after onEvent, which may have stopped the peer and left no instance to make a reply
  // with.
  HDDEDATA reply = Ok() ? Answer(type, conv, hsz1, hsz2) : nullptr;
  --depth_;
  return reply;
}

HDDEDATA DdePeer::Answer(UINT type, HCONV, HSZ hsz1, HSZ hsz2) {
  switch (type) {
    case XTYP_CONNECT:
      return ddepeer::BoolReply(answers.connects && Serves(hsz1));
    case XTYP_WILDCONNECT:
      return WildPairs(hsz1);
    case XTYP_ADVSTART:
      return ddepeer::BoolReply(answers.advises);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      // CBR_BLOCK makes DDEML suspend the conversation's callbacks and deliver this one again once
      // they are enabled.
      if (answers.requests == DataReply::kBlock) return CBR_BLOCK;
      if (answers.requests == DataReply::kNoData) return nullptr;
      return DataFor(hsz1, hsz2);
    case XTYP_POKE:
      return AckOf(answers.pokes);
    case XTYP_EXECUTE:
      return AckOf(answers.executes);
    case XTYP_ADVDATA:
      return AckOf(answers.adviseData);
    default:
      return nullptr;
  }
}

HDDEDATA DdePeer::DataFor(HSZ topic, HSZ item) {
  const std::string* bytes = default_ ? &*default_ : nullptr;
  for (const Value& v : values_) {
    // With "a" stored for every topic and "b" for topic T, a request on T gets "b" in either
    // order: "a" is replaced when "b" comes later, and the break keeps "b" when it comes first.
    // Other topics get "a".
    if (v.item != nullptr && v.item == item && (v.topic == nullptr || v.topic == topic)) {
      bytes = &v.bytes;
      if (v.topic != nullptr) break;  // a topic's own value before one for every topic
    }
  }
  if (bytes == nullptr) return nullptr;
  return ddepeer::MakeData(Inst(), *bytes, {item, CF_TEXT});
}

HDDEDATA DdePeer::WildPairs(HSZ topic) {
  std::vector<HSZPAIR> pairs;
  if (!wildPairs.empty()) {
    for (const auto& [service, t] : wildPairs) pairs.push_back({Hsz(service), Hsz(t)});
  } else {
    for (const std::string& service : services_) {
      for (HSZ t : topics_) {
        // A null topic matches all: two services and three topics give six pairs, while naming one
        // of those topics gives two.
        if (topic == nullptr || topic == t) pairs.push_back({Hsz(service), t});
      }
    }
  }
  // No pairs means no conversation is offered, as when services are registered but neither topics
  // nor wildPairs are set.
  if (pairs.empty()) return nullptr;
  return ddepeer::MakePairList(Inst(), std::move(pairs));
}

}  // namespace ruzid::test

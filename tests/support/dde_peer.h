// DdePeer: a DDE application of the test process, written directly against
// DDEML the way another program on the machine would be. It is the one peer
// of the tests: a server that registers services and serves items, and a
// client that connects and runs transactions, in one DDEML instance.
//
// What it owns. From Start() to Stop() (or destruction) one DDEML instance;
// the string handles it makes for names (Hsz(), kept until the instance
// ends, one per distinct text); the services it registered; the
// conversations it knows of. Data handles it is given are read and left to
// DDEML; replies it makes are handed to DDEML.
//
// When callbacks run. DDEML calls the peer on the thread that started it,
// inside a DDEML call made on that thread (by the peer, the code under test
// or another peer) or while messages are delivered (ddeml_pump(), a message
// loop). For each callback the peer, in order: records it (Events(), when
// recording), calls onEvent, then answers from `answers` and its items as
// they are after onEvent. onEvent may call DDEML and the peer again; nested
// callbacks are handled the same way. In a callback the peer itself only
// reads strings and data and makes data handles (and string handles for
// names it has not made before): it never frees a string handle or starts a
// transaction, so counts of those calls see only the code under test.
//
// Names. Items, topics and services are matched as DDE matches names: by
// string handle, so without regard to case. Hsz("") is null (no name).
//
// Thread rules. A peer is used from one thread, the one that started it;
// nothing is locked. Its instance is a DdeInstance of the DDEML peer library
// (tools/ddepeer/dde_instance.h), which holds its callback's entry point; a
// peer made when all entry points are taken cannot start (ok() stays false).
//
// Needs only the platform's DDEML and the peer library: no test framework,
// so the Windows test programs use it as the native tests do.
#ifndef RUZID_TESTS_SUPPORT_DDE_PEER_H_
#define RUZID_TESTS_SUPPORT_DDE_PEER_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzid/dde.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/dde_instance.h"

namespace ruzid::test {

// One callback as the peer saw it.
struct PeerEvent {
  UINT type = 0;
  UINT format = 0;
  HCONV conv = nullptr;
  std::string topic;          // hsz1 as text (recorded events only)
  std::string item;           // hsz2 as text: the item, or a connect's service
  std::string data;           // the bytes of the data handle, exactly (poke, execute, advise data)
  HDDEDATA handle = nullptr;  // the data handle as given; valid only in onEvent
};

class DdePeer {
 public:
  static constexpr DWORD kTimeout = 10000;  // of every synchronous transaction, in ms

  // What a request or an advise request is answered with.
  enum class DataReply {
    kValue,   // the item's value; no data for an item without one
    kNoData,  // no data: refused
    kBlock,   // CBR_BLOCK
  };
  // What a poke, an execute or advise data is answered with.
  enum class AckReply { kAck, kBusy, kNotProcessed, kBlock };

  // How the peer answers. Read at every callback, so a test may change it at
  // any time, also from onEvent for the callback being answered.
  struct Answers {
    bool connects = true;  // XTYP_CONNECT to a served topic (any topic when none is declared)
    bool advises = true;   // XTYP_ADVSTART
    DataReply requests = DataReply::kValue;  // XTYP_REQUEST and XTYP_ADVREQ
    AckReply pokes = AckReply::kAck;
    AckReply executes = AckReply::kAck;
    AckReply adviseData = AckReply::kAck;  // XTYP_ADVDATA, on the client side
    // Callbacks nested deeper than this inside the peer's own callbacks are
    // answered with nothing, neither recorded nor passed to onEvent (0: no
    // limit). Bounds a peer whose onEvent acts on every callback.
    int maxDepth = 0;
  };

  // Takes an entry point of the peer library; Start() makes the instance.
  DdePeer();
  // Stop(), then gives the entry point back.
  ~DdePeer();
  DdePeer(const DdePeer&) = delete;
  DdePeer& operator=(const DdePeer&) = delete;

  // DdeInitializeA with `flags` (ending the instance it has first). False
  // when DDEML refused or no entry point was free.
  bool Start(DWORD flags = 0);
  // DdeUninitialize. Forgets services, conversations and string handles;
  // keeps items, answers and the record.
  void Stop();
  // Forgets the instance as Stop() does, without calling DDEML: for after
  // the engine was reset under the peer.
  void Forget();

  bool Ok() const { return instance_.IsStarted(); }
  DWORD Inst() const { return instance_.Id(); }
  UINT LastError() const { return DdeGetLastError(Inst()); }

  // ---- Names and data ----

  // A string handle for `text`, owned by the peer; null for "".
  HSZ Hsz(std::string_view text);
  // The text of a string handle; "" for null.
  std::string Text(HSZ hsz) const;
  // The bytes of a data handle, exactly; "" for null.
  static std::string Bytes(HDDEDATA data) { return ddepeer::Bytes(data); }

  // ---- Server side ----

  // Registers `service` with DdeNameService; true when DDEML did.
  bool Register(std::string_view service);
  // Withdraws one registration of `service` (the first made).
  void Unregister(std::string_view service);
  // Withdraws every service of the instance (DdeNameService with no name).
  void UnregisterAll();
  // The services registered and not withdrawn, in order, repeats kept.
  const std::vector<std::string>& Services() const { return services_; }

  // Declares a topic the peer serves. With at least one declared, connects
  // to other topics are refused, and a connect with no service or topic is
  // answered with each registered service and declared topic.
  void AddTopic(std::string_view topic);

  // The value of `item` in `topic` ("" for every topic): the bytes answered
  // to a request or advise request, exactly.
  void SetValue(std::string_view item, std::string bytes, std::string_view topic = {});
  // The same for a text, sent with a terminating zero byte as CF_TEXT is.
  void SetText(std::string_view item, std::string_view text, std::string_view topic = {}) {
    SetValue(item, std::string(text) + '\0', topic);
  }
  void ClearValues() { values_.clear(); }
  // The bytes answered for an item without a value (none: no data).
  void SetDefaultValue(std::optional<std::string> bytes) { default_ = std::move(bytes); }
  // DdePostAdvise for `item` of `topic`, so that every advise link on it
  // asks for the value again.
  bool PostAdvise(std::string_view topic, std::string_view item);

  // Answered to a connect with no service or topic instead of the declared
  // pairs, when not empty: service and topic names.
  std::vector<std::pair<std::string, std::string>> wildPairs;

  // ---- Client side ----

  // The clipboard format of the peer's requests, pokes and advise links.
  UINT clientFormat = CF_TEXT;

  // DdeConnect ("" for no service or topic); null when refused.
  HCONV Connect(std::string_view service, std::string_view topic);
  // DdeConnectList and every conversation it gave, in order.
  std::vector<HCONV> ConnectList(std::string_view service, std::string_view topic);
  bool Disconnect(HCONV conv);

  // The reply's bytes exactly; nullopt when no data came back.
  std::optional<std::string> Request(HCONV conv, std::string_view item);
  // Send `bytes` exactly; true when acknowledged.
  bool Poke(HCONV conv, std::string_view item, std::string_view bytes);
  bool Execute(HCONV conv, std::string_view bytes);
  // XTYP_ADVSTART with `flags` (XTYPF_NODATA, XTYPF_ACKREQ); true when accepted.
  bool StartAdvise(HCONV conv, std::string_view item, UINT flags = 0);
  bool StopAdvise(HCONV conv, std::string_view item);

  // The conversations open as far as the peer knows: those it made or was
  // confirmed, less those it or its partner ended.
  const std::vector<HCONV>& Conversations() const { return conversations_; }

  // ---- What it saw ----

  Answers answers;
  bool recording = true;  // off: events are neither kept nor given text and data
  std::function<void(const PeerEvent&)> onEvent;

  const std::vector<PeerEvent>& Events() const { return events_; }
  std::vector<PeerEvent> OfType(UINT type) const;
  void ClearEvents() { events_.clear(); }

 private:
  // A served value; the handles are made while the instance lives.
  struct Value {
    std::string topicName;  // "": every topic
    std::string itemName;
    std::string bytes;
    HSZ topic = nullptr;
    HSZ item = nullptr;
  };

  HDDEDATA Answer(UINT type, HCONV conv, HSZ hsz1, HSZ hsz2);
  HDDEDATA DataFor(HSZ topic, HSZ item);
  HDDEDATA WildPairs(HSZ topic);
  bool Serves(HSZ topic) const;
  HDDEDATA Transact(HCONV conv, UINT type, std::string_view item, std::string_view bytes);
  void MakeHandles();
  void Track(HCONV conv);
  void Untrack(HCONV conv);

  // The callback of the peer's instance.
  HDDEDATA OnCallback(const ddepeer::DdeCall& call);

  ddepeer::DdeInstance instance_;
  int depth_ = 0;
  std::map<std::string, HSZ, std::less<>> names_;  // string handles made, by text
  std::vector<std::string> services_;
  std::vector<std::string> topicNames_;
  std::vector<HSZ> topics_;
  std::vector<Value> values_;
  std::optional<std::string> default_;
  std::vector<HCONV> conversations_;
  std::vector<HCONVLIST> lists_;
  std::vector<PeerEvent> events_;
};

}  // namespace ruzid::test

#endif  // RUZID_TESTS_SUPPORT_DDE_PEER_H_

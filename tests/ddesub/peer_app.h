// The partner of DDESUB in the tests: the test peer (tests/support/dde_peer.h)
// with the plain fields these tests set. It serves items, takes pokes and
// executes, accepts advise links and records every event; as a client it
// connects, requests and advises.
#ifndef RUZID_TESTS_DDESUB_PEER_APP_H_
#define RUZID_TESTS_DDESUB_PEER_APP_H_

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ruzid/dde.h"
#include "tests/support/dde_peer.h"

namespace ruzid::ddesub::test {

struct PeerEvent {
  UINT type;
  HCONV conv;
  std::string topic;          // hsz1 as text
  std::string item;           // hsz2 as text
  std::vector<uint8_t> data;  // the bytes of hdata, when there is one
};

class PeerApp {
 public:
  // Throws when the peer cannot start.
  explicit PeerApp(DWORD flags = 0) {
    peer_.onEvent = [this](const ruzid::test::PeerEvent& e) { Saw(e); };
    if (!peer_.Start(flags)) throw std::runtime_error("the peer did not start");
  }
  ~PeerApp() { peer_.onEvent = nullptr; }
  PeerApp(const PeerApp&) = delete;
  PeerApp& operator=(const PeerApp&) = delete;

  DWORD Inst() const { return peer_.Inst(); }
  HSZ Hsz(const std::string& text) { return peer_.Hsz(text); }
  std::string Text(HSZ hsz) const { return peer_.Text(hsz); }

  void Register(const std::string& service) { peer_.Register(service); }
  void Unregister(const std::string& service) { peer_.Unregister(service); }

  // Server behaviour, read at every event. A request for an item not in
  // `items` is refused.
  std::map<std::string, std::vector<uint8_t>> items;
  bool blockRequests = false;  // answer requests with CBR_BLOCK
  bool acceptPokes = true;
  bool acceptExecutes = true;
  bool acceptConnects = true;
  // Service and topic pairs answered to a connect with any service or topic.
  std::vector<std::pair<std::string, std::string>> wildPairs;
  std::function<void(const PeerEvent&)> onEvent;  // after recording; may call DDESUB

  // The text and a zero byte.
  void Serve(const std::string& item, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    items[item] = std::move(bytes);
  }

  // Client side.
  HCONV Connect(const std::string& service, const std::string& topic) {
    return peer_.Connect(service, topic);
  }
  bool StartAdvise(HCONV conv, const std::string& item) { return peer_.StartAdvise(conv, item); }

  std::vector<PeerEvent> events;
  std::vector<PeerEvent> OfType(UINT type) const {
    std::vector<PeerEvent> out;
    for (const PeerEvent& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }

 private:
  using Reply = ruzid::test::DdePeer::AckReply;

  // Records the event, runs onEvent, then hands the fields to the peer,
  // which answers from them.
  void Saw(const ruzid::test::PeerEvent& e) {
    events.push_back({e.type, e.conv, e.topic, e.item, {e.data.begin(), e.data.end()}});
    if (onEvent) onEvent(events.back());
    auto& answers = peer_.answers;
    answers.connects = acceptConnects;
    answers.requests = blockRequests ? ruzid::test::DdePeer::DataReply::kBlock
                                     : ruzid::test::DdePeer::DataReply::kValue;
    answers.pokes = acceptPokes ? Reply::kAck : Reply::kNotProcessed;
    answers.executes = acceptExecutes ? Reply::kAck : Reply::kNotProcessed;
    peer_.wildPairs = wildPairs;
    peer_.ClearValues();
    for (const auto& [item, bytes] : items) peer_.SetValue(item, {bytes.begin(), bytes.end()});
  }

  ruzid::test::DdePeer peer_;
};

}  // namespace ruzid::ddesub::test

#endif  // RUZID_TESTS_DDESUB_PEER_APP_H_

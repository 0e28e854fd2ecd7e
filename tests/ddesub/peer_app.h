// A DDE application written directly against DDEML, the partner of DDESUB in
// the tests: it serves items, takes pokes and executes, accepts advise links
// and records every event; as a client it connects, requests and advises.
#ifndef RUZID_TESTS_DDESUB_PEER_APP_H_
#define RUZID_TESTS_DDESUB_PEER_APP_H_

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ruzid/dde.h"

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
  explicit PeerApp(DWORD flags = 0);  // at most four at a time
  ~PeerApp();
  PeerApp(const PeerApp&) = delete;
  PeerApp& operator=(const PeerApp&) = delete;

  DWORD Inst() const { return inst_; }
  HSZ Hsz(const std::string& text);
  std::string Text(HSZ hsz) const;

  void Register(const std::string& service);
  void Unregister(const std::string& service);

  // Server behaviour. A request for an item not in `items` is refused.
  std::map<std::string, std::vector<uint8_t>> items;
  bool blockRequests = false;  // answer requests with CBR_BLOCK
  bool acceptPokes = true;
  bool acceptExecutes = true;
  bool acceptConnects = true;
  // Service and topic pairs answered to a connect with any service or topic.
  std::vector<std::pair<std::string, std::string>> wildPairs;
  std::function<void(const PeerEvent&)> onEvent;  // after recording; may call DDESUB

  void Serve(const std::string& item, const std::string& text);  // the text and a zero byte

  // Client side.
  HCONV Connect(const std::string& service, const std::string& topic);
  bool StartAdvise(HCONV conv, const std::string& item);

  std::vector<PeerEvent> events;
  std::vector<PeerEvent> OfType(UINT type) const;

  HDDEDATA Answer(UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata);

 private:
  int index_ = -1;
  DWORD inst_ = 0;
};

}  // namespace ruzid::ddesub::test

#endif  // RUZID_TESTS_DDESUB_PEER_APP_H_

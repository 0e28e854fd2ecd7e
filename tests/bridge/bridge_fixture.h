// The fixture of the bridge tests: a clean DDEML engine, DDESUB and bridge
// for every test, a recording host, builders for requests and item tables
// with padded names, and the test peer in the shapes of a server with items
// and a client, run with ddeml_pump() in place of a message loop.
#ifndef RUZID_TESTS_BRIDGE_BRIDGE_FIXTURE_H_
#define RUZID_TESTS_BRIDGE_BRIDGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/allocation.h"
#include "bridge/module_state.h"
#include "ddesub/module_state.h"
#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "tests/support/dde_names.h"
#include "tests/support/dde_peer.h"
#include "tests/support/recording_host.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::test {

// ---- Values that cross DDEML as 32-bit numbers ----

inline HSZ ToHsz(uint32_t v) {
  return ddepeer::HandleFromNumber<HSZ>(v);
}
inline uint32_t FromHandle(const void* h) {
  return ddepeer::HandleNumber(h);
}

// The DDESUB slots taken (by the bridge's instances and the tests' own).
inline uint8_t SlotsInUse() {
  return ddesub::State().instanceCount;
}

// ---- Requests, item tables and buffers ----

// A request with `code` as its function code and every other field zero,
// the names padded with spaces.
inline BridgeRequest MakeRequest(std::string_view code) {
  BridgeRequest r{};
  SetField(r.functionCode, code);
  SetField(r.serviceName, "");
  SetField(r.topicName, "");
  return r;
}

// A request that opens a conversation ("clnt" or "srvr").
inline BridgeRequest OpenRequest(std::string_view code, std::string_view service,
                                 std::string_view topic, uint16_t mode, uint32_t count,
                                 uint16_t userValue = 0) {
  BridgeRequest r = MakeRequest(code);
  SetField(r.serviceName, service);
  SetField(r.topicName, topic);
  r.mode = mode;
  r.count = count;
  r.userValue = userValue;
  return r;
}

// A request on an open conversation.
inline BridgeRequest HandleRequest(std::string_view code, uint32_t handle = 0, uint32_t count = 0) {
  BridgeRequest r = MakeRequest(code);
  r.handle = handle;
  r.count = count;
  return r;
}

// An item table: entries of (itemValue, name), names padded with `pad`.
class ItemTable {
 public:
  struct Entry {
    uint32_t value;
    std::string name;
  };
  ItemTable(std::initializer_list<Entry> entries, char pad = ' ') {
    for (const Entry& e : entries) Add(e.value, e.name, pad);
  }
  explicit ItemTable(size_t n = 0) : entries_(n) {
    for (ItemEntry& e : entries_) SetField(e.itemName, "");
  }
  void Add(uint32_t value, std::string_view name, char pad = ' ') {
    ItemEntry e{};
    e.itemValue = value;
    SetField(e.itemName, name, pad);
    entries_.push_back(e);
  }
  ItemEntry& operator[](size_t i) { return entries_.at(i); }
  ItemEntry* Data() { return entries_.data(); }
  size_t Size() const { return entries_.size(); }

 private:
  std::vector<ItemEntry> entries_;
};

// Six data buffers of the sizes given (0: omitted, passed as null), filled
// with `fill` so that untouched bytes show.
class Buffers {
 public:
  explicit Buffers(std::initializer_list<size_t> sizes = {}, char fill = '#') {
    size_t i = 0;
    for (size_t n : sizes) {
      if (i < bytes_.size() && n != 0) bytes_[i].assign(n, fill);
      ++i;
    }
  }
  void Set(size_t i, std::string_view text) { bytes_.at(i).assign(text.begin(), text.end()); }
  void* Ptr(size_t i) { return bytes_.at(i).empty() ? nullptr : bytes_[i].data(); }
  std::string Str(size_t i) const { return std::string(bytes_.at(i).begin(), bytes_[i].end()); }
  std::array<void*, 6> All() {
    std::array<void*, 6> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = Ptr(i);
    return p;
  }

 private:
  std::array<std::vector<char>, 6> bytes_;
};

// A host record with its hostHandle and 9-byte ownerId.
inline HostContext MakeHostContext(uint32_t hostHandle, std::string_view owner) {
  HostContext h{};
  h.hostHandle = hostHandle;
  SetField(h.ownerId, owner);
  return h;
}

// ---- Peer applications ----

// A DdePeer (tests/support/dde_peer.h) in the shapes the bridge tests use:
// a server of one service and topic, a client of one conversation, each
// keeping what it saw in plain fields.
class PeerApp {
 public:
  PeerApp(const PeerApp&) = delete;
  PeerApp& operator=(const PeerApp&) = delete;
  virtual ~PeerApp() { peer.onEvent = nullptr; }  // the fields are gone
  DWORD Inst() const { return peer.Inst(); }
  bool Ok() const { return peer.Ok(); }
  HSZ Hsz(std::string_view text) { return peer.Hsz(text); }
  std::string Str(HSZ h) const { return peer.Text(h); }
  // The bytes of a data handle, exactly (a text's terminating zero included).
  static std::string Bytes(HDDEDATA data) { return DdePeer::Bytes(data); }

  // Called for every callback, after the fields below were updated.
  std::function<void(const PeerEvent&)> onEvent;
  DdePeer peer;

 protected:
  explicit PeerApp(DWORD flags) {
    peer.onEvent = [this](const PeerEvent& e) {
      Note(e);
      if (onEvent) onEvent(e);
    };
    if (!peer.Start(flags)) ADD_FAILURE() << "the peer did not start";
  }
  virtual void Note(const PeerEvent& e) = 0;
};

// A DDE server with one service and topic and a set of items with values.
// It answers requests and advise requests from the values, accepts advise
// links, pokes and executes and records what it was sent.
class PeerServer : public PeerApp {
 public:
  PeerServer(std::string_view service, std::string_view topic)
      : PeerApp(0), service_(service), topic_(topic) {
    peer.AddTopic(topic);
    peer.Register(service);
  }
  ~PeerServer() override { peer.UnregisterAll(); }

  // The value answered for `item` (sent with a terminating zero byte). Items
  // without a value are refused.
  void SetValue(const std::string& item, const std::string& value) { peer.SetText(item, value); }
  // Sets the value and tells DDEML, so that every advise link gets it.
  void Advise(const std::string& item, const std::string& value) {
    SetValue(item, value);
    peer.PostAdvise(topic_, item);
  }
  void Unregister() { peer.Unregister(service_); }

  // What clients did: items poked with the bytes (as sent), commands
  // executed (as sent), items with advise links started, requests asked.
  std::vector<std::pair<std::string, std::string>> pokes;
  std::vector<std::string> executes;
  std::vector<std::string> adviseStarts;
  std::vector<std::string> requests;
  std::vector<HCONV> conversations;
  int disconnects = 0;

 protected:
  void Note(const PeerEvent& e) override {
    switch (e.type) {
      case XTYP_CONNECT_CONFIRM:
        conversations.push_back(e.conv);
        break;
      case XTYP_REQUEST:
        requests.push_back(e.item);
        break;
      case XTYP_ADVSTART:
        adviseStarts.push_back(e.item);
        break;
      case XTYP_POKE:
        pokes.emplace_back(e.item, e.data);
        break;
      case XTYP_EXECUTE:
        executes.push_back(e.data);
        break;
      case XTYP_DISCONNECT:
        ++disconnects;
        break;
      default:
        break;
    }
  }

 private:
  std::string service_;
  std::string topic_;
};

// A DDE client with one conversation: connects, requests, pokes, executes,
// starts advise links and records the advise data it receives.
class PeerClient : public PeerApp {
 public:
  PeerClient() : PeerApp(APPCMD_CLIENTONLY) {}
  ~PeerClient() override {
    if (conv_ != nullptr) peer.Disconnect(conv_);
  }

  bool Connect(std::string_view service, std::string_view topic) {
    conv_ = peer.Connect(service, topic);
    return conv_ != nullptr;
  }
  HCONV Conv() const { return conv_; }

  // The reply's bytes exactly (its terminating zero included); nullopt when
  // the server gave no data.
  std::optional<std::string> Request(std::string_view item) { return peer.Request(conv_, item); }
  // Sends `bytes` exactly as given; true when the server acknowledged.
  bool Poke(std::string_view item, const std::string& bytes) {
    return peer.Poke(conv_, item, bytes);
  }
  bool Execute(const std::string& bytes) { return peer.Execute(conv_, bytes); }
  bool StartAdvise(std::string_view item) { return peer.StartAdvise(conv_, item); }
  UINT LastError() const { return peer.LastError(); }

  // Advise data received: item and bytes, in order of arrival.
  std::vector<std::pair<std::string, std::string>> advised;
  int disconnects = 0;

 protected:
  void Note(const PeerEvent& e) override {
    if (e.type == XTYP_ADVDATA) advised.emplace_back(e.item, e.data);
    if (e.type == XTYP_DISCONNECT) {
      ++disconnects;
      if (e.conv == conv_) conv_ = nullptr;
    }
  }

 private:
  HCONV conv_ = nullptr;
};

// ---- The fixture ----

inline void ResetAllForTesting() {
  bridge::ResetStateForTesting();
  ddesub::ResetStateForTesting();
  ddeml_reset();
}

class BridgeTest : public ::testing::Test {
 protected:
  // Reset in the constructor, so that the members of a derived fixture
  // (peers made in its constructor) already see the clean engine.
  BridgeTest() {
    unsetenv("GXDDESW");
    ResetAllForTesting();
  }
  void TearDown() override {
    ResetAllForTesting();
    unsetenv("GXDDESW");
  }

  // RUZID with the fixture's host record (or `hostRecord`), the request, an
  // item table (or null) and up to six buffers (null for omitted ones).
  int32_t Ruzid(BridgeRequest& request, void* items = nullptr, std::array<void*, 6> b = {}) {
    return RUZID(&context_, &request, items, b[0], b[1], b[2], b[3], b[4], b[5]);
  }
  int32_t Ruzid(HostContext& hostRecord, BridgeRequest& request, void* items = nullptr,
                std::array<void*, 6> b = {}) {
    return RUZID(&hostRecord, &request, items, b[0], b[1], b[2], b[3], b[4], b[5]);
  }
  // Runs `code` alone (no items, no buffers) and returns its returnCode.
  uint16_t Simple(std::string_view code, uint32_t handle = 0) {
    BridgeRequest r = HandleRequest(code, handle);
    Ruzid(r);
    return r.returnCode;
  }

  // Opens a server conversation and returns the request as it came back.
  BridgeRequest Serve(std::string_view service, std::string_view topic, ItemTable& items,
                      uint16_t mode = 3, uint16_t userValue = 0) {
    BridgeRequest r =
        OpenRequest("srvr", service, topic, mode, static_cast<uint32_t>(items.Size()), userValue);
    Ruzid(r, items.Size() != 0 ? items.Data() : nullptr);
    return r;
  }
  // Opens a client conversation and returns the request as it came back.
  BridgeRequest Connect(std::string_view service, std::string_view topic, ItemTable& items,
                        uint16_t mode = 0, uint16_t userValue = 0) {
    BridgeRequest r =
        OpenRequest("clnt", service, topic, mode, static_cast<uint32_t>(items.Size()), userValue);
    Ruzid(r, items.Size() != 0 ? items.Data() : nullptr);
    return r;
  }

  // Delivers the engine's posted messages.
  static int Pump() { return ddeml_pump(); }

  RecordingHost host_;
  HostContext context_ = MakeHostContext(0x4711, "FORM-A");
};

}  // namespace ruzid::test

#endif  // RUZID_TESTS_BRIDGE_BRIDGE_FIXTURE_H_

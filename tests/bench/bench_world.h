// What the bridge benchmarks run in: a host that answers every request at
// once and records nothing, a form that calls RUZID, and the test peer as a
// server with items and as a client with any number of conversations. Each
// benchmark builds its world with a fresh engine and tears it down again with
// ResetWorld.
#ifndef RUZID_TESTS_BENCH_BENCH_WORLD_H_
#define RUZID_TESTS_BENCH_BENCH_WORLD_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/module_state.h"
#include "ddesub/module_state.h"
#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"
#include "tests/support/dde_names.h"
#include "tests/support/dde_peer.h"

namespace ruzid::bench {

// ---- The host ----

// Accepts the platform, ignores registrations and answers every request with
// status 0; request 21 gets the target itself as its object.
inline int32_t QuietOsInfo(uint8_t* block) {
  block[2] = 131;
  return 0;
}
inline int32_t QuietRegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  return 0;
}
inline int32_t QuietTessel2(HostCallBlock* block, void*, void*, void*) {
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget;
  return 0;
}

// Puts engine, DDESUB and bridge back as they are at load, with the quiet
// host bound and tracing off.
inline void ResetWorld() {
  unsetenv("GXDDESW");
  bridge::ResetStateForTesting();
  ddesub::ResetStateForTesting();
  ddeml_reset();
  static const RuzidHostRoutines routines = {QuietOsInfo, QuietRegisterCd, QuietTessel2};
  ruzid_bind_host(&routines);
}

// ---- Names ----

// Six item names: short ones, or 254-byte ones that differ only in their
// last byte, so that every comparison of two of them runs to the end.
enum class Names { kShort, kLastByte };

// The names part of a pair's key.
inline const char* NamesLabel(Names names) {
  return names == Names::kShort ? "short" : "last";
}

inline std::string ItemName(Names names, int k) {
  const char last = static_cast<char>('1' + k);
  if (names == Names::kShort) return std::string("ITEM") + last;
  return std::string(253, 'N') + last;
}

inline std::vector<std::string> ItemNames(Names names, int count = 6) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) out.push_back(ItemName(names, k));
  return out;
}

using test::SetField;

// ---- The form ----

// A form with its host record, calling RUZID with an item table and six
// value buffers of 16 bytes.
class Form {
 public:
  static constexpr size_t kBufferSize = 16;
  Form() {
    context_.hostHandle = 0x4711;
    std::memcpy(context_.ownerId, "BENCHFORM", 9);
    for (auto& b : buffers_) b.fill(' ');
  }

  // Opens "clnt" or "srvr" with the items given; returns the handle, 0 when
  // it failed. Item k of a server gets the host object 100 + k.
  uint32_t Open(std::string_view code, std::string_view service, std::string_view topic,
                const std::vector<std::string>& items, uint16_t mode) {
    SetItems(items, 100);
    return Open(OpenRequest(code, service, topic, items.size(), mode));
  }

  // The request that opens "clnt" or "srvr" with `count` entries of the
  // item table, which the form has filled (SetItems). A form keeps its
  // request and item table and calls again with them.
  static BridgeRequest OpenRequest(std::string_view code, std::string_view service,
                                   std::string_view topic, size_t count, uint16_t mode) {
    BridgeRequest r = Request(code);
    SetField(r.serviceName, service);
    SetField(r.topicName, topic);
    r.mode = mode;
    r.count = static_cast<uint32_t>(count);
    return r;
  }
  // Opens with `request` (OpenRequest) and the item table as it is.
  uint32_t Open(BridgeRequest request) {
    Call(request);
    return request.returnCode == RUZID_OK || request.returnCode == RUZID_HOST_REFUSED_ITEM
               ? request.handle
               : 0;
  }

  // Fills the item table with `names`, each entry's itemValue `value`.
  void SetItems(const std::vector<std::string>& names, uint32_t value) {
    items_.assign(std::max<size_t>(names.size(), 1), ItemEntry{});
    for (ItemEntry& e : items_) SetField(e.itemName, "");
    for (size_t k = 0; k < names.size(); ++k) {
      items_[k].itemValue = value;
      SetField(items_[k].itemName, names[k]);
    }
  }
  ItemEntry* items() { return items_.data(); }
  size_t itemCount() const { return items_.size(); }
  char* buffer(size_t i) { return buffers_.at(i).data(); }
  void SetBuffer(size_t i, std::string_view text) {
    buffers_.at(i).fill(' ');
    std::memcpy(buffers_[i].data(), text.data(), std::min(text.size(), buffers_[i].size()));
  }

  // A request of `code` on `handle` for `count` entries.
  static BridgeRequest Request(std::string_view code, uint32_t handle = 0, uint32_t count = 0) {
    BridgeRequest r{};
    std::memcpy(r.functionCode, code.data(), std::min<size_t>(4, code.size()));
    SetField(r.serviceName, "");
    SetField(r.topicName, "");
    r.handle = handle;
    r.count = count;
    return r;
  }
  int32_t Call(BridgeRequest& r) {
    return RUZID(&context_, &r, items_.data(), buffers_[0].data(), buffers_[1].data(),
                 buffers_[2].data(), buffers_[3].data(), buffers_[4].data(), buffers_[5].data());
  }

 private:
  HostContext context_{};
  std::vector<ItemEntry> items_;
  std::array<std::array<char, kBufferSize>, 6> buffers_{};
};

// ---- Peer applications ----

// The test peer (tests/support/dde_peer.h) as the benchmarks use it: it
// records nothing, so that only the DDE work is measured.

// A DDEML server with one service and topic and a fixed set of items, each
// with a value; it answers requests and advise requests, accepts advise
// links, pokes and executes.
class PeerServer {
 public:
  PeerServer(std::string_view service, std::string_view topic,
             const std::vector<std::string>& items, std::string_view value)
      : names_(items) {
    peer_.recording = false;
    peer_.Start(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS);
    peer_.AddTopic(topic);
    topic_ = peer_.Hsz(topic);
    for (const std::string& name : items) {
      peer_.SetText(name, value);
      items_.push_back(peer_.Hsz(name));
    }
    peer_.Register(service);
  }

  DWORD inst() const { return peer_.Inst(); }
  HSZ topic() const { return topic_; }
  HSZ item(size_t k) const { return items_.at(k); }

  // Stores a new value for item k, as an application does before it tells
  // DDEML that the value changed.
  void SetValue(size_t k, const char* text, size_t n) {
    peer_.SetText(names_.at(k), std::string_view(text, n));
  }

 private:
  test::DdePeer peer_;
  std::vector<std::string> names_;
  HSZ topic_ = nullptr;
  std::vector<HSZ> items_;
};

// A DDEML client that opens any number of conversations and reads the
// advise data it receives into a small buffer.
class PeerClient {
 public:
  PeerClient() {
    peer_.recording = false;
    peer_.onEvent = [this](const test::PeerEvent& e) {
      if (e.type != XTYP_ADVDATA) return;
      DdeGetData(e.handle, last_.data(), static_cast<DWORD>(last_.size()), 0);
      ++advised_;
    };
    peer_.Start(APPCMD_CLIENTONLY);
  }

  DWORD inst() const { return peer_.Inst(); }
  HSZ Hsz(std::string_view text) { return peer_.Hsz(text); }
  HCONV Connect(std::string_view service, std::string_view topic) {
    return peer_.Connect(service, topic);
  }
  // Opens `n` conversations that only stay open.
  void OpenIdle(int n, std::string_view service, std::string_view topic) {
    for (int i = 0; i < n; ++i) Connect(service, topic);
  }
  bool StartAdvise(HCONV conv, std::string_view item) { return peer_.StartAdvise(conv, item); }
  uint64_t advised() const { return advised_; }

 private:
  test::DdePeer peer_;
  uint64_t advised_ = 0;
  std::array<BYTE, 16> last_{};
};

// How many of `others` other conversations the form itself can hold: the
// instance slots of DDESUB bound the form to ten conversations in all, so
// the rest are peer conversations to the same partner.
inline int FormOthers(int others) {
  return std::min(others, DDESUB_MAX_SLOTS - 1);
}

// Runs body(names, server, client) in a fresh world against a peer server
// of six items on service and topic, each holding value, with a peer client
// that has `others` conversations to it open.
template <typename Body>
void WithPeerServer(const char* service, const char* topic, const char* value, Names names,
                    int others, Body body) {
  ResetWorld();
  {
    const std::vector<std::string> items = ItemNames(names);
    PeerServer server(service, topic, items, value);
    PeerClient client;
    client.OpenIdle(others, service, topic);
    body(items, server, client);
  }
  ResetWorld();
}

}  // namespace ruzid::bench

#endif  // RUZID_TESTS_BENCH_BENCH_WORLD_H_

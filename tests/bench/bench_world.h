// What the bridge benchmarks run in: a host that answers every request at
// once and records nothing, a form that calls RUZID, and two peer DDEML
// applications written directly against the engine (a server with items and
// a client with any number of conversations). Each benchmark builds its world
// with a fresh engine and tears it down again with ResetWorld.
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

template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// ---- The form ----

// A form with its host record, calling RUZID with an item table and six
// value buffers of 16 bytes.
class Form {
 public:
  Form() {
    context_.hostHandle = 0x4711;
    std::memcpy(context_.ownerId, "BENCHFORM", 9);
    for (auto& b : buffers_) b.fill(' ');
  }

  // Opens "clnt" or "srvr" with the items given; returns the handle, 0 when
  // it failed. Item k of a server gets the host object 100 + k.
  uint32_t Open(std::string_view code, std::string_view service, std::string_view topic,
                const std::vector<std::string>& items, uint16_t mode) {
    BridgeRequest r = Request(code);
    SetField(r.serviceName, service);
    SetField(r.topicName, topic);
    r.mode = mode;
    r.count = static_cast<uint32_t>(items.size());
    SetItems(items, 100);
    Call(r);
    return r.returnCode == 0 || r.returnCode == RUZID_HOST_REFUSED_ITEM ? r.handle : 0;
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
  std::array<std::array<char, 16>, 6> buffers_{};
};

// ---- Peer applications ----

inline HDDEDATA AsReply(uintptr_t v) {
  return reinterpret_cast<HDDEDATA>(v);
}

// A DDEML server with one service and topic and a fixed set of items, each
// with a value; it answers requests and advise requests, accepts advise
// links, pokes and executes. One may exist at a time (DDEML gives a callback
// no user pointer).
class PeerServer {
 public:
  PeerServer(std::string_view service, std::string_view topic,
             const std::vector<std::string>& items, std::string_view value) {
    current_ = this;
    DdeInitializeA(&inst_, Callback, CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0);
    service_ = Hsz(service);
    topic_ = Hsz(topic);
    for (const std::string& name : items) {
      items_.push_back({Hsz(name), std::string(value) + '\0'});
    }
    DdeNameService(inst_, service_, nullptr, DNS_REGISTER);
  }
  ~PeerServer() {
    if (current_ == this) current_ = nullptr;
  }
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  DWORD inst() const { return inst_; }
  HSZ topic() const { return topic_; }
  HSZ item(size_t k) const { return items_.at(k).first; }

  // Stores a new value for item k, as an application does before it tells
  // DDEML that the value changed.
  void SetValue(size_t k, const char* text, size_t n) {
    std::string& v = items_.at(k).second;
    v.assign(text, n);
    v.push_back('\0');
  }

 private:
  HSZ Hsz(std::string_view text) {
    const std::string s(text);
    return DdeCreateStringHandleA(inst_, s.c_str(), CP_WINANSI);
  }
  static HDDEDATA CALLBACK Callback(UINT type, UINT fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA,
                                    ULONG_PTR, ULONG_PTR) {
    PeerServer* self = current_;
    if (self == nullptr) return nullptr;
    switch (type) {
      case XTYP_CONNECT:
        return AsReply(hsz1 == self->topic_ ? 1 : 0);
      case XTYP_ADVSTART:
        return AsReply(1);
      case XTYP_REQUEST:
      case XTYP_ADVREQ:
        for (auto& [hsz, value] : self->items_) {
          if (hsz != hsz2) continue;
          return DdeCreateDataHandle(self->inst_, reinterpret_cast<LPBYTE>(value.data()),
                                     static_cast<DWORD>(value.size()), 0, hsz2, fmt, 0);
        }
        return nullptr;
      case XTYP_POKE:
      case XTYP_EXECUTE:
        return AsReply(DDE_FACK);
      default:
        return nullptr;
    }
  }

  static inline PeerServer* current_ = nullptr;
  DWORD inst_ = 0;
  HSZ service_ = nullptr;
  HSZ topic_ = nullptr;
  std::vector<std::pair<HSZ, std::string>> items_;
};

// A DDEML client that opens any number of conversations and reads the
// advise data it receives into a small buffer. One may exist at a time.
class PeerClient {
 public:
  PeerClient() {
    current_ = this;
    DdeInitializeA(&inst_, Callback, APPCMD_CLIENTONLY, 0);
  }
  ~PeerClient() {
    if (current_ == this) current_ = nullptr;
  }
  PeerClient(const PeerClient&) = delete;
  PeerClient& operator=(const PeerClient&) = delete;

  DWORD inst() const { return inst_; }
  HSZ Hsz(std::string_view text) {
    const std::string s(text);
    return DdeCreateStringHandleA(inst_, s.c_str(), CP_WINANSI);
  }
  HCONV Connect(std::string_view service, std::string_view topic) {
    return DdeConnect(inst_, Hsz(service), Hsz(topic), nullptr);
  }
  // Opens `n` conversations that only stay open.
  void OpenIdle(int n, std::string_view service, std::string_view topic) {
    for (int i = 0; i < n; ++i) Connect(service, topic);
  }
  static bool StartAdvise(HCONV conv, HSZ item) {
    return DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 10000, nullptr) !=
           nullptr;
  }
  uint64_t advised() const { return advised_; }

 private:
  static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR,
                                    ULONG_PTR) {
    PeerClient* self = current_;
    if (self == nullptr || type != XTYP_ADVDATA) return nullptr;
    DdeGetData(data, self->last_.data(), static_cast<DWORD>(self->last_.size()), 0);
    ++self->advised_;
    return AsReply(DDE_FACK);
  }

  static inline PeerClient* current_ = nullptr;
  DWORD inst_ = 0;
  uint64_t advised_ = 0;
  std::array<BYTE, 16> last_{};
};

// How many of `others` other conversations the form itself can hold: the
// instance slots of DDESUB bound the form to ten conversations in all, so
// the rest are peer conversations to the same partner.
inline int FormOthers(int others) {
  return std::min(others, DDESUB_MAX_SLOTS - 1);
}

}  // namespace ruzid::bench

#endif  // RUZID_TESTS_BENCH_BENCH_WORLD_H_

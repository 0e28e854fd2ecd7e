#include "tests/fuzz/peer_app.h"

#include <algorithm>
#include <array>

#include "tests/fuzz/names.h"

namespace ruzid::fuzz {
namespace {

std::array<PeerApp*, 2> g_peers{};
constexpr int kMaxCallbackDepth = 4;
constexpr DWORD kTimeout = 10000;

HSZ MakeHsz(DWORD inst, const std::string& name) {
  if (name.empty()) return nullptr;
  return DdeCreateStringHandleA(inst, name.c_str(), CP_WINANSI);
}

// Drains a data handle the way a careful peer reads what it is given.
void ReadAll(HDDEDATA data) {
  if (data == nullptr) return;
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::vector<BYTE> bytes(std::min<DWORD>(size, 1u << 20) + 1);
  DdeGetData(data, bytes.data(), static_cast<DWORD>(bytes.size()), 0);
}

}  // namespace

PeerApp::PeerApp(int index) : index_(index) {
  g_peers[index] = this;
}

PeerApp::~PeerApp() {
  Stop();
  g_peers[index_] = nullptr;
}

bool PeerApp::Start(const std::string& service) {
  Stop();
  const UINT rc = DdeInitializeA(&inst_, index_ == 0 ? &Callback0 : &Callback1, 0, 0);
  if (rc != DMLERR_NO_ERROR) {
    inst_ = 0;
    return false;
  }
  if (!service.empty()) {
    HSZ hsz = MakeHsz(inst_, service);
    if (hsz != nullptr && DdeNameService(inst_, hsz, nullptr, DNS_REGISTER) != nullptr) {
      services_.push_back(hsz);
    } else if (hsz != nullptr) {
      DdeFreeStringHandle(inst_, hsz);
    }
  }
  return true;
}

void PeerApp::Stop() {
  if (inst_ != 0) DdeUninitialize(inst_);
  Forget();
}

void PeerApp::Forget() {
  inst_ = 0;
  convs_.clear();
  services_.clear();
}

HCONV PeerApp::Connect(const std::string& service, const std::string& topic) {
  if (inst_ == 0) return nullptr;
  HSZ s = MakeHsz(inst_, service);
  HSZ t = MakeHsz(inst_, topic);
  HCONV conv = DdeConnect(inst_, s, t, nullptr);
  if (s != nullptr) DdeFreeStringHandle(inst_, s);
  if (t != nullptr) DdeFreeStringHandle(inst_, t);
  if (conv != nullptr && std::find(convs_.begin(), convs_.end(), conv) == convs_.end()) {
    convs_.push_back(conv);
  }
  return conv;
}

void PeerApp::Transact(HCONV conv, UINT type, const std::string& item, const std::string& data) {
  if (inst_ == 0) return;
  HSZ hsz = MakeHsz(inst_, item);
  const bool withData = type == XTYP_POKE || type == XTYP_EXECUTE;
  auto* bytes = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
  HDDEDATA result = DdeClientTransaction(
      withData ? bytes : nullptr, withData ? static_cast<DWORD>(data.size()) : 0, conv,
      type == XTYP_EXECUTE ? nullptr : hsz, type == XTYP_EXECUTE ? 0 : CF_TEXT, type, kTimeout,
      nullptr);
  if (type == XTYP_REQUEST && result != nullptr) {
    ReadAll(result);
    DdeFreeDataHandle(result);
  }
  if (hsz != nullptr) DdeFreeStringHandle(inst_, hsz);
}

HCONV PeerApp::PickConversation(ByteSource& src) {
  const unsigned choice = src.Below(8);
  if (choice < 6 && !convs_.empty()) return convs_[src.Below(convs_.size())];
  if (choice == 6) return nullptr;
  // A handle that was never given out, or one already gone.
  return reinterpret_cast<HCONV>(static_cast<uintptr_t>(src.U16()));
}

void PeerApp::Forget(HCONV conv) {
  std::erase(convs_, conv);
}

void PeerApp::Act(ByteSource& src) {
  const unsigned op = src.Below(16);
  if (inst_ == 0 && op != 0) {
    if (src.Chance(2)) Start(std::string(kPeerService));
    return;
  }
  switch (op) {
    case 0:
      Start(src.Chance(2) ? std::string(kPeerService) : PickName(src, NameKind::kService));
      break;
    case 1:
      if (src.Chance(4)) Stop();
      break;
    case 2: {  // register a service (again)
      HSZ hsz = MakeHsz(
          inst_, src.Chance(2) ? std::string(kPeerService) : PickName(src, NameKind::kService));
      if (hsz == nullptr) break;
      if (DdeNameService(inst_, hsz, nullptr, DNS_REGISTER) != nullptr) {
        services_.push_back(hsz);
      } else {
        DdeFreeStringHandle(inst_, hsz);
      }
      break;
    }
    case 3:  // unregister one service, or all of them
      if (!services_.empty() && src.Chance(2)) {
        const size_t i = src.Below(services_.size());
        DdeNameService(inst_, services_[i], nullptr, DNS_UNREGISTER);
        DdeFreeStringHandle(inst_, services_[i]);
        services_.erase(services_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        DdeNameService(inst_, nullptr, nullptr, DNS_UNREGISTER);
        for (HSZ hsz : services_) DdeFreeStringHandle(inst_, hsz);
        services_.clear();
      }
      break;
    case 4: {
      const std::string service =
          src.Chance(2) ? std::string(kFormService) : PickName(src, NameKind::kService);
      const std::string topic =
          src.Chance(2) ? std::string(kTopic) : PickName(src, NameKind::kTopic);
      Connect(service, topic);
      break;
    }
    case 5: {
      HCONV conv = PickConversation(src);
      DdeDisconnect(conv);
      Forget(conv);
      break;
    }
    case 6:
      Transact(PickConversation(src), XTYP_REQUEST, PickName(src, NameKind::kItem), {});
      break;
    case 7:
    case 8: {
      HCONV conv = PickConversation(src);
      const std::string item = PickName(src, NameKind::kItem);
      const std::string data = PickText(src, PickLength(src, 20000));
      Transact(conv, op == 7 ? XTYP_POKE : XTYP_EXECUTE, item, data);
      break;
    }
    case 9: {
      static const std::array<UINT, 4> kFlags = {0, XTYPF_NODATA, XTYPF_ACKREQ,
                                                 XTYPF_NODATA | XTYPF_ACKREQ};
      Transact(PickConversation(src), XTYP_ADVSTART | kFlags[src.Below(4)],
               PickName(src, NameKind::kItem), {});
      break;
    }
    case 10:
      Transact(PickConversation(src), XTYP_ADVSTOP, PickName(src, NameKind::kItem), {});
      break;
    case 11: {  // an advise storm on one item of the peer's own service
      HSZ topic =
          MakeHsz(inst_, src.Chance(2) ? std::string(kTopic) : PickName(src, NameKind::kTopic));
      HSZ item = MakeHsz(inst_, PickName(src, NameKind::kItem));
      const unsigned times = 1 + src.Below(src.Chance(4) ? 100 : 4);
      for (unsigned i = 0; i < times && inst_ != 0; ++i) DdePostAdvise(inst_, topic, item);
      if (inst_ != 0 && topic != nullptr) DdeFreeStringHandle(inst_, topic);
      if (inst_ != 0 && item != nullptr) DdeFreeStringHandle(inst_, item);
      break;
    }
    case 12:
      value_ = PickText(src, PickLength(src, 20000));
      break;
    case 13:
      requestReply_ = static_cast<uint8_t>(src.Below(5));
      pokeReply_ = static_cast<uint8_t>(src.Below(4));
      refuseConnects_ = src.Chance(6);
      refuseAdvises_ = src.Chance(6);
      break;
    case 14:
      callbackAction_ = static_cast<uint8_t>(src.Below(5));
      callbackActionsLeft_ = static_cast<uint8_t>(src.Below(4));
      break;
    default:
      ddeml_pump();
      break;
  }
}

HDDEDATA PeerApp::Reply(HSZ item) {
  std::string bytes;
  switch (requestReply_) {
    case 1:
      return nullptr;
    case 2:
      return CBR_BLOCK;
    case 3:
      bytes.assign(20000, 'z');
      break;
    case 4:
      bytes = value_;
      break;
    default:
      bytes = value_;
      bytes.push_back('\0');
      break;
  }
  return DdeCreateDataHandle(inst_, reinterpret_cast<BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size()), 0, item, CF_TEXT, 0);
}

void PeerApp::ActInCallback(HCONV conv) {
  if (callbackActionsLeft_ == 0 || inst_ == 0) return;
  --callbackActionsLeft_;
  switch (callbackAction_) {
    case 1:
      DdeDisconnect(conv);
      Forget(conv);
      break;
    case 2:
      DdeNameService(inst_, nullptr, nullptr, DNS_UNREGISTER);
      for (HSZ hsz : services_) DdeFreeStringHandle(inst_, hsz);
      services_.clear();
      break;
    case 3: {
      HSZ topic = MakeHsz(inst_, std::string(kTopic));
      HSZ item = MakeHsz(inst_, "I1");
      DdePostAdvise(inst_, topic, item);
      DdeFreeStringHandle(inst_, topic);
      DdeFreeStringHandle(inst_, item);
      break;
    }
    case 4: {
      HSZ hsz = MakeHsz(inst_, std::string(kPeerService));
      if (DdeNameService(inst_, hsz, nullptr, DNS_REGISTER) != nullptr) {
        services_.push_back(hsz);
      } else {
        DdeFreeStringHandle(inst_, hsz);
      }
      break;
    }
    default:
      break;
  }
}

HDDEDATA PeerApp::OnEvent(UINT type, UINT, HCONV conv, HSZ, HSZ hsz2, HDDEDATA data) {
  if (depth_ >= kMaxCallbackDepth) return nullptr;
  ++depth_;
  HDDEDATA result = nullptr;
  switch (type) {
    case XTYP_CONNECT:
      result = reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(refuseConnects_ ? 0 : 1));
      break;
    case XTYP_CONNECT_CONFIRM:
      if (std::find(convs_.begin(), convs_.end(), conv) == convs_.end()) convs_.push_back(conv);
      break;
    case XTYP_DISCONNECT:
      Forget(conv);
      break;
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      result = Reply(hsz2);
      ActInCallback(conv);
      break;
    case XTYP_ADVSTART:
      result = reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(refuseAdvises_ ? 0 : 1));
      break;
    case XTYP_POKE:
    case XTYP_EXECUTE:
    case XTYP_ADVDATA: {
      ReadAll(data);
      static const std::array<uintptr_t, 4> kReplies = {DDE_FACK, DDE_FBUSY, DDE_FNOTPROCESSED,
                                                        0xFFFFFFFFu};
      result = reinterpret_cast<HDDEDATA>(kReplies[pokeReply_ % 4]);
      ActInCallback(conv);
      break;
    }
    default:
      break;
  }
  --depth_;
  return result;
}

HDDEDATA CALLBACK PeerApp::Callback0(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2,
                                     HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  return g_peers[0] ? g_peers[0]->OnEvent(type, fmt, conv, hsz1, hsz2, data) : nullptr;
}

HDDEDATA CALLBACK PeerApp::Callback1(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2,
                                     HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  return g_peers[1] ? g_peers[1]->OnEvent(type, fmt, conv, hsz1, hsz2, data) : nullptr;
}

}  // namespace ruzid::fuzz

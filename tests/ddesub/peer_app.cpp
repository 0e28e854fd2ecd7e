/*
 * Runs up to four DDE partners in one program, each with its own DDEML instance. DDEML calls back
 * a plain function without a user pointer, so each slot of a static table has its own callback
 * function, which looks up the object in its slot and hands the event to Answer. Answer records
 * the event, shows it to the test through onEvent and only then chooses the reply from the fields
 * the test has set. The client calls go the other way, from a method straight into DDEML.
 */
#include "peer_app.h"

#include <array>
#include <stdexcept>

namespace ruzid::ddesub::test {
namespace {

constexpr int kMaxPeers = 4;

std::array<PeerApp*, kMaxPeers>& Peers() {
  static std::array<PeerApp*, kMaxPeers> peers{};
  return peers;
}

template <int N>
HDDEDATA CALLBACK PeerCallback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                               ULONG_PTR, ULONG_PTR) {
  PeerApp* peer = Peers()[N];
  return peer != nullptr ? peer->Answer(type, conv, hsz1, hsz2, hdata) : nullptr;
}

constexpr PFNCALLBACK kCallbacks[kMaxPeers] = {&PeerCallback<0>, &PeerCallback<1>, &PeerCallback<2>,
                                               &PeerCallback<3>};

// DDEML takes flags and truth values through the same return type as data handles, so TRUE or
// DDE_FACK travels as a number in a pointer and is never freed.
HDDEDATA AsResult(ULONG_PTR value) {
  return reinterpret_cast<HDDEDATA>(value);
}

}  // namespace

PeerApp::PeerApp(DWORD flags) {
  for (int i = 0; i < kMaxPeers; ++i) {
    if (Peers()[i] == nullptr) {
      index_ = i;
      break;
    }
  }
  if (index_ < 0) throw std::logic_error("too many peers");
  Peers()[index_] = this;
  if (DdeInitializeA(&inst_, kCallbacks[index_], flags, 0) != DMLERR_NO_ERROR) {
    // The destructor does not run when a constructor throws, so the slot is given back here;
    // otherwise each failed start would use up one of the four.
    Peers()[index_] = nullptr;
    throw std::runtime_error("peer DdeInitializeA failed");
  }
}

PeerApp::~PeerApp() {
  // The slot is emptied only after this call, so events that DDEML sends while it ends the
  // instance still reach Answer.
  DdeUninitialize(inst_);
  Peers()[index_] = nullptr;
}

HSZ PeerApp::Hsz(const std::string& text) {
  return DdeCreateStringHandleA(inst_, text.c_str(), CP_WINANSI);
}

std::string PeerApp::Text(HSZ hsz) const {
  if (hsz == nullptr) return {};
  char buffer[512] = {};
  // The returned length leaves out the terminating zero, so the string holds the text alone.
  DWORD n = DdeQueryStringA(inst_, hsz, buffer, sizeof buffer, CP_WINANSI);
  return std::string(buffer, n);
}

void PeerApp::Register(const std::string& service) {
  DdeNameService(inst_, Hsz(service), nullptr, DNS_REGISTER);
}

void PeerApp::Unregister(const std::string& service) {
  DdeNameService(inst_, Hsz(service), nullptr, DNS_UNREGISTER);
}

// A second call for the same item replaces its value. "17" is stored as three bytes: '1', '7' and
// 0.
void PeerApp::Serve(const std::string& item, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  items[item] = std::move(bytes);
}

HCONV PeerApp::Connect(const std::string& service, const std::string& topic) {
  return DdeConnect(inst_, Hsz(service), Hsz(topic), nullptr);
}

bool PeerApp::StartAdvise(HCONV conv, const std::string& item) {
  // Waits up to 10 seconds for the server. Without XTYPF_NODATA the link is a hot one, so each
  // XTYP_ADVDATA brings the value along.
  return DdeClientTransaction(nullptr, 0, conv, Hsz(item), CF_TEXT, XTYP_ADVSTART, 10000,
                              nullptr) != nullptr;
}

std::vector<PeerEvent> PeerApp::OfType(UINT type) const {
  std::vector<PeerEvent> out;
  for (const PeerEvent& e : events) {
    if (e.type == type) out.push_back(e);
  }
  return out;
}

HDDEDATA PeerApp::Answer(UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata) {
  PeerEvent event{type, conv, Text(hsz1), Text(hsz2), {}};
  // These two types ask for data and bring none, so their hdata is not read.
  if (hdata != nullptr && type != XTYP_REQUEST && type != XTYP_ADVREQ) {
    // With a null buffer DdeGetData only returns the size.
    const DWORD size = DdeGetData(hdata, nullptr, 0, 0);
    event.data.resize(size);
    if (size > 0) DdeGetData(hdata, event.data.data(), size, 0);
  }
  events.push_back(event);
  // Runs before the switch, so a field changed in onEvent already counts for the answer to this
  // event.
  if (onEvent) onEvent(event);

  switch (type) {
    case XTYP_CONNECT:
      return AsResult(acceptConnects ? TRUE : FALSE);
    case XTYP_ADVSTART:
      return AsResult(TRUE);
    case XTYP_WILDCONNECT: {
      if (wildPairs.empty()) return nullptr;
      std::vector<HSZPAIR> pairs;
      for (const auto& [service, topic] : wildPairs) pairs.push_back({Hsz(service), Hsz(topic)});
      // DDEML finds the end of the list by this null pair: two entries in wildPairs make three
      // HSZPAIRs.
      pairs.push_back({nullptr, nullptr});
      return DdeCreateDataHandle(inst_, reinterpret_cast<LPBYTE>(pairs.data()),
                                 static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0, nullptr, 0,
                                 0);
    }
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      if (blockRequests) return CBR_BLOCK;
      auto it = items.find(event.item);
      if (it == items.end()) return nullptr;
      // Without HDATA_APPOWNED the handle passes to DDEML once returned, so nothing here frees it.
      return DdeCreateDataHandle(inst_, it->second.data(), static_cast<DWORD>(it->second.size()), 0,
                                 hsz2, CF_TEXT, 0);
    }
    case XTYP_POKE:
      return AsResult(acceptPokes ? DDE_FACK : DDE_FNOTPROCESSED);
    case XTYP_EXECUTE:
      return AsResult(acceptExecutes ? DDE_FACK : DDE_FNOTPROCESSED);
    case XTYP_ADVDATA:
      return AsResult(DDE_FACK);
    default:
      return nullptr;
  }
}

}  // namespace ruzid::ddesub::test

#include "tests/ddeml/peer.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace ruzid::ddeml::test {

namespace {
constexpr int kSlots = 8;
Peer* g_slots[kSlots] = {};

template <int N>
HDDEDATA CALLBACK CallbackOf(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                             ULONG_PTR data1, ULONG_PTR data2) {
  Peer* peer = g_slots[N];
  return peer ? peer->Handle(type, fmt, conv, hsz1, hsz2, hdata, data1, data2) : nullptr;
}

template <int... N>
constexpr std::array<PFNCALLBACK, sizeof...(N)> Table(std::integer_sequence<int, N...>) {
  return {&CallbackOf<N>...};
}
constexpr auto kCallbacks = Table(std::make_integer_sequence<int, kSlots>{});
}  // namespace

Peer::Peer(DWORD flags) {
  for (int i = 0; i < kSlots; ++i)
    if (!g_slots[i]) {
      slot_ = i;
      break;
    }
  if (slot_ < 0) throw std::runtime_error("too many peers");
  g_slots[slot_] = this;
  if (DdeInitializeA(&id, kCallbacks[slot_], flags, 0) != DMLERR_NO_ERROR) id = 0;
  reply[XTYP_CONNECT] = [](const Event&) { return reinterpret_cast<HDDEDATA>(TRUE); };
}

Peer::~Peer() {
  End();
  g_slots[slot_] = nullptr;
}

void Peer::End() {
  if (id != 0) DdeUninitialize(id);
  id = 0;
}

HSZ Peer::Hsz(const char* text) {
  return DdeCreateStringHandleA(id, text, CP_WINANSI);
}

void Peer::Serve(const char* service) {
  DdeNameService(id, Hsz(service), nullptr, DNS_REGISTER);
}

HCONV Peer::Connect(const char* service, const char* topic) {
  return DdeConnect(id, Hsz(service), Hsz(topic), nullptr);
}

std::vector<Event> Peer::Of(UINT type) const {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.type == type) out.push_back(e);
  return out;
}

HDDEDATA Peer::Text(const std::string& value, UINT flags) {
  return DdeCreateDataHandle(id, reinterpret_cast<LPBYTE>(const_cast<char*>(value.c_str())),
                             static_cast<DWORD>(value.size() + 1), 0, nullptr, CF_TEXT, flags);
}

HDDEDATA Peer::Handle(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                      ULONG_PTR data1, ULONG_PTR data2) {
  Event e;
  e.type = type;
  e.format = fmt;
  e.conv = conv;
  e.hsz1 = hsz1;
  e.hsz2 = hsz2;
  e.hdata = hdata;
  e.data1 = data1;
  e.data2 = data2;
  if (hdata && type != XTYP_WILDCONNECT) e.data = BytesOf(hdata);
  events.push_back(e);
  auto it = reply.find(type);
  return it == reply.end() ? nullptr : it->second(e);
}

std::string NameOf(DWORD idInst, HSZ hsz) {
  char buffer[300] = {};
  DdeQueryStringA(idInst, hsz, buffer, sizeof buffer, CP_WINANSI);
  return buffer;
}

std::string BytesOf(HDDEDATA hdata) {
  const DWORD size = DdeGetData(hdata, nullptr, 0, 0);
  std::string out(size, '\0');
  if (size > 0) DdeGetData(hdata, reinterpret_cast<LPBYTE>(out.data()), size, 0);
  return out;
}

}  // namespace ruzid::ddeml::test

// The raw side of the benchmark: the same item served by a plain DDEML
// server, doing what any server must (compare the names, make the data
// handle of the text and its zero byte, post the advise).
#include <string>

#include "bench_protocol.h"
#include "item_server.h"
#include "ruzid/dde.h"

namespace ruzid::wine::bench {
namespace {

// The DDEML callback has no context argument; one raw server per process.
struct RawState {
  DWORD inst = 0;
  HSZ service = nullptr;
  HSZ topic = nullptr;
  HSZ item = nullptr;
  std::string value;
};
RawState g_raw;

bool IsOurs(HSZ topic, HSZ item) {
  return DdeCmpStringHandles(topic, g_raw.topic) == 0 && DdeCmpStringHandles(item, g_raw.item) == 0;
}

HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR,
                           ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(DdeCmpStringHandles(hsz1, g_raw.topic) == 0));
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(IsOurs(hsz1, hsz2) && format == CF_TEXT));
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      if (!IsOurs(hsz1, hsz2) || format != CF_TEXT) return nullptr;
      return DdeCreateDataHandle(g_raw.inst,
                                 reinterpret_cast<LPBYTE>(const_cast<char*>(g_raw.value.c_str())),
                                 static_cast<DWORD>(g_raw.value.size()) + 1, 0, hsz2, CF_TEXT, 0);
    default:
      return nullptr;
  }
}

class RawServer : public ItemServer {
 public:
  bool Start(const std::string& value) override {
    g_raw.value = value;
    if (DdeInitializeA(&g_raw.inst, &Callback,
                       APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                       0) != DMLERR_NO_ERROR) {
      return false;
    }
    g_raw.service = DdeCreateStringHandleA(g_raw.inst, kService, CP_WINANSI);
    g_raw.topic = DdeCreateStringHandleA(g_raw.inst, kTopic, CP_WINANSI);
    g_raw.item = DdeCreateStringHandleA(g_raw.inst, kItem, CP_WINANSI);
    return DdeNameService(g_raw.inst, g_raw.service, nullptr, DNS_REGISTER) != nullptr;
  }

  bool Update(const std::string& value) override {
    g_raw.value = value;
    return DdePostAdvise(g_raw.inst, g_raw.topic, g_raw.item) != FALSE;
  }

  void Stop() override {
    DdeNameService(g_raw.inst, g_raw.service, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(g_raw.inst, g_raw.service);
    DdeFreeStringHandle(g_raw.inst, g_raw.topic);
    DdeFreeStringHandle(g_raw.inst, g_raw.item);
    DdeUninitialize(g_raw.inst);
    g_raw = RawState{};
  }
};

}  // namespace

std::unique_ptr<ItemServer> MakeRawServer() {
  return std::make_unique<RawServer>();
}

}  // namespace ruzid::wine::bench

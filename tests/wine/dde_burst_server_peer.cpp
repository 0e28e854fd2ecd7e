// A plain DDEML server in its own process for the burst test: it knows
// nothing of the library, only DDE.
//
//   wine_dde_burst_server_peer.exe READY_EVENT
//
// Registers RZBURSTSRV and signals the ready event; topic Burst, the items
// of burst_scenario.h. Runs until the stop event (the ready event's name
// with "-stop") is signalled, then prints its counts and exits 0.
#include <cstdio>
#include <string>

#include "ruzid/dde.h"
#include "tests/support/dde_peer.h"
#include "tests/wine/burst_scenario.h"
#include "tests/wine/message_wait.h"

namespace {

using namespace ruzid::wine::burst_scenario;
using ruzid::test::DdePeer;
using ruzid::test::PeerEvent;

constexpr const char* kPoked = kItems[0];  // holds the value last poked
constexpr const char* kPokes = kItems[4];
constexpr const char* kExecutes = kItems[5];

// Data as the text it carries: up to its first zero byte.
std::string AsText(const std::string& data) {
  return data.substr(0, data.find('\0'));
}

// Items are names, matched as DDE matches them: without regard to case.
bool SameName(const std::string& a, const char* b) {
  return lstrcmpiA(a.c_str(), b) == 0;
}

bool Known(const std::string& item) {
  for (const char* known : kItems) {
    if (SameName(item, known)) return true;
  }
  return false;
}

struct Server {
  DdePeer peer;
  int refused = 0, pokes = 0, executes = 0;

  // Only the poked item takes pokes and advise links, and only kCount is
  // executed; the counts are items too, so they are set before the peer
  // answers a request for them.
  void OnEvent(const PeerEvent& e) {
    using Ack = DdePeer::AckReply;
    switch (e.type) {
      case XTYP_REQUEST:
        if (!Known(e.item)) ++refused;
        break;
      case XTYP_ADVSTART:
        peer.answers.advises = SameName(e.item, kPoked);
        break;
      case XTYP_POKE: {
        const bool taken = SameName(e.item, kPoked);
        peer.answers.pokes = taken ? Ack::kAck : Ack::kNotProcessed;
        if (taken) {
          peer.SetText(kPoked, AsText(e.data));
          peer.SetText(kPokes, std::to_string(++pokes));
        }
        break;
      }
      case XTYP_EXECUTE: {
        const bool taken = AsText(e.data) == kCount;
        peer.answers.executes = taken ? Ack::kAck : Ack::kNotProcessed;
        if (taken) peer.SetText(kExecutes, std::to_string(++executes));
        break;
      }
      default:
        break;
    }
  }
};

int Run(const std::string& readyName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName.c_str());
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, (readyName + kStopSuffix).c_str());
  if (ready == nullptr || stop == nullptr) return 1;
  Server server;
  DdePeer& peer = server.peer;
  if (!peer.Start(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS)) return 1;
  peer.AddTopic(kTopic);
  for (const char* item : kItems) peer.SetText(item, item);
  peer.SetText(kPoked, kFirstValue);
  peer.SetText(kPokes, "0");
  peer.SetText(kExecutes, "0");
  peer.onEvent = [&server](const PeerEvent& e) { server.OnEvent(e); };
  peer.Register(kService);
  SetEvent(ready);
  CloseHandle(ready);
  const bool stopped = ruzid::wine::PumpUntilSignalled(&stop, 1, kServerRunLimitMs) == 0;
  CloseHandle(stop);
  std::printf("burst server at %lu (stopped %d): requests %d (refused %d), pokes %d, executes %d\n",
              GetTickCount(), stopped, static_cast<int>(peer.OfType(XTYP_REQUEST).size()),
              server.refused, server.pokes, server.executes);
  std::fflush(stdout);
  peer.UnregisterAll();
  peer.Stop();
  return stopped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

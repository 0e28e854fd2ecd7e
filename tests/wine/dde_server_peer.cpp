// A plain DDEML server in its own process, the other side of the form-client
// test: it knows nothing of the library, only DDE.
//
//   wine_dde_server_peer.exe READY_EVENT
//
// Registers RZPLAINSRV and signals the host's event. Topic Quotes, item
// Price: requests and advise requests are answered with its value; a poke
// of Price sets the value, and once the poke has been answered the links
// are advised, from the program's message loop; executes are recorded. The
// command "[hangup]" ends the conversation from this side with DdeDisconnect
// and, a moment later, ends the instance and the program. Prints a line per
// event it handled and its counts at the end; exits 0 when it was asked for
// Price, had an advise link on Price that it advised, was poked with the
// expected value and sent the expected command.
#include <cstdio>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tests/support/dde_peer.h"
#include "tests/wine/form_client_scenario.h"
#include "tests/wine/message_wait.h"

namespace {

using namespace ruzid::wine::client_scenario;
using ruzid::test::DdePeer;
using ruzid::test::PeerEvent;

// Data as the text it carries: up to its first zero byte.
std::string AsText(const std::string& data) {
  return data.substr(0, data.find('\0'));
}

struct Server {
  DdePeer peer;
  std::string poked, executed;
  bool hangUp = false;
  bool adviseDue = false;

  void OnEvent(const PeerEvent& e) {
    switch (e.type) {
      case XTYP_CONNECT_CONFIRM:
        std::printf("server: connected\n");
        break;
      case XTYP_REQUEST:
        std::printf("server: request %s\n", e.item.c_str());
        break;
      case XTYP_ADVSTART:
        std::printf("server: advise start %s\n", e.item.c_str());
        peer.answers.advises = e.item == kItem;
        break;
      case XTYP_POKE: {
        poked = AsText(e.data);
        std::printf("server: poke %s '%s'\n", e.item.c_str(), poked.c_str());
        const bool known = e.item == kItem;
        peer.answers.pokes = known ? DdePeer::AckReply::kAck : DdePeer::AckReply::kNotProcessed;
        if (known) {
          peer.SetText(kItem, poked);
          // Advised from the message loop once the poke has been answered:
          // Wine's client loses advise data that comes while it waits.
          adviseDue = true;
        }
        break;
      }
      case XTYP_EXECUTE: {
        const std::string command = AsText(e.data);
        std::printf("server: execute '%s'\n", command.c_str());
        if (command == kHangUp) {
          hangUp = true;
        } else {
          executed = command;
        }
        break;
      }
      case XTYP_DISCONNECT:
        std::printf("server: the client ended the conversation\n");
        break;
      default:
        break;
    }
  }
};

int Count(const DdePeer& peer, UINT type) {
  return static_cast<int>(peer.OfType(type).size());
}

int Run(const char* readyName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  if (ready == nullptr) return 1;
  Server server;
  DdePeer& peer = server.peer;
  if (!peer.Start(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS)) return 1;
  peer.AddTopic(kTopic);
  peer.SetText(kItem, kFirstPrice);
  peer.onEvent = [&server](const PeerEvent& e) { server.OnEvent(e); };
  peer.Register(kService);
  SetEvent(ready);
  CloseHandle(ready);

  ruzid::wine::PumpUntil(
      [&server] {
        if (server.adviseDue) {
          server.adviseDue = false;
          server.peer.PostAdvise(kTopic, kItem);
        }
        return server.hangUp;
      },
      kServerRunLimitMs);
  for (HCONV conv : std::vector<HCONV>(peer.Conversations())) {
    std::printf("server: ending the conversation\n");
    peer.Disconnect(conv);
  }
  // The client is given time to notice before the instance ends.
  ruzid::wine::PumpUntil([] { return false; }, kHangUpPauseMs);
  const int requests = Count(peer, XTYP_REQUEST);
  const int adviseStarts = Count(peer, XTYP_ADVSTART);
  const int adviseRequests = Count(peer, XTYP_ADVREQ);
  std::printf("server: requests %d, advise starts %d, advise requests %d\n", requests, adviseStarts,
              adviseRequests);
  std::fflush(stdout);
  peer.UnregisterAll();
  peer.Stop();
  const bool ok = requests >= 1 && adviseStarts >= 1 && adviseRequests >= 1 &&
                  server.poked == kPokedPrice && server.executed == kCommand;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

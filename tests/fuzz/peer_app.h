// A peer application as another program on the machine would be: the test
// peer (tests/support/dde_peer.h) steered by a ByteSource. It serves items of
// its own service, connects to the forms' services and runs any transaction
// on them. Its callbacks answer by knobs that the source sets, and may act
// (disconnect, unregister, post advise, register) from inside a callback, a
// connect to it included. A connect without a topic finds its service with
// the topic kTopic.
#ifndef RUZID_TESTS_FUZZ_PEER_APP_H_
#define RUZID_TESTS_FUZZ_PEER_APP_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tests/fuzz/byte_source.h"
#include "tests/support/dde_peer.h"

namespace ruzid::fuzz {

class PeerApp {
 public:
  PeerApp();
  PeerApp(const PeerApp&) = delete;
  PeerApp& operator=(const PeerApp&) = delete;

  // Initialises the DDEML instance (flags 0) and registers `service` when it
  // is not empty.
  bool Start(const std::string& service);
  // Ends the instance (DdeUninitialize).
  void Stop() { peer_.Stop(); }

  // One peer action read from `src`.
  void Act(ByteSource& src);

  // Forgets the instance without calling DDEML, after ddeml_reset().
  void Forget() { peer_.Forget(); }

  DWORD Instance() const { return peer_.Inst(); }
  const std::vector<HCONV>& Conversations() const { return peer_.Conversations(); }

  // Runs a synchronous transaction and frees what it returns.
  void Transact(HCONV conv, UINT type, const std::string& item, const std::string& data);
  HCONV Connect(const std::string& service, const std::string& topic);

  // Around every poke and execute: called before it, and after it with
  // whether the partner acknowledged it.
  std::function<void()> onSendStart;
  std::function<void(bool acknowledged)> onSendEnd;

 private:
  void OnEvent(const test::PeerEvent& event);
  void ApplyKnobs();
  void ActInCallback(HCONV conv);
  HCONV PickConversation(ByteSource& src);

  test::DdePeer peer_;
  std::string value_ = "peer value";

  // Knobs.
  uint8_t requestReply_ = 0;  // 0 value, 1 no data, 2 CBR_BLOCK, 3 20000 bytes, 4 no zero byte
  uint8_t pokeReply_ = 0;     // 0 DDE_FACK, 1 DDE_FBUSY, 2 not processed, 3 CBR_BLOCK
  bool refuseConnects_ = false;
  bool refuseAdvises_ = false;
  uint8_t callbackAction_ = 0;  // 0 none, 1 disconnect, 2 unregister all, 3 post advise, 4 register
  uint8_t callbackActionsLeft_ = 0;
};

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_PEER_APP_H_

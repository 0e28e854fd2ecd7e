// Drives the bridge from a ByteSource: two forms calling RUZID with any
// function code, handle, count, mode, names, values and buffers (each buffer
// exactly as long as its entry says, parameters omitted at random), a peer
// server and a peer client on the other side, and a hostile host that
// answers anything and calls back into the bridge from inside its routines,
// before or after it answers.
// Invariants are checked after every top-level operation; CloseDown() closes
// everything and checks that nothing outlives its conversation.
#ifndef RUZID_TESTS_FUZZ_BRIDGE_DRIVER_H_
#define RUZID_TESTS_FUZZ_BRIDGE_DRIVER_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/hostile_host.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/peer_app.h"

namespace ruzid::fuzz {

// Which operations the driver favours.
enum class BridgeMix {
  kForms,        // the forms' requests, with peers and host in between
  kHostilePeer,  // an established server and client, then mostly peer activity
};

class BridgeDriver {
 public:
  // `accounting` carries over what an earlier driver on the same modules
  // injected (the soak test runs one driver after another). Without
  // `ddemlFailures` only the bridge's allocations are made to fail: a failed
  // DdeUninitialize or DdeFreeStringHandle keeps what it should have freed.
  BridgeDriver(ByteSource& src, BridgeMix mix, Accounting accounting = Accounting::kExact,
               bool ddemlFailures = true);
  ~BridgeDriver();
  BridgeDriver(const BridgeDriver&) = delete;
  BridgeDriver& operator=(const BridgeDriver&) = delete;

  // Where the host's timing decisions come from (PickReentry): one each time
  // the host is armed. Without one (null) an armed host always calls back
  // after answering.
  void SetHostTiming(ByteSource* timing) { hostTiming_ = timing; }

  // Runs operations until the source is exhausted or `maxOps` have run.
  void Run(unsigned maxOps);

  // One operation and the invariant check after it.
  void Step();
  // One operation without the check, for a caller that checks less often.
  void StepUnchecked() { Op(0); }

  // "term" from a form with the host disarmed, then CheckClosedDown.
  void CloseDown();

  // After CloseDown, as the last use of the modules before they are reset:
  // the module kept no conversation with a peer, so every peer heard its
  // conversations with the forms end. It ends the instance that DDESUB may
  // keep, so the modules cannot carry on afterwards.
  void EndCheckingPeersHeardTheirEnds();

  Accounting Tally() const { return accounting_; }

 private:
  void Setup();

  void Op(int depth);
  void FormsOp(int depth);
  void HostilePeerOp(int depth);
  void Reenter();
  void FuzzedRequest(int depth, bool closing);
  // A RUZID call with a request built from the arguments; entries are names
  // with event targets or lengths. Returns the request's returnCode.
  uint16_t Simple(int form, const char* code, const std::string& service, const std::string& topic,
                  uint16_t mode, const std::vector<std::string>& items);
  void CallUpdateEntry();
  void CallTermEntry();
  uint32_t PickConversationHandle();
  uint32_t PickCount(bool filter);
  void Remember(uint32_t handle);
  Reentry NextReentry();

  ByteSource& src_;
  ByteSource* hostTiming_ = nullptr;
  BridgeMix mix_;
  HostileHost host_;
  PeerApp server_;
  PeerApp client_;
  std::array<HostContext, 2> forms_{};
  std::vector<uint32_t> handles_;
  Accounting accounting_ = Accounting::kExact;
  bool ddemlFailures_ = true;
  int depth_ = 0;
};

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_BRIDGE_DRIVER_H_

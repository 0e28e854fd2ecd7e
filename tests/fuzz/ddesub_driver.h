// Drives DDESUB from a ByteSource: sequences of request blocks with any
// function code, slot, role, length, name and handle, against a peer server
// and a peer client, with an event handler that answers anything and calls
// DDESUB again from inside callbacks. Invariants are checked after every
// top-level call.
#ifndef RUZID_TESTS_FUZZ_DDESUB_DRIVER_H_
#define RUZID_TESTS_FUZZ_DDESUB_DRIVER_H_

#include <array>
#include <cstdint>
#include <memory>

#include "ruzid/ddesub.h"
#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/peer_app.h"

namespace ruzid::fuzz {

class DdeSubDriver {
 public:
  explicit DdeSubDriver(ByteSource& src);
  ~DdeSubDriver();
  DdeSubDriver(const DdeSubDriver&) = delete;
  DdeSubDriver& operator=(const DdeSubDriver&) = delete;

  // Runs operations until the source is exhausted or `maxOps` have run.
  void Run(unsigned maxOps);

  Accounting Tally() const { return accounting_; }

 private:
  void Op(int depth);
  void Call(DdeSubRequest& block);
  // What a caller may rely on after a call that nothing nested inside.
  void CheckOutcome(const DdeSubRequest& block, uint16_t code);
  void FillFields(DdeSubRequest& block);
  void CallEntry();
  uint32_t PickHandle();
  void Keep(uint32_t handle);
  void Harvest(const DdeSubRequest& block);
  void InjectFailure();
  int32_t OnEvent(uint32_t uType, uint32_t hconv, uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                  uint8_t* serviceRegistered, uint32_t* replyHandle, int32_t* replyResult);
  static int32_t RUZID_CDECL Handler(uint32_t uType, uint32_t uFmt, uint32_t hconv, uint32_t hsz1,
                                     uint32_t hsz2, uint32_t hdata, uint32_t dwData1,
                                     uint32_t dwData2, uint8_t* serviceRegistered,
                                     uint32_t* replyHandle, int32_t* replyResult);

  ByteSource& src_;
  // Separate heap blocks of exactly the record's size, so that a write past
  // the end is seen.
  std::unique_ptr<DdeSubRequest> outer_;
  std::unique_ptr<DdeSubRequest> inner_;
  PeerApp server_;
  PeerApp client_;
  std::array<uint32_t, 16> handles_{};
  unsigned nextHandle_ = 0;
  Accounting accounting_ = Accounting::kExact;
  int depth_ = 0;
  unsigned long calls_ = 0;  // DDESUB calls made, nested ones included

  // What the handler does with the next events.
  uint8_t replyHandleMode_ = 0;  // 0 leave, 1 clear, 2 make a data handle, 3 a kept handle
  uint8_t replyResultMode_ = 0;  // 0 leave, 1 one, 2 DDE_FACK, 3 a negative ten-digit value
  uint8_t nestedLeft_ = 0;       // events that run one more operation inside
  uint8_t replySlot_ = 1;
};

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_DDESUB_DRIVER_H_

// Watches three DDEML calls of the test program on their way to the engine:
// DdeCreateDataHandle, whose format and item the engine keeps to itself,
// DdeClientTransaction, whose timeout the engine answers without waiting,
// and DdeUninitialize, inside which a test can run code once the engine has
// ended the instance and before the caller sees the call return, as a DDEML
// that delivers the partners' notices inside the call does. Without a
// recorder alive the calls go straight through.
#ifndef RUZID_TESTS_DDESUB_RECORDED_CALLS_H_
#define RUZID_TESTS_DDESUB_RECORDED_CALLS_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "ruzid/dde.h"

namespace ruzid::ddesub::test {

struct DataHandleCall {
  uint32_t inst;
  std::vector<uint8_t> bytes;  // the cb bytes given
  uint32_t offset;
  uint32_t item;
  UINT format;
  UINT flags;
};

struct TransactionCall {
  UINT type;
  DWORD timeout;
};

// At most one at a time.
class CallRecorder {
 public:
  CallRecorder();
  ~CallRecorder();
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  const std::vector<DataHandleCall>& DataHandleCalls() const { return dataHandleCalls_; }
  const std::vector<TransactionCall>& TransactionCalls() const { return transactionCalls_; }

  // Runs `inside(idInst)` in every later DdeUninitialize, after the engine
  // has done its work.
  void InsideUninitialize(std::function<void(DWORD idInst)> inside) { inside_ = std::move(inside); }

 private:
  friend HDDEDATA RecordDataHandle(DWORD, LPBYTE, DWORD, DWORD, HSZ, UINT, UINT);
  friend HDDEDATA RecordTransaction(LPBYTE, DWORD, HCONV, HSZ, UINT, UINT, DWORD, LPDWORD);
  friend void RunInsideUninitialize(DWORD);
  std::vector<DataHandleCall> dataHandleCalls_;
  std::vector<TransactionCall> transactionCalls_;
  std::function<void(DWORD)> inside_;
};

}  // namespace ruzid::ddesub::test

#endif  // RUZID_TESTS_DDESUB_RECORDED_CALLS_H_

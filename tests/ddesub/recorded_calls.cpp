#include "tests/ddesub/recorded_calls.h"

#include <dlfcn.h>

#include <stdexcept>

#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

// Returns a reference to the pointer itself, so the constructor and the destructor can assign
// through it.
CallRecorder*& Active() {
  static CallRecorder* active = nullptr;
  return active;
}

// The engine's own entry, the next definition after this program's.
template <typename Function>
Function Engine(const char* name) {
  void* entry = dlsym(RTLD_NEXT, name);
  // A missing entry stops the program here and not later at a call through a null pointer.
  if (entry == nullptr) std::abort();
  return reinterpret_cast<Function>(entry);
}

using CreateDataHandleFn = HDDEDATA (*)(DWORD, LPBYTE, DWORD, DWORD, HSZ, UINT, UINT);
using TransactionFn = HDDEDATA (*)(LPBYTE, DWORD, HCONV, HSZ, UINT, UINT, DWORD, LPDWORD);
using UninitializeFn = BOOL (*)(DWORD);

}  // namespace

CallRecorder::CallRecorder() {
  // A recorder refused here never runs its destructor, so the first one stays active.
  if (Active() != nullptr) throw std::logic_error("one call recorder at a time");
  Active() = this;
}

CallRecorder::~CallRecorder() {
  Active() = nullptr;
}

HDDEDATA RecordDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff, HSZ hszItem, UINT wFmt,
                          UINT afCmd) {
  if (CallRecorder* recorder = Active()) {
    DataHandleCall call{idInst, {}, cbOff, ddepeer::HandleNumber(hszItem), wFmt, afCmd};
    if (pSrc != nullptr) call.bytes.assign(pSrc, pSrc + cb);
    recorder->dataHandleCalls_.push_back(std::move(call));
  }
  static const auto kEngine = Engine<CreateDataHandleFn>("DdeCreateDataHandle");
  return kEngine(idInst, pSrc, cb, cbOff, hszItem, wFmt, afCmd);
}

HDDEDATA RecordTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt,
                           UINT wType, DWORD dwTimeout, LPDWORD pdwResult) {
  if (CallRecorder* recorder = Active()) {
    recorder->transactionCalls_.push_back({wType, dwTimeout});
  }
  static const auto kEngine = Engine<TransactionFn>("DdeClientTransaction");
  return kEngine(pData, cbData, hConv, hszItem, wFmt, wType, dwTimeout, pdwResult);
}

// Does nothing without a recorder or a function set. By now idInst names an instance the engine
// has already been told to end.
void RunInsideUninitialize(DWORD idInst) {
  CallRecorder* recorder = Active();
  if (recorder == nullptr || !recorder->inside_) return;
  const std::function<void(DWORD)> inside = recorder->inside_;  // may replace itself
  inside(idInst);
}

}  // namespace ruzid::ddesub::test

// This program's definitions come before the engine's, so every call made in
// it, the library's included, passes here.
extern "C" HDDEDATA DdeCreateDataHandle(DWORD idInst, LPBYTE pSrc, DWORD cb, DWORD cbOff,
                                        HSZ hszItem, UINT wFmt, UINT afCmd) {
  return ruzid::ddesub::test::RecordDataHandle(idInst, pSrc, cb, cbOff, hszItem, wFmt, afCmd);
}

extern "C" HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem,
                                         UINT wFmt, UINT wType, DWORD dwTimeout,
                                         LPDWORD pdwResult) {
  return ruzid::ddesub::test::RecordTransaction(pData, cbData, hConv, hszItem, wFmt, wType,
                                                dwTimeout, pdwResult);
}

extern "C" BOOL DdeUninitialize(DWORD idInst) {
  using ruzid::ddesub::test::UninitializeFn;
  static const auto kEngine = ruzid::ddesub::test::Engine<UninitializeFn>("DdeUninitialize");
  const BOOL ended = kEngine(idInst);
  ruzid::ddesub::test::RunInsideUninitialize(idInst);
  return ended;
}

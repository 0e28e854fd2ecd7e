// Call counts and injected failures per DDEML function.
#ifndef DDEML_CALL_CONTROL_H_
#define DDEML_CALL_CONTROL_H_

#include <array>
#include <cstdint>

namespace ruzid::ddeml {

enum class Fn : unsigned {
  kInitialize,
  kUninitialize,
  kNameService,
  kConnect,
  kConnectList,
  kQueryNextServer,
  kDisconnect,
  kDisconnectList,
  kClientTransaction,
  kCreateDataHandle,
  kGetData,
  kAccessData,
  kUnaccessData,
  kFreeDataHandle,
  kPostAdvise,
  kCreateStringHandle,
  kQueryString,
  kFreeStringHandle,
  kKeepStringHandle,
  kCmpStringHandles,
  kGetLastError,
  kEnableCallback,
  kCount
};

class CallControl {
 public:
  // The function of a DDEML name ("DdeInitializeA"; the A may be left off);
  // false for any other name.
  static bool Lookup(const char* name, Fn* fn);

  // Counts a call; true when it is to fail, with the error in *error.
  bool Enter(Fn fn, unsigned* error) {
    Entry& e = entries_[static_cast<unsigned>(fn)];
    ++e.calls;
    if (e.failTimes == 0) return false;
    --e.failTimes;
    *error = e.failError;
    return true;
  }

  // The next `times` calls of a function fail with `error`.
  struct InjectedFailure {
    unsigned times = 0;
    unsigned error = 0;
  };
  void FailNext(Fn fn, const InjectedFailure& failure) {
    Entry& e = entries_[static_cast<unsigned>(fn)];
    e.failTimes = failure.times;
    e.failError = failure.error;
  }
  unsigned long Count(Fn fn) const { return entries_[static_cast<unsigned>(fn)].calls; }
  void Clear() {
    entries_ = {};
    stubLists_ = false;
    refusedPokesReturnTrue_ = false;
  }

  // Conversation lists as a platform without them has them (a list of 1
  // that holds nothing), so that programs can be tested for that case.
  void StubLists(bool on) { stubLists_ = on; }
  bool ListsStubbed() const { return stubLists_; }

  // A refused poke returns TRUE with the refusal only in the result word, as
  // on a platform that does so, so that clients can be tested for it.
  void RefusedPokesReturnTrue(bool on) { refusedPokesReturnTrue_ = on; }
  bool RefusedPokesReturnTrue() const { return refusedPokesReturnTrue_; }

 private:
  struct Entry {
    unsigned long calls = 0;
    unsigned failTimes = 0;
    unsigned failError = 0;
  };
  std::array<Entry, static_cast<unsigned>(Fn::kCount)> entries_{};
  bool stubLists_ = false;
  bool refusedPokesReturnTrue_ = false;
};

}  // namespace ruzid::ddeml

#endif  // DDEML_CALL_CONTROL_H_

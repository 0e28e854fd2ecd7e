// Call counts and injected failures per DDEML function.
#ifndef DDEML_CALL_CONTROL_H_
#define DDEML_CALL_CONTROL_H_

#include <array>
#include <cstdint>

namespace ddeml {

enum class Fn : unsigned {
  Initialize,
  Uninitialize,
  NameService,
  Connect,
  ConnectList,
  QueryNextServer,
  Disconnect,
  DisconnectList,
  ClientTransaction,
  CreateDataHandle,
  GetData,
  AccessData,
  UnaccessData,
  FreeDataHandle,
  PostAdvise,
  CreateStringHandle,
  QueryString,
  FreeStringHandle,
  KeepStringHandle,
  CmpStringHandles,
  GetLastError,
  EnableCallback,
  Count
};

class CallControl {
 public:
  // The function of a DDEML name ("DdeInitializeA"; the A may be left off);
  // false for any other name.
  static bool lookup(const char* name, Fn* fn);

  // Counts a call; true when it is to fail, with the error in *error.
  bool enter(Fn fn, unsigned* error) {
    Entry& e = entries_[static_cast<unsigned>(fn)];
    ++e.calls;
    if (e.failTimes == 0) return false;
    --e.failTimes;
    *error = e.failError;
    return true;
  }

  void failNext(Fn fn, unsigned times, unsigned error) {
    Entry& e = entries_[static_cast<unsigned>(fn)];
    e.failTimes = times;
    e.failError = error;
  }
  unsigned long count(Fn fn) const { return entries_[static_cast<unsigned>(fn)].calls; }
  void clear() {
    entries_ = {};
    stubLists_ = false;
  }

  // Conversation lists as a platform without them has them (a list of 1
  // that holds nothing), so that programs can be tested for that case.
  void stubLists(bool on) { stubLists_ = on; }
  bool listsStubbed() const { return stubLists_; }

 private:
  struct Entry {
    unsigned long calls = 0;
    unsigned failTimes = 0;
    unsigned failError = 0;
  };
  std::array<Entry, static_cast<unsigned>(Fn::Count)> entries_{};
  bool stubLists_ = false;
};

}  // namespace ddeml

#endif  // DDEML_CALL_CONTROL_H_

// DdeInstance: one DDEML instance of an application, with a callback
// function of its own. DDEML gives a callback no user pointer, so each
// DdeInstance takes one of kEntryPoints plain functions for as long as it
// lives, and that function passes every callback to the instance's handler.
//
// Used from the thread that started it; nothing is locked. The handler runs
// on that thread inside DDEML calls, and during Stop() (DdeUninitialize tells
// the instance of its conversations ending), while id() is still set.
#ifndef RUZID_TOOLS_DDEPEER_DDE_INSTANCE_H_
#define RUZID_TOOLS_DDEPEER_DDE_INSTANCE_H_

#include "tools/ddepeer/dde_call.h"

namespace ruzid::ddepeer {

class DdeInstance {
 public:
  // Entry points of the process, shared by every DdeInstance alive.
  static constexpr int kEntryPoints = 32;

  // Takes an entry point (none when all are taken: Start fails).
  explicit DdeInstance(CallHandler handler);
  // Stop(), then gives the entry point back.
  ~DdeInstance();
  DdeInstance(const DdeInstance&) = delete;
  DdeInstance& operator=(const DdeInstance&) = delete;

  // DdeInitializeA with `flags`; DDEML's result (DMLERR_NO_ERROR: started).
  // DMLERR_SYS_ERROR, without calling DDEML, when no entry point was free.
  UINT Start(DWORD flags);
  // DdeUninitialize when started; whether DDEML did it.
  bool Stop();
  // Forgets the instance without calling DDEML: for after the engine was
  // reset under it.
  void Forget() { id_ = 0; }

  DWORD Id() const { return id_; }
  bool IsStarted() const { return id_ != 0; }

 private:
  CallHandler handler_;
  int entry_ = -1;
  DWORD id_ = 0;
};

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_DDE_INSTANCE_H_

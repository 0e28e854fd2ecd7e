// The peers' lines of a script ("peer NAME serve ...", "... connect", ...):
// each is shown, its clipboard format checked and set for the step, then
// run by the shared room's peers.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_PEER_ACTIONS_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_PEER_ACTIONS_H_

#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/peers.h"

namespace ruzid::formhost {

class PeerActions {
 public:
  using Step = bool (PeerActions::*)(const Command&);

  PeerActions(RunState& run, Peers& peers) : run_(run), peers_(peers) {}

  // The step's own result is in the peer's lastOk ("expect peer P ok"); the
  // line itself goes on either way, unless its format names none.
  bool Run(const Command& command, Step step);

  bool Serve(const Command& command);
  bool SetValue(const Command& command);
  bool Refuse(const Command& command);
  bool Connect(const Command& command);
  bool Request(const Command& command);
  bool Poke(const Command& command);
  bool Execute(const Command& command);
  bool Advise(const Command& command);
  bool Unadvise(const Command& command);
  bool List(const Command& command);
  bool Block(const Command& command);
  bool Resume(const Command& command);
  bool Disconnect(const Command& command);
  bool Unregister(const Command& command);
  bool End(const Command& command);

 private:
  void Show(const Command& command);
  bool FormatKnown(const Command& command);

  RunState& run_;
  Peers& peers_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_PEER_ACTIONS_H_

// Runs a parsed script: each action as the host and the forms would do it,
// each expectation against what happened. Stops at the first expectation that
// fails, or with keepGoing runs on and ends with a summary of the failures.
//
// The interpreter dispatches each line by its verb (verb_handlers.cpp) to
// the collaborator that does that job: the forms' calls (form_calls.h), the
// host's answers (host_answers.h), the peers' actions (peer_actions.h), the
// expectations (expectations.h) and the recording lines
// (script_recording.h); they share the run's state (run_state.h).
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_

#include <string>
#include <vector>

#include "tools/formhost/script/expectations.h"
#include "tools/formhost/script/form_calls.h"
#include "tools/formhost/script/host_answers.h"
#include "tools/formhost/script/host_runtime.h"
#include "tools/formhost/script/peer_actions.h"
#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/script/script_recording.h"
#include "tools/formhost/shared/peers.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

class Interpreter {
 public:
  explicit Interpreter(Transcript& transcript);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  void SetKeepGoing(bool keepGoing) { run_.keepGoing = keepGoing; }

  // 0 when every expectation held, 1 when one failed.
  int Run(const Script& script);
  // Several scripts one after another in this process, as one run: what the
  // first sets up (servers, forms, recorders) serves the next. Each part
  // returns false when the run stopped; Finish ends the run.
  bool RunPart(const Script& script);

  // For formhost -i: the script's name, then one command at a time (false
  // when it failed), then the end record.
  void Begin(const std::string& fileName);
  bool Step(const Command& command);
  int Finish();

 private:
  // What runs a verb: an action, a peer's action (shown and given its
  // format first) or an expectation's check. Each verb has one.
  enum class Stage : uint8_t { kAction, kPeerAction, kExpectation };
  using Act = bool (*)(Interpreter& interpreter, const Command& command);
  struct Handler {
    Verb verb;
    Stage stage;
    Act act = nullptr;
    PeerActions::Step peerStep = nullptr;
    Expectations::Check check = nullptr;
  };
  static const Handler& HandlerOf(Verb verb);
  static void AddSetupHandlers(std::vector<Handler>& handlers);
  static void AddHostHandlers(std::vector<Handler>& handlers);
  static void AddPeerHandlers(std::vector<Handler>& handlers);
  static void AddExpectHandlers(std::vector<Handler>& handlers);

  bool RunCommand(const Command& command);
  // After a Ctrl-C: notes where the script stopped; true when it must stop.
  bool StopOnInterrupt(int line);
  void NotePostings(const Command& command);
  void NoteCallPostings(const Command& command);
  bool Note(const Command& command);
  bool Pump(const Command& command);
  bool WaitFor(const Command& command);
  // Between steps: the recorder's held data, then the forms' stored values.
  void ReadPending();

  // The peers end after the collaborators are gone (see ~Interpreter).
  RunState run_;
  HostRuntime host_;
  Peers peers_;
  FormCalls forms_;
  HostAnswers hostAnswers_;
  PeerActions peerActions_;
  Expectations expectations_;
  std::vector<std::string> formServices_;  // services the forms registered with "srvr"
  ScriptRecording recording_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_

// The state of one run of scripts, which the interpreter's collaborators
// share: the script's name, what has been met and what failed, how far the
// expectations and waits have looked, and where the step began. Also the
// records every collaborator writes: an action, a failure.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_RUN_STATE_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_RUN_STATE_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

// Where the current step began in each of the host run-time's lists, for
// the "expect no ..." lines that look at the step before.
struct StepMarks {
  size_t events = 0;
  size_t traces = 0;
  size_t requests = 0;
};

// How far "expect event", "expect trace", "expect host" and "wait peer" have
// matched: each looks on from there.
struct Cursors {
  size_t event = 0;
  size_t trace = 0;
  size_t request = 0;
  std::map<std::string, size_t> peerSeen;  // receipts, by peer name
};

class RunState {
 public:
  explicit RunState(Transcript& transcript) : transcript_(transcript) {}

  Transcript& Out() { return transcript_; }

  void Action(const Command& command, const std::string& title, std::vector<Field> fields = {});
  // Records a failure at the line (kept for the keep-going summary); false.
  bool Fail(const Command& command, const std::string& message);
  // "file:line: problem", as failures name themselves.
  std::string Where(const Command& command, const std::string& problem) const;

  // After a Ctrl-C: notes where the script stopped.
  void NoteInterrupt(int line);
  // Between lines (formhost -i at its prompt): nothing was cut short.
  void NoteInterruptBetweenLines();
  void EndOfScript();
  // The keep-going summary and the end record; the exit status.
  int WriteEnd();

  std::string fileName;
  bool keepGoing = false;
  bool stopped = false;
  bool interrupted = false;  // by Ctrl-C: the run ends, not passed
  unsigned partsRun = 0;
  unsigned expectationsMet = 0;
  std::vector<std::string> failures;  // every failure, for the keep-going summary
  StepMarks step;
  Cursors cursors;

 private:
  Transcript& transcript_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_RUN_STATE_H_

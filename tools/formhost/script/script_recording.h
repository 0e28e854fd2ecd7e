// The script lines that record: "record AS TARGET into FILE [topic T]"
// starts a recorder in the script's process, "record stop" ends it and
// writes the recording. Uses the recorder room through its public headers.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_RECORDING_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_RECORDING_H_

#include <memory>
#include <string>

#include "tools/formhost/recorder/recorder.h"
#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"

namespace ruzid::formhost {

class ScriptRecording {
 public:
  explicit ScriptRecording(RunState& run) : run_(run) {}

  bool Start(const Command& command);
  bool Stop(const Command& command);
  // A recording still running when the script ends is stopped and written
  // then; a failure to write it fails at the line that started it.
  void StopAtEnd() { Finish(nullptr); }
  // Gives the recorder's clients the advise data that waited for their link.
  void DeliverHeld();

 private:
  // Ends the recorder's links, conversations and instances and writes the
  // recording whole; false (a failure at the line) when it cannot be
  // written. Does nothing when no recording runs.
  bool Finish(const Command* command);

  RunState& run_;
  std::unique_ptr<Recorder> recorder_;
  std::string recordFile_;
  Command recordStart_;  // the line that started the recording
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_RECORDING_H_

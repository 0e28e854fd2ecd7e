// The script lines that record: "record AS TARGET into FILE [topic T]"
// starts a recorder in the script's process, "record stop" ends it and
// writes the recording.
#include "interpreter.h"
#include "recording_script.h"

namespace formhost {

// The action is shown before the check, so a stop with nothing running still appears in the
// transcript ahead of its failure.
bool Interpreter::RecordStop(const Command& command) {
  Action(command, "record stop");
  if (recorder_ == nullptr) {
    return Fail(command, "expected a recording to stop, none is running");
  }
  return StopRecording(&command);
}

bool Interpreter::StartRecording(const Command& command) {
  const std::string& as = command.args[0].text;
  const std::string& target = command.args[1].text;
  Action(command, "record " + as + " " + target, {TextField("into", command.Text("into"))});
  if (recorder_ != nullptr) {
    return Fail(command, "expected one recording at a time (\"record stop\" ends the first)");
  }
  RecorderSetup setup{as, target, {}};
  if (command.Has("topic")) {
    setup.topics.push_back(command.Text("topic"));
  }
  // The recorder is held in recorder_ before Start is tried, so a failed start must reset it;
  // otherwise the next record line would be refused as a second recording.
  recorder_ = std::make_unique<Recorder>(setup);
  const std::string problem = recorder_->Start();
  if (!problem.empty()) {
    recorder_.reset();
    return Fail(command, "cannot record: " + problem);
  }
  recordFile_ = command.Text("into");
  transcript_.Write(Record{"result", command.line, "recording", {}});
  return true;
}

bool Interpreter::StopRecording(const Command* command) {
  if (recorder_ == nullptr) {
    return true;
  }
  recorder_->Stop();
  // The script text and the forwarded count are both taken here because the reset below destroys
  // the recorder they come from.
  const std::string script = RecordingScript(*recorder_);
  const uint64_t forwarded = recorder_->Forwarded();
  recorder_.reset();
  if (!WriteFileWhole(recordFile_, script)) {
    return command == nullptr || Fail(*command, "cannot write " + ShowText(recordFile_));
  }
  transcript_.Write(
      Record{"result",
             command != nullptr ? command->line : 0,
             "recording written",
             {TextField("file", recordFile_), NumberField("forwarded transactions", forwarded)}});
  return true;
}

}  // namespace formhost

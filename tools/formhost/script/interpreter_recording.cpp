// The script lines that record: "record AS TARGET into FILE [topic T]"
// starts a recorder in the script's process, "record stop" ends it and
// writes the recording.
#include "tools/formhost/recorder/recording_script.h"
#include "tools/formhost/script/interpreter.h"

namespace ruzid::formhost {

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
  const std::string reason = CheckWritable(command.Text("into"));
  if (!reason.empty()) {
    return Fail(command,
                "cannot record: cannot write " + ShowText(command.Text("into")) + ": " + reason);
  }
  RecorderSetup setup{as, target, {}};
  if (command.Has("topic")) {
    setup.topics.push_back(command.Text("topic"));
  }
  recorder_ = std::make_unique<Recorder>(setup);
  const std::string problem = recorder_->Start();
  if (!problem.empty()) {
    recorder_.reset();
    return Fail(command, "cannot record: " + problem);
  }
  recordFile_ = command.Text("into");
  recordStart_ = command;
  transcript_.Write(Record{"result", command.line, "recording", {}});
  return true;
}

void Interpreter::DeliverRecorded() {
  if (recorder_ != nullptr) {
    recorder_->DeliverHeld();
  }
}

bool Interpreter::StopRecording(const Command* command) {
  if (recorder_ == nullptr) {
    return true;
  }
  recorder_->Stop();
  const std::string script = RecordingScript(*recorder_);
  const uint64_t forwarded = recorder_->Forwarded();
  recorder_.reset();
  // A recording still running when the script ends fails at the line that
  // started it.
  if (const std::string reason = WriteFileWhole(recordFile_, script); !reason.empty()) {
    return Fail(command != nullptr ? *command : recordStart_,
                "cannot write " + ShowText(recordFile_) + ": " + reason);
  }
  transcript_.Write(
      Record{"result",
             command != nullptr ? command->line : 0,
             "recording written",
             {TextField("file", recordFile_), NumberField("forwarded transactions", forwarded)}});
  return true;
}

}  // namespace ruzid::formhost

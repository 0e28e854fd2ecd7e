#include "tools/formhost/script/script_recording.h"

#include "tools/formhost/recorder/recording_script.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {

bool ScriptRecording::Stop(const Command& command) {
  run_.Action(command, "record stop");
  if (recorder_ == nullptr) {
    return run_.Fail(command, "expected a recording to stop, none is running");
  }
  return Finish(&command);
}

bool ScriptRecording::Start(const Command& command) {
  const std::string& as = command.args[0].text;
  const std::string& target = command.args[1].text;
  run_.Action(command, "record " + as + " " + target, {TextField("into", command.Text("into"))});
  if (recorder_ != nullptr) {
    return run_.Fail(command, "expected one recording at a time (\"record stop\" ends the first)");
  }
  const std::string reason = CheckWritable(command.Text("into"));
  if (!reason.empty()) {
    return run_.Fail(
        command, "cannot record: cannot write " + ShowText(command.Text("into")) + ": " + reason);
  }
  RecorderSetup setup{as, target, {}};
  if (command.Has("topic")) {
    setup.topics.push_back(command.Text("topic"));
  }
  recorder_ = std::make_unique<Recorder>(setup);
  const std::string problem = recorder_->Start();
  if (!problem.empty()) {
    recorder_.reset();
    return run_.Fail(command, "cannot record: " + problem);
  }
  recordFile_ = command.Text("into");
  recordStart_ = command;
  run_.Out().Write(Record{"result", command.line, "recording", {}});
  return true;
}

void ScriptRecording::DeliverHeld() {
  if (recorder_ != nullptr) {
    recorder_->DeliverHeld();
  }
}

bool ScriptRecording::Finish(const Command* command) {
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
    return run_.Fail(command != nullptr ? *command : recordStart_,
                     "cannot write " + ShowText(recordFile_) + ": " + reason);
  }
  run_.Out().Write(
      Record{"result",
             command != nullptr ? command->line : 0,
             "recording written",
             {TextField("file", recordFile_), NumberField("forwarded transactions", forwarded)}});
  return true;
}

}  // namespace ruzid::formhost

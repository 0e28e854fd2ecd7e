// A recording as a formhost script: one peer per recorded conversation
// (c1, c2, ...), doing against TARGET what the client did, in the order the
// steps happened, each followed by an expect of what TARGET answered; the
// advise data that came before the client's next step is waited for and
// expected in order; a comment gives each step's time.
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_RECORDING_SCRIPT_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_RECORDING_SCRIPT_H_

#include <filesystem>
#include <string>

#include "tools/formhost/recorder/recorder.h"

namespace ruzid::formhost {

std::string RecordingScript(const Recorder& recorder);

// Bytes as a quoted text of the script language, whole: \" \\ \t \r \n and
// \xHH for every other byte outside printable ASCII.
std::string ScriptText(const std::string& bytes);

// Writes the file whole or not at all (first beside it, then renamed), so
// that no half-written recording is ever left. Empty when written, else the
// system's reason.
std::string WriteFileWhole(const std::filesystem::path& path, const std::string& text);

// Whether the file can be written where WriteFileWhole will write it: tried
// before a recording starts, so that none is made only to be lost. Empty
// when it can, else the system's reason; nothing is left behind.
std::string CheckWritable(const std::filesystem::path& path);

// One step as a JSON record of formhost record --json.
std::string StepJson(const Recorder& recorder, const RecordedStep& step);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_RECORDING_SCRIPT_H_

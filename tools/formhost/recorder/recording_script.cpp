#include "tools/formhost/recorder/recording_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {
namespace {

std::string PeerName(size_t conversation) {
  return std::string("c").append(std::to_string(conversation + 1));
}

// The format option of a peer line: none for CF_TEXT; the registered name
// where the platform has one, else the number.
std::string FormatOption(UINT format) {
  if (format == CF_TEXT) {
    return "";
  }
  const std::string name = RegisteredFormatName(format);
  if (!name.empty()) {
    return " format " + ScriptText(name);
  }
  return " format " + std::to_string(format);
}

const char* StepWord(StepKind kind) {
  switch (kind) {
    case StepKind::kWildConnect:
      return "wildcard connect";
    case StepKind::kConnect:
      return "connect";
    case StepKind::kRequest:
      return "request";
    case StepKind::kPoke:
      return "poke";
    case StepKind::kExecute:
      return "execute";
    case StepKind::kAdvise:
      return "advise";
    case StepKind::kUnadvise:
      return "unadvise";
    case StepKind::kAdviseData:
      return "advise data";
    case StepKind::kDisconnect:
      return "disconnect";
    case StepKind::kEnded:
      return "ended";
  }
  return "";
}

// Writes the steps one after another, counting what each peer has received
// of each item so that an expect can name the n-th value.
class Writer {
 public:
  explicit Writer(const Recorder& recorder) : recorder_(recorder) {}

  std::string Script() {
    Header();
    for (const RecordedStep& step : recorder_.Steps()) {
      Step(step);
    }
    return out_;
  }

 private:
  void Header() {
    const RecorderSetup& setup = recorder_.Setup();
    out_ += "# Recorded by formhost record " + setup.as + " " + setup.target + ": the clients of " +
            setup.as + " and what " + setup.target + " answered.\n";
    out_ += "# Replay it against " + setup.target +
            " with formhost FILE; it fails at the first answer that differs.\n";
    for (size_t i = 0; i < recorder_.Conversations().size(); ++i) {
      out_ += "# peer " + PeerName(i) + ": conversation " + std::to_string(i + 1) + ", topic " +
              ScriptText(recorder_.Conversations()[i].topic) + "\n";
    }
    if (recorder_.Conversations().size() > 8) {
      out_ +=
          "# more than 8 conversations: a script has at most 8 peers, so this one does "
          "not run as it is\n";
    }
  }

  void Line(const std::string& text) { out_ += text + "\n"; }

  void Expected(const std::string& peer, const RecordedStep& step, const std::string& item) {
    const size_t n = ++received_[{step.conversation, Lower(item)}];
    Line("expect peer " + peer + " item " + ScriptText(item) + " number " + std::to_string(n) +
         " value " + ScriptText(step.data));
  }

  void Step(const RecordedStep& step) {
    const std::string peer = PeerName(step.conversation);
    const std::string says = "peer " + peer + " ";
    const std::string format = FormatOption(step.format);
    out_ += "\n# " + step.clock + " " + StepWord(step.kind) + "\n";
    switch (step.kind) {
      case StepKind::kWildConnect:
        // The pairs as a list finds them; the conversations DDEML then made
        // follow as connects.
        {
          std::string list = says;
          list += "list ";
          list += ScriptText(recorder_.Setup().target);
          if (!step.item.empty()) {
            list += ' ';
            list += ScriptText(step.item);
          }
          Line(list);
        }
        Line("expect peer " + peer + " pairs " + ScriptText(step.data));
        return;
      case StepKind::kConnect:
        Line(says + "connect " + ScriptText(recorder_.Setup().target) + " " +
             ScriptText(recorder_.Conversations()[step.conversation].topic));
        break;
      case StepKind::kRequest:
        Line(says + "request " + ScriptText(step.item) + format);
        break;
      case StepKind::kPoke:
        Line(says + "poke " + ScriptText(step.item) + " " + ScriptText(step.data) + format);
        break;
      case StepKind::kExecute:
        Line(says + "execute " + ScriptText(step.data));
        break;
      case StepKind::kAdvise:
        Line(says + "advise " + ScriptText(step.item) + (step.noData ? " nodata" : "") + format);
        break;
      case StepKind::kUnadvise:
        Line(says + "unadvise " + ScriptText(step.item) + format);
        break;
      case StepKind::kAdviseData:
        Line("wait peer " + peer + " item " + ScriptText(step.item) + " timeout 5s");
        Expected(peer, step, step.item);
        return;
      case StepKind::kDisconnect:
        Line(says + "disconnect");
        return;
      case StepKind::kEnded:
        Line("pump");
        Line("expect peer " + peer + " ended");
        return;
    }
    Line("expect peer " + peer + (step.ok ? " ok" : " failed"));
    if (step.kind == StepKind::kRequest && step.ok) {
      Expected(peer, step, step.item);
    }
  }

  const Recorder& recorder_;
  std::string out_;
  std::map<std::pair<size_t, std::string>, size_t> received_;
};

}  // namespace

std::string ScriptText(const std::string& bytes) {
  // Appended piece by piece: GCC 12 reports a false -Wrestrict at -O2 for
  // "literal" + std::string.
  std::string quoted(1, '"');
  quoted += EscapeText(bytes, Escaping::kScriptText);
  quoted += '"';
  return quoted;
}

namespace {

std::filesystem::path PartOf(const std::filesystem::path& path) {
  std::filesystem::path part = path;
  part += ".part";
  return part;
}

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

std::string CheckWritable(const std::filesystem::path& path) {
  const std::filesystem::path part = PartOf(path);
  std::FILE* file = std::fopen(part.string().c_str(), "wb");
  if (file == nullptr) {
    return Reason(errno);
  }
  std::fclose(file);
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  return "";
}

std::string WriteFileWhole(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path part = PartOf(path);
  std::FILE* file = std::fopen(part.string().c_str(), "wb");
  if (file == nullptr) {
    return Reason(errno);
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  std::error_code error;
  if (!written || !closed) {
    std::filesystem::remove(part, error);
    return Reason(!written ? writeError : closeError);
  }
  std::filesystem::rename(part, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return error.message();
  }
  return "";
}

std::string RecordingScript(const Recorder& recorder) {
  return Writer(recorder).Script();
}

std::string StepJson(const Recorder& recorder, const RecordedStep& step) {
  std::string json = "{\"kind\":" + JsonString(StepWord(step.kind)) +
                     ",\"time\":" + JsonString(step.clock) +
                     ",\"conversation\":" + std::to_string(step.conversation + 1) +
                     ",\"topic\":" + JsonString(recorder.Conversations()[step.conversation].topic);
  if (!step.item.empty()) {
    json += ",\"item\":" + JsonString(step.item);
  }
  if (step.format != CF_TEXT) {
    json += ",\"format\":" + std::to_string(step.format);
  }
  if (step.noData) {
    json += ",\"nodata\":true";
  }
  if (step.kind == StepKind::kWildConnect) {
    json += ",\"pairs\":" + JsonString(step.data);
  }
  if (step.kind == StepKind::kRequest || step.kind == StepKind::kPoke ||
      step.kind == StepKind::kExecute || step.kind == StepKind::kAdviseData) {
    json += ",\"value\":" + JsonString(step.data);
  }
  return json + ",\"ok\":" + (step.ok ? "true" : "false") + "}";
}

}  // namespace ruzid::formhost

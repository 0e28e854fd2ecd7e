#include "tools/formhost/script/run_state.h"

namespace ruzid::formhost {

void RunState::Action(const Command& command, const std::string& title, std::vector<Field> fields) {
  transcript_.Write(Record{"action", command.line, title, std::move(fields)});
}

std::string RunState::Where(const Command& command, const std::string& problem) const {
  return fileName + ":" + std::to_string(command.line) + ": " + problem;
}

bool RunState::Fail(const Command& command, const std::string& message) {
  const std::string where = Where(command, message);
  failures.push_back(where);
  transcript_.Write(Record{"failure",
                           command.line,
                           where,
                           {},
                           Record::Show::kBoth,
                           {TextField("file", fileName), TextField("message", message)}});
  return false;
}

void RunState::NoteInterrupt(int line) {
  interrupted = true;
  stopped = true;
  transcript_.Write(
      Record{"note",
             line,
             "interrupted (Ctrl-C): " + fileName + " stopped at line " + std::to_string(line),
             {},
             Record::Show::kReadableOnly});
}

void RunState::NoteInterruptBetweenLines() {
  interrupted = true;
  stopped = true;
  transcript_.Write(Record{"note",
                           0,
                           "interrupted (Ctrl-C): " + fileName + " stopped",
                           {},
                           Record::Show::kReadableOnly});
}

void RunState::EndOfScript() {
  const unsigned failed = static_cast<unsigned>(failures.size());
  std::vector<Field> fields = {NumberField("expectations met", expectationsMet)};
  if (failed != 0) {
    fields.push_back(NumberField("failed", failed));
  }
  transcript_.Write(Record{"note", 0, "end of " + fileName, fields, Record::Show::kReadableOnly});
}

int RunState::WriteEnd() {
  const unsigned failed = static_cast<unsigned>(failures.size());
  if (!stopped) {
    EndOfScript();
  }
  if (failed != 0 && keepGoing) {
    transcript_.Write(Record{
        "summary",
        0,
        std::to_string(failed) + (failed == 1 ? " failure" : " failures") + " in " + fileName + ":",
        {},
        Record::Show::kReadableOnly});
    for (const std::string& failure : failures) {
      transcript_.Write(Record{"summary", 0, "  " + failure, {}, Record::Show::kReadableOnly});
    }
  }
  std::vector<Field> end = {BoolField("passed", failed == 0 && !interrupted),
                            NumberField("expectations", expectationsMet + failed),
                            NumberField("failed", failed)};
  if (interrupted) {
    end.push_back(BoolField("interrupted", true));
  }
  transcript_.Write(Record{"end", 0, "", {}, Record::Show::kJsonOnly, end});
  return failed == 0 && !interrupted ? 0 : 1;
}

}  // namespace ruzid::formhost

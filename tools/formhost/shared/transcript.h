// What formhost prints. Every happening is one Record (a kind and named
// fields); the transcript renders it as a readable line, as one JSON object
// per line (--json), or not at all unless it is a failure (--quiet).
#ifndef RUZID_TOOLS_FORMHOST_SHARED_TRANSCRIPT_H_
#define RUZID_TOOLS_FORMHOST_SHARED_TRANSCRIPT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ruzid::formhost {

struct Field {
  // Text is quoted and escaped; Words printed as is; Json is a ready JSON
  // value (true, an array) that readable lines show as written.
  enum class Shape { kNumber, kText, kWords, kJson };
  std::string key;
  std::string value;
  Shape shape = Shape::kWords;
  bool showKey = true;  // false: the readable line shows the value alone
};

Field NumberField(const std::string& key, uint64_t value);
Field TextField(const std::string& key, const std::string& value);
Field WordsField(const std::string& key, const std::string& value);
Field JsonField(const std::string& key, const std::string& json);
Field BoolField(const std::string& key, bool value);
// The same field, shown without its key in readable lines (JSON keeps it).
Field Unlabelled(Field field);

// Record kinds: "action" (a script line being run), "result" (what an
// action returned), "item" and "buffer" (a call's entries before and after),
// "request" (a call as one JSON record), "host" (a host request or
// registration), "event" (a form event), "value" (the stored value of an
// event), "trace" (a trace line), "peer" (a peer callback), "expect" (an
// expectation and whether it held), "note", "failure", "error" (a script
// that cannot be run), "end" (the last record).
struct Record {
  enum class Show { kBoth, kReadableOnly, kJsonOnly };
  std::string kind;
  int line = 0;  // script line; 0: the line of the step being run
  std::string title;
  std::vector<Field> fields;
  Show show = Show::kBoth;
  // JSON: when not empty, these fields follow kind and line instead of the
  // title and the readable fields.
  std::vector<Field> json = {};
  int postedAt = 0;  // a notice delivered later: the line that posted it
};

enum class TranscriptStyle { kReadable, kQuiet, kJson, kSilent };

class Transcript {
 public:
  Transcript(std::ostream& out, TranscriptStyle style) : out_(out), style_(style) {}

  TranscriptStyle Style() const { return style_; }

  // A new step (a script line that is not an expectation) begins: records
  // without a line of their own get this one. Under --quiet the readable
  // lines of the step are kept, so that a failure can show them.
  void BeginStep(int line);
  int CurrentLine() const { return currentLine_; }

  // Writes nothing after the "end" record: what DDEML delivers while
  // formhost shuts down (the partners of conversations that its peers end)
  // belongs to no line of the script.
  void Write(const Record& record);

 private:
  std::string ReadableLine(const Record& record) const;
  std::string JsonLine(const Record& record) const;

  std::ostream& out_;
  TranscriptStyle style_;
  int currentLine_ = 0;
  bool ended_ = false;
  std::vector<std::string> stepLines_;  // --quiet: the readable lines of the step
};

// Shows bytes for a person: printable text as is, other bytes escaped
// (\0 \t \r \n \xHH), a long run of trailing spaces as "+ N spaces", and
// a text longer than kShownBytes cut there, with its length.
constexpr size_t kShownBytes = 200;
std::string ShowText(const std::string& bytes);

// The same bytes as a JSON string literal (with quotes).
std::string JsonString(const std::string& bytes);

// A value written whole and unquoted on a line of its own kind (formhost's
// command-line output): control bytes as \r \n \t \xHH, the backslash as \\,
// every other byte as it is.
std::string PlainText(const std::string& bytes);

// Which bytes EscapeText writes with a name of their own.
enum class Escaping : uint8_t {
  kHexOnly,     // none: every byte outside printable ASCII as \xHH
  kScriptText,  // also \" \\ \t \r \n, as a quoted text of the script language
};
// Printable ASCII as it is, every other byte as \xHH (but those `escaping`
// names).
std::string EscapeText(const std::string& text, Escaping escaping);

// A line of text that formhost shows back (a title, a message): printable
// ASCII as it is, every other byte as \xHH.
std::string EscapeLine(const std::string& text);

// The same for a line echoed from the user's input (a heading, an
// expectation): cut at kShownBytes, with its length, when longer.
std::string ShowLine(const std::string& text);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_TRANSCRIPT_H_

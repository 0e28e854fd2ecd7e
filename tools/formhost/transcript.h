// What formhost prints. Every happening is one Record (a kind and named
// fields); the transcript renders it as a readable line, as one JSON object
// per line (--json), or not at all unless it is a failure (--quiet).
#ifndef FORMHOST_TRANSCRIPT_H_
#define FORMHOST_TRANSCRIPT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace formhost {

struct Field {
  enum class Shape { Number, Text, Words };  // Text is quoted and escaped; Words printed as is
  std::string key;
  std::string value;
  Shape shape = Shape::Words;
  bool showKey = true;  // false: the readable line shows the value alone
};

Field numberField(const std::string& key, uint64_t value);
Field textField(const std::string& key, const std::string& value);
Field wordsField(const std::string& key, const std::string& value);
// The same field, shown without its key in readable lines (JSON keeps it).
Field unlabelled(Field field);

// Record kinds: "action" (a script line being run), "result" (what a call
// returned), "buffer" (a buffer or entry a call changed), "host" (a host
// request or registration), "event" (a form event), "trace" (a trace line),
// "peer" (a peer callback or transaction), "note", "failure".
struct Record {
  std::string kind;
  int line = 0;  // script line, 0 when none
  std::string title;
  std::vector<Field> fields;
};

enum class TranscriptStyle { Readable, Quiet, Json };

class Transcript {
 public:
  Transcript(std::ostream& out, TranscriptStyle style) : out_(out), style_(style) {}

  void write(const Record& record);

 private:
  std::ostream& out_;
  TranscriptStyle style_;
};

// Shows bytes for a person: printable text as is, other bytes escaped
// (\0 \t \r \n \xHH), a long run of trailing spaces as "+ N spaces".
std::string showText(const std::string& bytes);

// The same bytes as a JSON string literal (with quotes).
std::string jsonString(const std::string& bytes);

}  // namespace formhost

#endif  // FORMHOST_TRANSCRIPT_H_

#include "tools/formhost/shared/transcript.h"

#include <algorithm>
#include <cstdio>

namespace ruzid::formhost {

Field NumberField(const std::string& key, uint64_t value) {
  return Field{key, std::to_string(value), Field::Shape::kNumber};
}
Field TextField(const std::string& key, const std::string& value) {
  return Field{key, value, Field::Shape::kText};
}
Field WordsField(const std::string& key, const std::string& value) {
  return Field{key, value, Field::Shape::kWords};
}

Field JsonField(const std::string& key, const std::string& json) {
  return Field{key, json, Field::Shape::kJson};
}
Field BoolField(const std::string& key, bool value) {
  return JsonField(key, value ? "true" : "false");
}

Field Unlabelled(Field field) {
  field.showKey = false;
  return field;
}

namespace {

// Printable ASCII as itself, any other byte as \xHH.
std::string HexOrSelf(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    return hex;
  }
  return std::string(1, static_cast<char>(c));
}

// A byte as a quoted text of the script language writes it: \0 \t \r \n
// \" \\ by name, else as HexOrSelf.
std::string EscapeByte(unsigned char c) {
  switch (c) {
    case '\0':
      return "\\0";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  return HexOrSelf(c);
}

// A field's name in a JSON record: the label without its arrow ("-> status"
// is "status", "->" is "answer"), "value" for an unlabelled field, and a
// number appended where a record would repeat a name.
std::string JsonKey(const Field& field, std::vector<std::string>& used) {
  std::string key = field.key;
  if (key.rfind("-> ", 0) == 0) {
    key = key.substr(3);
  }
  if (key == "->") {
    key = "answer";
  }
  if (key.empty()) {
    key = field.shape == Field::Shape::kWords ? "note" : "value";
  }
  for (char& c : key) {
    if (c == ' ') {
      c = '_';
    }
  }
  std::string unique = key;
  for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n) {
    unique = key + std::to_string(n);
  }
  used.push_back(unique);
  return unique;
}

}  // namespace

std::string ShowText(const std::string& bytes) {
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') {
    --end;
  }
  size_t trailing = bytes.size() - end;
  // A few trailing spaces read fine inside the quotes; more are counted.
  if (trailing <= 3) {
    end = bytes.size();
  }
  const bool cut = end > kShownBytes;
  std::string shown = "\"";
  for (size_t i = 0; i < std::min(end, kShownBytes); ++i) {
    shown += EscapeByte(static_cast<unsigned char>(bytes[i]));
  }
  shown += cut ? "...\"" : "\"";
  if (end < bytes.size()) {
    shown += " + " + std::to_string(trailing) + (trailing == 1 ? " space" : " spaces");
  }
  if (cut) {
    shown += " (" + std::to_string(bytes.size()) + " bytes, the first " +
             std::to_string(kShownBytes) + " shown)";
  }
  return shown;
}

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Each byte stands for the character of the same number (Latin-1), so
      // the line stays valid UTF-8 whatever the bytes are.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string PlainText(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\0') {
      out += "\\x00";
    } else if (c < 0x20 || c == 0x7F) {
      out += EscapeByte(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string EscapeText(const std::string& text, Escaping escaping) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // A recording writes a zero byte as \x00, as it always has.
    out += escaping == Escaping::kScriptText && c != '\0' ? EscapeByte(c) : HexOrSelf(c);
  }
  return out;
}

std::string EscapeLine(const std::string& text) {
  return EscapeText(text, Escaping::kHexOnly);
}

std::string ShowLine(const std::string& text) {
  if (text.size() <= kShownBytes) {
    return EscapeLine(text);
  }
  return EscapeLine(text.substr(0, kShownBytes)) + "... (" + std::to_string(text.size()) +
         " bytes, the first " + std::to_string(kShownBytes) + " shown)";
}

void Transcript::BeginStep(int line) {
  currentLine_ = line;
  stepLines_.clear();
}

std::string Transcript::JsonLine(const Record& record) const {
  // Appended piece by piece: GCC 12's -Wrestrict misreads "," + string here.
  std::string line = "{\"kind\":";
  line.append(JsonString(record.kind));
  const int number = record.line != 0 ? record.line : currentLine_;
  if (record.kind != "end" && (number != 0 || record.kind != "error")) {
    line.append(",\"line\":").append(std::to_string(number));
  } else if (record.kind == "error") {
    line.append(",\"line\":0");
  }
  if (record.postedAt != 0) {
    line.append(",\"postedAt\":").append(std::to_string(record.postedAt));
  }
  const bool own = !record.json.empty();
  if (!own && !record.title.empty()) {
    line.append(",\"title\":").append(JsonString(record.title));
  }
  std::vector<std::string> used;
  for (const Field& field : own ? record.json : record.fields) {
    line.append(",").append(JsonString(own ? field.key : JsonKey(field, used))).append(":");
    line.append(field.shape == Field::Shape::kNumber || field.shape == Field::Shape::kJson
                    ? field.value
                    : JsonString(field.value));
  }
  return line + "}";
}

namespace {

// A failure's message may run over several lines on purpose: each is escaped.
std::string EscapeLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.append(EscapeLine(text.substr(start, end - start))).append("\n");
    start = end + 1;
  }
  return out + EscapeLine(text.substr(start));
}

// The start of a readable line: the script line's number or an indent, and
// the title, escaped (a heading echoed from the script is also cut).
std::string LinePrefix(const Record& record) {
  const bool severalLines = record.kind == "failure" || record.kind == "summary";
  std::string title = record.kind == "note" ? ShowLine(record.title)
                      : severalLines        ? EscapeLines(record.title)
                                            : EscapeLine(record.title);
  if (record.kind == "action" || record.kind == "note") {
    std::string number = record.line != 0 ? std::to_string(record.line) : "";
    std::string line = number + std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + "  ";
    return line + (record.kind == "note" ? "== " + title : title);
  }
  if (record.kind == "failure") {
    return "FAILED " + title;
  }
  if (record.kind == "error" || record.kind == "end" || record.kind == "summary") {
    return title;
  }
  static const std::string kIndent = "        ";
  if (record.kind == "result") {
    return kIndent + "-> " + title;
  }
  if (record.kind == "buffer" || record.kind == "item") {
    return kIndent + "   " + title;
  }
  if (record.kind == "value") {
    return kIndent + "event " + title;
  }
  return kIndent + record.kind + " " + title;
}

}  // namespace

std::string Transcript::ReadableLine(const Record& record) const {
  std::string line = LinePrefix(record);
  for (const Field& field : record.fields) {
    line += "  ";
    if (!field.key.empty() && field.showKey) {
      line += field.key + " ";
    }
    line += field.shape == Field::Shape::kText ? ShowText(field.value) : EscapeLine(field.value);
  }
  if (record.postedAt != 0) {
    line += "  (posted at line " + std::to_string(record.postedAt) + ")";
  }
  return line;
}

void Transcript::Write(const Record& record) {
  if (style_ == TranscriptStyle::kSilent || ended_) {
    return;
  }
  ended_ = record.kind == "end";
  if (style_ == TranscriptStyle::kJson) {
    if (record.show != Record::Show::kReadableOnly) {
      out_ << JsonLine(record) << "\n";
      out_.flush();
    }
    return;
  }
  if (record.show == Record::Show::kJsonOnly) {
    return;
  }
  const std::string line = ReadableLine(record);
  if (style_ == TranscriptStyle::kQuiet) {
    // A failure shows the step it failed in; errors and the summary always show.
    if (record.kind == "failure") {
      for (const std::string& kept : stepLines_) {
        out_ << kept << "\n";
      }
      stepLines_.clear();
    } else if (record.kind != "error" && record.kind != "summary") {
      stepLines_.push_back(line);
      return;
    }
  }
  out_ << line << "\n";
  out_.flush();
}

}  // namespace ruzid::formhost

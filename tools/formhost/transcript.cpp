#include "transcript.h"

#include <algorithm>
#include <cstdio>

namespace formhost {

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
  if (c < 0x20 || c >= 0x7F) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    return hex;
  }
  return std::string(1, static_cast<char>(c));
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

std::string Transcript::ReadableLine(const Record& record) const {
  std::string line;
  if (record.kind == "action" || record.kind == "note") {
    std::string number = record.line != 0 ? std::to_string(record.line) : "";
    line = number + std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + "  ";
    line += record.kind == "note" ? "== " + record.title : record.title;
  } else if (record.kind == "failure") {
    line = "FAILED " + record.title;
  } else if (record.kind == "error" || record.kind == "end" || record.kind == "summary") {
    line = record.title;
  } else {
    static const std::string kIndent = "        ";
    if (record.kind == "result") {
      line = kIndent + "-> " + record.title;
    } else if (record.kind == "buffer" || record.kind == "item") {
      line = kIndent + "   " + record.title;
    } else if (record.kind == "value") {
      line = kIndent + "event " + record.title;
    } else {
      line = kIndent + record.kind + " " + record.title;
    }
  }
  for (const Field& field : record.fields) {
    line += "  ";
    if (!field.key.empty() && field.showKey) {
      line += field.key + " ";
    }
    line += field.shape == Field::Shape::kText ? ShowText(field.value) : field.value;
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

}  // namespace formhost

#include "script_parser.h"

#include <cctype>
#include <set>
#include <vector>

namespace formhost {
namespace {

constexpr size_t kMaxPeers = 8;  // each peer has a DDEML callback of its own

enum class Kind { Word, Number, Text, NumberOrWord, TextOrWord, Duration, Flag };

struct Slot {
  const char* name;
  Kind kind;
};

// One command form: its verb, its positional words and its keyword options.
struct VerbRule {
  const char* verb;
  std::vector<Slot> positionals;
  std::vector<Slot> options;
  std::vector<const char*> required;
  std::vector<Slot> optionalPositionals = {};  // after the others, in order, each may be left out
};

const std::vector<VerbRule>& grammar() {
  using K = Kind;
  static const std::vector<VerbRule> rules = {
      {"form", {{"form name", K::Word}}, {{"hostHandle", K::Number}, {"ownerId", K::Text}}, {}},
      {"set", {{"GXDDESW", K::Word}, {"value", K::TextOrWord}}, {}, {}},
      {"note", {{"text", K::Text}}, {}, {}},
      {"pump", {}, {}, {}},
      {"call",
       {{"form name", K::Word}, {"function code", K::TextOrWord}},
       {{"service", K::TextOrWord},
        {"topic", K::TextOrWord},
        {"mode", K::Number},
        {"user", K::Number},
        {"handle", K::NumberOrWord},
        {"count", K::Number},
        {"as", K::Word},
        {"text", K::Text},
        {"find", K::Text},
        {"replace", K::Text}},
       {}},
      {"item",
       {{"item name", K::TextOrWord}},
       {{"value", K::Number},
        {"target", K::Number},
        {"length", K::Number},
        {"buffer", K::Text},
        {"size", K::Number},
        {"zeros", K::Flag}},
       {}},
      {"host os", {{"type code", K::Number}}, {}, {}},
      {"host answer",
       {{"request number", K::Number}},
       {{"status", K::Number}, {"target", K::Number}, {"object", K::Number}},
       {"status"}},
      {"host refuse", {{"request number", K::Number}}, {{"target", K::Number}}, {}},
      {"host text", {{"object", K::Number}, {"text", K::Text}}, {}, {}},
      {"host update",
       {{"object", K::Number}},
       {{"code", K::Number}, {"length", K::Number}, {"text", K::Text}},
       {"code"}},
      {"host term", {{"form name", K::Word}}, {{"last", K::Number}}, {}},
      {"host reads", {{"on or off", K::Word}}, {}, {}},
      {"wait event",
       {{"event number", K::Number}},
       {{"form", K::Word}, {"item", K::Number}, {"timeout", K::Duration}},
       {}},
      {"wait peer",
       {{"peer name", K::Word}},
       {{"item", K::TextOrWord}, {"timeout", K::Duration}},
       {}},
      {"peer serve",
       {{"peer name", K::Word}, {"service", K::TextOrWord}},
       {{"topic", K::TextOrWord}},
       {"topic"}},
      {"peer value", {{"peer name", K::Word}, {"item", K::TextOrWord}, {"text", K::Text}}, {}, {}},
      {"peer refuse", {{"peer name", K::Word}, {"transaction", K::Word}}, {}, {}},
      {"peer connect",
       {{"peer name", K::Word}, {"service", K::TextOrWord}, {"topic", K::TextOrWord}},
       {{"retry", K::Duration}},
       {}},
      {"peer request", {{"peer name", K::Word}, {"item", K::TextOrWord}}, {}, {}},
      {"peer poke", {{"peer name", K::Word}, {"item", K::TextOrWord}, {"text", K::Text}}, {}, {}},
      {"peer execute", {{"peer name", K::Word}, {"command", K::Text}}, {}, {}},
      {"peer advise", {{"peer name", K::Word}, {"item", K::TextOrWord}}, {{"nodata", K::Flag}}, {}},
      {"peer unadvise", {{"peer name", K::Word}, {"item", K::TextOrWord}}, {}, {}},
      {"peer list",
       {{"peer name", K::Word}},
       {},
       {},
       {{"service", K::TextOrWord}, {"topic", K::TextOrWord}}},
      {"peer block", {{"peer name", K::Word}}, {}, {}},
      {"peer resume", {{"peer name", K::Word}}, {}, {}},
      {"peer disconnect", {{"peer name", K::Word}}, {}, {}},
      {"peer unregister", {{"peer name", K::Word}}, {}, {}},
      {"peer end", {{"peer name", K::Word}}, {}, {}},
      {"expect returnCode", {{"return code", K::Number}}, {}, {}},
      {"expect handle", {{"handle", K::NumberOrWord}}, {}, {}},
      {"expect count", {{"count", K::Number}}, {}, {}},
      {"expect buffer", {{"buffer number", K::Number}, {"text", K::Text}}, {}, {}},
      {"expect value", {{"entry number", K::Number}, {"itemValue", K::Number}}, {}, {}},
      {"expect text", {{"text", K::Text}}, {}, {}},
      {"expect event",
       {{"event number", K::Number}},
       {{"form", K::Word},
        {"item", K::Number},
        {"user", K::Number},
        {"name", K::TextOrWord},
        {"value", K::Text},
        {"target", K::Number}},
       {}},
      {"expect no event", {}, {}, {}},
      {"expect trace", {{"trace text", K::Text}}, {}, {}},
      {"expect no trace", {}, {}, {}},
      {"expect host",
       {{"request number", K::Number}},
       {{"target", K::Number}, {"status", K::Number}},
       {}},
      {"expect no host", {{"request number", K::Number}}, {{"target", K::Number}}, {}},
      {"expect peer",
       {{"peer name", K::Word}},
       {{"value", K::Text}, {"item", K::TextOrWord}, {"ok", K::Flag}, {"failed", K::Flag}},
       {}},
      {"expect registered", {{"object", K::Number}}, {}, {}},
      {"expect not registered", {{"object", K::Number}}, {}, {}},
  };
  return rules;
}

const char* kindWords(Kind kind) {
  switch (kind) {
    case Kind::Word:
      return "a name";
    case Kind::Number:
      return "a number";
    case Kind::Text:
      return "a quoted text";
    case Kind::NumberOrWord:
      return "a number or a name";
    case Kind::TextOrWord:
      return "a name or a quoted text";
    case Kind::Duration:
      return "a duration such as 5s or 250ms";
    case Kind::Flag:
      return "nothing";
  }
  return "a value";
}

struct Token {
  Value value;
  bool quoted = false;
};

class LineReader {
 public:
  LineReader(const std::string& fileName, int line) : fileName_(fileName), line_(line) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(fileName_, line_, message);
  }

  // Splits one line into words, numbers and quoted texts; "#" starts a comment.
  // `used` gets the length of the line before its comment.
  std::vector<Token> tokenize(std::string_view text, size_t* used = nullptr) const {
    std::vector<Token> tokens;
    size_t i = 0;
    if (used != nullptr) {
      *used = text.size();
    }
    while (i < text.size()) {
      char c = text[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        if (used != nullptr) {
          *used = i;
        }
        break;
      } else if (c == '"') {
        tokens.push_back(quoted(text, i));
      } else {
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
               text[i] != '"' && text[i] != '#') {
          ++i;
        }
        tokens.push_back(bare(std::string(text.substr(start, i - start))));
      }
    }
    return tokens;
  }

 private:
  Token quoted(std::string_view text, size_t& i) const {
    Token token;
    token.quoted = true;
    token.value.type = Value::Type::Text;
    ++i;
    while (true) {
      if (i >= text.size()) {
        fail("expected a closing \" before the end of the line");
      }
      char c = text[i++];
      if (c == '"') {
        break;
      }
      if (c != '\\') {
        token.value.text += c;
        continue;
      }
      if (i >= text.size()) {
        fail("expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH)");
      }
      char e = text[i++];
      switch (e) {
        case '"':
        case '\\':
          token.value.text += e;
          break;
        case 't':
          token.value.text += '\t';
          break;
        case 'r':
          token.value.text += '\r';
          break;
        case 'n':
          token.value.text += '\n';
          break;
        case '0':
          token.value.text += '\0';
          break;
        case 'x': {
          if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
              !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            fail("expected two hex digits after \\x");
          }
          token.value.text +=
              static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
          i += 2;
          break;
        }
        default:
          fail(std::string(
                   "expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH), found \\") +
               e);
      }
    }
    return token;
  }

  static Token bare(const std::string& word) {
    Token token;
    token.value.text = word;
    bool decimal = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
                   word.size() <= 10;
    bool hex = word.size() > 2 && word.size() <= 10 && word[0] == '0' &&
               (word[1] == 'x' || word[1] == 'X') &&
               word.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    if (decimal || hex) {
      uint64_t n = std::stoull(word, nullptr, hex ? 16 : 10);
      if (n <= 0xFFFFFFFFull) {
        token.value.type = Value::Type::Number;
        token.value.number = n;
      }
    }
    return token;
  }

  const std::string& fileName_;
  int line_;
};

bool fits(const Token& token, Kind kind) {
  const Value& v = token.value;
  switch (kind) {
    case Kind::Word:
      return v.type == Value::Type::Word;
    case Kind::Number:
      return v.type == Value::Type::Number;
    case Kind::Text:
      return v.type == Value::Type::Text;
    case Kind::NumberOrWord:
      return v.type != Value::Type::Text;
    case Kind::TextOrWord:
      return true;
    case Kind::Duration:
      return v.type == Value::Type::Word && parseDuration(v.text).has_value();
    case Kind::Flag:
      return true;
  }
  return false;
}

// A token as an error message shows it: in quotes, whether it was written
// quoted or not.
std::string shown(const Token& token) {
  return "\"" + token.value.text + "\"";
}

const VerbRule* findRule(const std::string& verb) {
  for (const auto& rule : grammar()) {
    if (verb == rule.verb) {
      return &rule;
    }
  }
  return nullptr;
}

std::string verbsStarting(const std::string& first) {
  std::string list;
  for (const auto& rule : grammar()) {
    std::string verb = rule.verb;
    if (verb.rfind(first + " ", 0) == 0) {
      std::string rest = verb.substr(first.size() + 1);
      list += list.empty() ? rest : ", " + rest;
    }
  }
  return list;
}

// Reads the verb, positionals and options of one line.
Command parseLine(const LineReader& reader, int line, const std::vector<Token>& tokens) {
  Command command;
  command.line = line;
  size_t next = 0;
  const std::string& first = tokens[0].value.text;
  if (tokens[0].quoted) {
    reader.fail("expected a command word, found " + shown(tokens[0]));
  }
  std::vector<Token> positionals;
  if (first == "host" || first == "wait" || first == "expect") {
    if (tokens.size() < 2) {
      reader.fail("expected one of: " + verbsStarting(first) + " after " + first);
    }
    command.verb = first + " " + tokens[1].value.text;
    next = 2;
    if (first == "expect" && (tokens[1].value.text == "no" || tokens[1].value.text == "not") &&
        tokens.size() >= 3) {
      command.verb += " " + tokens[2].value.text;
      next = 3;
    }
    if (command.verb == "expect rc") {
      command.verb = "expect returnCode";
    }
  } else if (first == "peer") {
    if (tokens.size() < 3) {
      reader.fail("expected a peer name and one of: " + verbsStarting("peer") + " after peer");
    }
    command.verb = "peer " + tokens[2].value.text;
    positionals.push_back(tokens[1]);
    next = 3;
  } else {
    command.verb = first;
    next = 1;
  }
  const VerbRule* rule = findRule(command.verb);
  if (rule == nullptr) {
    if (first == "host" || first == "wait" || first == "expect" || first == "peer") {
      reader.fail("expected one of: " + verbsStarting(first) + " after " + first + ", found \"" +
                  command.verb.substr(first.size() + 1) + "\"");
    }
    reader.fail(
        "expected a command (form, set, note, call, item, host, peer, pump, wait, "
        "expect), found \"" +
        first + "\"");
  }
  while (positionals.size() < rule->positionals.size()) {
    const Slot& slot = rule->positionals[positionals.size()];
    if (next >= tokens.size()) {
      reader.fail("expected " + std::string(kindWords(slot.kind)) + " (" + slot.name +
                  ") after \"" + command.verb + "\"");
    }
    if (!fits(tokens[next], slot.kind)) {
      reader.fail("expected " + std::string(kindWords(slot.kind)) + " (" + slot.name + "), found " +
                  shown(tokens[next]));
    }
    positionals.push_back(tokens[next++]);
  }
  for (const Slot& slot : rule->optionalPositionals) {
    if (next >= tokens.size()) {
      break;
    }
    if (!fits(tokens[next], slot.kind)) {
      reader.fail("expected " + std::string(kindWords(slot.kind)) + " (" + slot.name + "), found " +
                  shown(tokens[next]));
    }
    positionals.push_back(tokens[next++]);
  }
  for (const auto& token : positionals) {
    command.args.push_back(token.value);
  }
  while (next < tokens.size()) {
    const Token& key = tokens[next++];
    const Slot* option = nullptr;
    for (const auto& slot : rule->options) {
      if (!key.quoted && key.value.text == slot.name) {
        option = &slot;
      }
    }
    if (option == nullptr) {
      std::string allowed;
      for (const auto& slot : rule->options) {
        allowed += allowed.empty() ? slot.name : std::string(", ") + slot.name;
      }
      reader.fail("expected " +
                  (allowed.empty() ? std::string("the end of the line") : "one of: " + allowed) +
                  " after \"" + command.verb + "\", found " + shown(key));
    }
    if (command.has(option->name)) {
      reader.fail(std::string("\"") + option->name + "\" given twice");
    }
    if (option->kind == Kind::Flag) {
      command.options[option->name] = Value{Value::Type::Word, option->name, 1};
      continue;
    }
    if (next >= tokens.size()) {
      reader.fail("expected " + std::string(kindWords(option->kind)) + " after \"" + option->name +
                  "\"");
    }
    if (!fits(tokens[next], option->kind)) {
      reader.fail("expected " + std::string(kindWords(option->kind)) + " after \"" + option->name +
                  "\", found " + shown(tokens[next]));
    }
    command.options[option->name] = tokens[next++].value;
  }
  for (const char* name : rule->required) {
    if (!command.has(name)) {
      reader.fail("expected \"" + std::string(name) + "\" in \"" + command.verb + "\"");
    }
  }
  return command;
}

// The checks that need the whole script: names defined before use, values in
// range, expectations that have something to look at.
class ScriptChecker {
 public:
  explicit ScriptChecker(const std::string& fileName) : fileName_(fileName) {}

  void check(Command& command) {
    LineReader reader(fileName_, command.line);
    const std::string& verb = command.verb;
    if (verb == "form") {
      checkForm(reader, command);
    } else if (verb == "set") {
      if (command.args[0].text != "GXDDESW") {
        reader.fail("expected GXDDESW after set (the only setting), found \"" +
                    command.args[0].text + "\"");
      }
      if (callsSeen_) {
        warnings_.push_back(fileName_ + ":" + std::to_string(command.line) +
                            ": set GXDDESW after the first call has no effect (the bridge reads "
                            "it once, at its first call)");
      }
    } else if (verb == "call") {
      checkCall(reader, command);
    } else if (verb == "host term") {
      needForm(reader, command.args[0].text);
    } else if (verb == "host reads") {
      if (command.args[0].text != "on" && command.args[0].text != "off") {
        reader.fail("expected on or off after host reads, found \"" + command.args[0].text + "\"");
      }
    } else if (verb == "host update") {
      if (command.number("code") > 255) {
        reader.fail("expected a change code from 0 to 255");
      }
      if (command.has("length") && command.number("length") > 0xFFFF) {
        reader.fail("expected a length from 0 to 65535");
      }
    } else if (verb == "wait event" || verb == "expect event") {
      if (command.has("form")) {
        needForm(reader, command.text("form"));
      }
    } else if (verb.rfind("peer ", 0) == 0) {
      checkPeer(reader, command);
    } else if (verb == "wait peer" || verb == "expect peer") {
      needPeer(reader, command.args[0].text);
      if (verb == "expect peer" && !command.has("value") && !command.has("ok") &&
          !command.has("failed")) {
        reader.fail("expected value, ok or failed in \"expect peer\"");
      }
    } else if (verb == "expect returnCode" || verb == "expect count" || verb == "expect handle" ||
               verb == "expect text") {
      needCall(reader, verb);
      if (verb == "expect handle" && command.args[0].type == Value::Type::Word &&
          handles_.count(command.args[0].text) == 0) {
        reader.fail("expected a number or a handle named by \"as\", found \"" +
                    command.args[0].text + "\"");
      }
      if (verb == "expect text" && !lastCallHasText_) {
        reader.fail("expected a call with text before \"expect text\"");
      }
    } else if (verb == "expect buffer" || verb == "expect value") {
      needCall(reader, verb);
      uint64_t k = command.args[0].number;
      if (k < 1 || k > lastCallItems_) {
        reader.fail("expected an entry number from 1 to " + std::to_string(lastCallItems_) +
                    " (the item lines of the last call), found " + std::to_string(k));
      }
      if (verb == "expect buffer" && !lastCallBuffers_[k - 1]) {
        reader.fail("expected a buffer on item line " + std::to_string(k) + " of the last call");
      }
    }
  }

  std::vector<std::string> takeWarnings() { return std::move(warnings_); }

  void attachItem(const LineReader& reader, Command* call, Command& item) {
    if (call == nullptr) {
      reader.fail("expected a call before an item line");
    }
    ItemLine line;
    line.line = item.line;
    line.name = item.args[0].text;
    line.zeroPadded = item.has("zeros");
    int lengths = item.has("value") + item.has("target") + item.has("length");
    if (lengths > 1) {
      reader.fail("expected only one of value, target, length on an item line");
    }
    for (const char* key : {"value", "target", "length"}) {
      if (item.has(key)) {
        line.value = item.number(key);
      }
    }
    if (item.has("buffer")) {
      line.buffer = item.text("buffer");
    }
    if (item.has("size")) {
      line.size = item.number("size");
    }
    if (line.name.size() > 256) {
      reader.fail("expected an item name of at most 256 bytes");
    }
    if (line.size && *line.size > 1 << 20) {
      reader.fail("expected a buffer size of at most 1048576");
    }
    // The bridge may read or write itemValue bytes of the buffer, so formhost
    // makes the buffer at least that long.
    if (line.hasBuffer() && line.value && *line.value > 1 << 20) {
      reader.fail("expected a length of at most 1048576 on an item line with a buffer");
    }
    if (line.buffer && line.size && line.buffer->size() > *line.size) {
      reader.fail("expected a buffer text no longer than its size");
    }
    if (call->items.size() == 6 && line.hasBuffer()) {
      reader.fail("expected at most six item lines with buffers (a request has six buffers)");
    }
    call->items.push_back(line);
    lastCallItems_ = call->items.size();
    if (lastCallBuffers_.size() < lastCallItems_) {
      lastCallBuffers_.resize(lastCallItems_);
    }
    lastCallBuffers_[lastCallItems_ - 1] = line.hasBuffer();
  }

 private:
  void checkForm(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    if (!forms_.insert(name).second) {
      reader.fail("form \"" + name + "\" is defined twice");
    }
    if (command.has("hostHandle") && !hostHandles_.insert(command.number("hostHandle")).second) {
      reader.fail("expected a hostHandle that no other form has");
    }
    if (command.has("ownerId") && command.text("ownerId").size() > 9) {
      reader.fail("expected an ownerId of at most 9 bytes");
    }
  }

  void checkCall(const LineReader& reader, Command& command) {
    needForm(reader, command.args[0].text);
    const std::string& code = command.args[1].text;
    if (code.empty() || code.size() > 4) {
      reader.fail("expected a function code of 1 to 4 characters, found \"" + code + "\"");
    }
    if (command.has("mode") && command.number("mode") > 0xFFFF) {
      reader.fail("expected a mode from 0 to 65535");
    }
    if (command.has("user") && command.number("user") > 0xFFFF) {
      reader.fail("expected a user value from 0 to 65535");
    }
    if (command.has("service") && command.text("service").size() > 32) {
      reader.fail("expected a service name of at most 32 bytes");
    }
    if (command.has("topic") && command.text("topic").size() > 256) {
      reader.fail("expected a topic name of at most 256 bytes");
    }
    if (command.has("handle") && command.option("handle").type == Value::Type::Word &&
        handles_.count(command.text("handle")) == 0) {
      reader.fail("expected a number or a handle named by \"as\" in an earlier call, found \"" +
                  command.text("handle") + "\"");
    }
    if (command.has("as")) {
      handles_.insert(command.text("as"));
    }
    callsSeen_ = true;
    lastCallItems_ = 0;
    lastCallBuffers_.clear();
    lastCallHasText_ = command.has("text");
  }

  void checkPeer(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    if (command.verb == "peer serve" || command.verb == "peer connect" ||
        command.verb == "peer list") {
      peers_.insert(name);
      if (peers_.size() > kMaxPeers) {
        reader.fail("expected at most " + std::to_string(kMaxPeers) + " peers in a script");
      }
    } else {
      needPeer(reader, name);
    }
    if (command.verb == "peer refuse") {
      static const std::set<std::string> kinds = {"poke", "execute", "advise", "request",
                                                  "connect"};
      if (kinds.count(command.args[1].text) == 0) {
        reader.fail("expected poke, execute, advise, request or connect after refuse, found \"" +
                    command.args[1].text + "\"");
      }
    }
  }

  void needForm(const LineReader& reader, const std::string& name) const {
    if (forms_.count(name) == 0) {
      reader.fail("expected a form defined by an earlier \"form\" line, found \"" + name + "\"");
    }
  }
  void needPeer(const LineReader& reader, const std::string& name) const {
    if (peers_.count(name) == 0) {
      reader.fail(
          "expected a peer started by an earlier \"peer ... serve\" or \"peer ... connect\", found "
          "\"" +
          name + "\"");
    }
  }
  void needCall(const LineReader& reader, const std::string& verb) const {
    if (!callsSeen_) {
      reader.fail("expected a call before \"" + verb + "\"");
    }
  }

  const std::string& fileName_;
  std::set<std::string> forms_;
  std::set<uint32_t> hostHandles_;
  std::set<std::string> handles_;
  std::set<std::string> peers_;
  bool callsSeen_ = false;
  size_t lastCallItems_ = 0;
  std::vector<bool> lastCallBuffers_;
  bool lastCallHasText_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace

Script parseScript(std::string_view text, const std::string& fileName) {
  Script script;
  script.fileName = fileName;
  ScriptChecker checker(fileName);
  int lineNumber = 0;
  Command* lastCall = nullptr;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    ++lineNumber;
    LineReader reader(fileName, lineNumber);
    // A byte-order mark at the start of the file is not part of the script.
    if (lineNumber == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
      start = 3;
    }
    size_t used = 0;
    const std::string_view lineText = text.substr(start, end - start);
    std::vector<Token> tokens = reader.tokenize(lineText, &used);
    start = end + 1;
    if (tokens.empty()) {
      continue;
    }
    Command command = parseLine(reader, lineNumber, tokens);
    std::string source(lineText.substr(0, used));
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back()))) {
      source.pop_back();
    }
    size_t first = source.find_first_not_of(" \t");
    command.source = first == std::string::npos ? "" : source.substr(first);
    if (command.verb == "item") {
      checker.attachItem(reader, lastCall, command);
      continue;
    }
    checker.check(command);
    script.commands.push_back(std::move(command));
    // Item lines belong to the call right above them, with nothing in between.
    lastCall = script.commands.back().verb == "call" ? &script.commands.back() : nullptr;
  }
  script.warnings = checker.takeWarnings();
  if (script.commands.empty()) {
    script.warnings.push_back(fileName + ": the script is empty (no command to run)");
  }
  return script;
}

}  // namespace formhost

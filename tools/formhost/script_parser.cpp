#include "script_parser.h"

#include <cctype>
#include <set>
#include <vector>

#include "transcript.h"

namespace formhost {
namespace {

constexpr size_t kMaxPeers = 8;  // each peer has a DDEML callback of its own

enum class Kind { kWord, kNumber, kText, kNumberOrWord, kTextOrWord, kDuration, kFlag };

struct Slot {
  // For a positional this is just the wording shown in messages; for an option it is the exact
  // keyword the script must write and the key the value is stored under.
  const char* name;
  Kind kind;
};

// One command form: its verb, its positional words and its keyword options.
struct VerbRule {
  const char* verb;
  std::vector<Slot> positionals;
  std::vector<Slot> options;
  // Names of options that must be present. ReadOptions looks them up by name, so each one has to
  // appear in the row's options too.
  std::vector<const char*> required;
  // The default lets a row leave this list out; among the rows, "peer list" is the one that fills
  // it.
  std::vector<Slot> optionalPositionals = {};  // after the others, in order, each may be left out
};

const std::vector<VerbRule>& Grammar() {
  using K = Kind;
  static const std::vector<VerbRule> kRules = {
      {"form", {{"form name", K::kWord}}, {{"hostHandle", K::kNumber}, {"ownerId", K::kText}}, {}},
      {"set", {{"GXDDESW", K::kWord}, {"value", K::kTextOrWord}}, {}, {}},
      {"note", {{"text", K::kText}}, {}, {}},
      {"pump", {}, {}, {}},
      {"call",
       {{"form name", K::kWord}, {"function code", K::kTextOrWord}},
       {{"service", K::kTextOrWord},
        {"topic", K::kTextOrWord},
        {"mode", K::kNumber},
        {"user", K::kNumber},
        {"handle", K::kNumberOrWord},
        {"count", K::kNumber},
        {"as", K::kWord},
        {"text", K::kText},
        {"find", K::kText},
        {"replace", K::kText}},
       {}},
      {"item",
       {{"item name", K::kTextOrWord}},
       {{"value", K::kNumber},
        {"target", K::kNumber},
        {"length", K::kNumber},
        {"buffer", K::kText},
        {"size", K::kNumber},
        {"zeros", K::kFlag}},
       {}},
      {"host os", {{"type code", K::kNumber}}, {}, {}},
      {"host answer",
       {{"request number", K::kNumber}},
       {{"status", K::kNumber}, {"target", K::kNumber}, {"object", K::kNumber}},
       {"status"}},
      {"host refuse", {{"request number", K::kNumber}}, {{"target", K::kNumber}}, {}},
      {"host text", {{"object", K::kNumber}, {"text", K::kText}}, {}, {}},
      {"host update",
       {{"object", K::kNumber}},
       {{"code", K::kNumber}, {"length", K::kNumber}, {"text", K::kText}},
       {"code"}},
      {"host term", {{"form name", K::kWord}}, {{"last", K::kNumber}}, {}},
      {"host reads", {{"on or off", K::kWord}}, {}, {}},
      {"wait event",
       {{"event number", K::kNumber}},
       {{"form", K::kWord}, {"item", K::kNumber}, {"timeout", K::kDuration}},
       {}},
      {"wait peer",
       {{"peer name", K::kWord}},
       {{"item", K::kTextOrWord}, {"timeout", K::kDuration}},
       {}},
      {"peer serve",
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}},
       {{"topic", K::kTextOrWord}},
       {"topic"}},
      {"peer value",
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer refuse", {{"peer name", K::kWord}, {"transaction", K::kWord}}, {}, {}},
      {"peer connect",
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {{"retry", K::kDuration}},
       {}},
      {"peer request",
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer poke",
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer execute", {{"peer name", K::kWord}, {"command", K::kText}}, {}, {}},
      {"peer advise",
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"nodata", K::kFlag}, {"format", K::kTextOrWord}},
       {}},
      {"peer unadvise",
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer list",
       {{"peer name", K::kWord}},
       {},
       {},
       {{"service", K::kTextOrWord}, {"topic", K::kTextOrWord}}},
      {"peer block", {{"peer name", K::kWord}}, {}, {}},
      {"peer resume", {{"peer name", K::kWord}}, {}, {}},
      {"peer disconnect", {{"peer name", K::kWord}}, {}, {}},
      {"peer unregister", {{"peer name", K::kWord}}, {}, {}},
      {"peer end", {{"peer name", K::kWord}}, {}, {}},
      {"expect returnCode", {{"return code", K::kNumber}}, {}, {}},
      {"expect handle", {{"handle", K::kNumberOrWord}}, {}, {}},
      {"expect count", {{"count", K::kNumber}}, {}, {}},
      {"expect buffer", {{"buffer number", K::kNumber}, {"text", K::kText}}, {}, {}},
      {"expect value", {{"entry number", K::kNumber}, {"itemValue", K::kNumber}}, {}, {}},
      {"expect text", {{"text", K::kText}}, {}, {}},
      {"expect event",
       {{"event number", K::kNumber}},
       {{"form", K::kWord},
        {"item", K::kNumber},
        {"user", K::kNumber},
        {"name", K::kTextOrWord},
        {"value", K::kText},
        {"target", K::kNumber}},
       {}},
      {"expect no event", {}, {}, {}},
      {"expect trace", {{"trace text", K::kText}}, {}, {}},
      {"expect no trace", {}, {}, {}},
      {"expect host",
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}, {"status", K::kNumber}},
       {}},
      {"expect no host", {{"request number", K::kNumber}}, {{"target", K::kNumber}}, {}},
      {"expect peer",
       {{"peer name", K::kWord}},
       {{"value", K::kText},
        {"item", K::kTextOrWord},
        {"number", K::kNumber},
        {"ok", K::kFlag},
        {"failed", K::kFlag},
        {"ended", K::kFlag}},
       {}},
      {"record",
       {{"service", K::kTextOrWord}, {"target", K::kTextOrWord}},
       {{"into", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {"into"}},
      {"record stop", {}, {}, {}},
      {"expect registered", {{"object", K::kNumber}}, {}, {}},
      {"expect not registered", {{"object", K::kNumber}}, {}, {}},
  };
  return kRules;
}

const char* KindWords(Kind kind) {
  switch (kind) {
    case Kind::kWord:
      return "a name";
    case Kind::kNumber:
      return "a number";
    case Kind::kText:
      return "a quoted text";
    case Kind::kNumberOrWord:
      return "a number or a name";
    case Kind::kTextOrWord:
      return "a name or a quoted text";
    case Kind::kDuration:
      return "a duration such as 5s or 250ms";
    case Kind::kFlag:
      return "nothing";
  }
  return "a value";
}

struct Token {
  // Text, type and number together. The text is filled for numbers as well, so the spelling in the
  // script is not lost.
  Value value;
  // Tells a word in quotes from the same word without them: command words and option keywords
  // count just when they are bare.
  bool quoted = false;
};

// Splits one line and reports errors with its file name and line number. It keeps a reference to
// the file name, so that string must outlive the reader.
class LineReader {
 public:
  LineReader(const std::string& fileName, int line) : fileName_(fileName), line_(line) {}

  // The noreturn mark matters to callers: RuleOf and OptionNamed end with this call and have no
  // return statement after it.
  [[noreturn]] void Fail(const std::string& message) const {
    throw ScriptError(fileName_, line_, message);
  }

  // Splits one line into words, numbers and quoted texts; "#" starts a comment.
  // `used` gets the length of the line before its comment.
  std::vector<Token> Tokenize(std::string_view text, size_t* used = nullptr) const {
    std::vector<Token> tokens;
    size_t i = 0;
    // Set to the whole length first, because a line without a comment never reaches the branch
    // that shortens it.
    if (used != nullptr) {
      *used = text.size();
    }
    while (i < text.size()) {
      char c = text[i];
      // A carriage return counts as a blank, so scripts with CRLF line ends give the same tokens
      // as those with LF.
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        if (used != nullptr) {
          *used = i;
        }
        break;
      } else if (c == '"') {
        // Quoted moves i past the closing quote itself. A "#" between the quotes is consumed there
        // and so does not start a comment.
        tokens.push_back(Quoted(text, i));
      } else {
        size_t start = i;
        // A quote ends a bare word without any blank, so ab"c d" gives two tokens, ab and the text
        // c d. The first character is known to be none of the stop characters, so the word is not
        // empty and the loop moves on.
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
               text[i] != '"' && text[i] != '#') {
          ++i;
        }
        tokens.push_back(Bare(std::string(text.substr(start, i - start))));
      }
    }
    return tokens;
  }

 private:
  // Expects i at the opening quote and leaves it just after the closing one. The result has the
  // text type whatever it holds, so "12" in quotes is not a number.
  Token Quoted(std::string_view text, size_t& i) const {
    Token token;
    token.quoted = true;
    token.value.type = Value::Type::kText;
    ++i;
    while (true) {
      if (i >= text.size()) {
        Fail("expected a closing \" before the end of the line");
      }
      char c = text[i++];
      if (c == '"') {
        break;
      }
      if (c != '\\') {
        token.value.text += c;
        continue;
      }
      // A backslash as the last character of the line has nothing to escape; without this test the
      // next read would run past the view.
      if (i >= text.size()) {
        Fail("expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH)");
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
        // Adds a single zero byte, which std::string can hold. Digits after it are ordinary text:
        // \012 gives a zero byte followed by the characters 1 and 2, not an octal value.
        case '0':
          token.value.text += '\0';
          break;
        case 'x': {
          // The length is tested first, so both digit reads stay inside the line. The casts are
          // needed because isxdigit is undefined for negative char values.
          if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
              !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            Fail("expected two hex digits after \\x");
          }
          // Exactly two digits are taken: \x414 gives the byte 0x41, the letter A, and then the
          // character 4.
          token.value.text +=
              static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
          i += 2;
          break;
        }
        default:
          Fail(
              std::string("expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH), found ") +
              "\\" + EscapeLine(std::string(1, e)));
      }
    }
    return token;
  }

  // Decides whether an unquoted word is a number. Signs and units make it a plain word, so -5 and
  // 5s both stay words, and 5s can then be read as a duration.
  static Token Bare(const std::string& word) {
    Token token;
    token.value.text = word;
    // At most ten digits, so the largest candidate is 9999999999. That fits 64 bits, and stoull
    // cannot throw for being out of range.
    bool decimal = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
                   word.size() <= 10;
    // The length limits allow one to eight digits after 0x, so 0x alone is a word and 0xFFFFFFFF
    // is the largest hex number.
    bool hex = word.size() > 2 && word.size() <= 10 && word[0] == '0' &&
               (word[1] == 'x' || word[1] == 'X') &&
               word.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    if (decimal || hex) {
      uint64_t n = std::stoull(word, nullptr, hex ? 16 : 10);
      // Numbers are 32 bits wide: 4294967295 becomes a number, while 4294967296 keeps its type as
      // a word and is refused where a number is expected.
      if (n <= 0xFFFFFFFFull) {
        token.value.type = Value::Type::kNumber;
        token.value.number = n;
      }
    }
    return token;
  }

  const std::string& fileName_;
  int line_;
};

bool Fits(const Token& token, Kind kind) {
  const Value& v = token.value;
  switch (kind) {
    case Kind::kWord:
      return v.type == Value::Type::kWord;
    case Kind::kNumber:
      return v.type == Value::Type::kNumber;
    case Kind::kText:
      return v.type == Value::Type::kText;
    case Kind::kNumberOrWord:
      return v.type != Value::Type::kText;
    case Kind::kTextOrWord:
      return true;
    case Kind::kDuration:
      return v.type == Value::Type::kWord && ParseDuration(v.text).has_value();
    case Kind::kFlag:
      return true;
  }
  return false;
}

// A token as an error message shows it: in quotes, whether it was written
// quoted or not.
std::string Shown(const Token& token) {
  return ShowText(token.value.text);
}

// Compares the whole verb and returns null when no row has it; RuleOf turns the null into an error
// message.
const VerbRule* FindRule(const std::string& verb) {
  for (const auto& rule : Grammar()) {
    if (verb == rule.verb) {
      return &rule;
    }
  }
  return nullptr;
}

std::string VerbsStarting(const std::string& first) {
  std::string list;
  for (const auto& rule : Grammar()) {
    std::string verb = rule.verb;
    // True just for a match at the very start, and the added blank keeps "record" or "form" style
    // single words out. For "host" the list is: os, answer, refuse, text, update, term, reads.
    if (verb.rfind(first + " ", 0) == 0) {
      std::string rest = verb.substr(first.size() + 1);
      list += list.empty() ? rest : ", " + rest;
    }
  }
  return list;
}

// Reads the verb, positionals and options of one line.
Command ParseLine(const LineReader& reader, int line, const std::vector<Token>& tokens) {
  Command command;
  command.line = line;
  size_t next = 0;
  const std::string& first = tokens[0].value.text;
  if (tokens[0].quoted) {
    reader.Fail("expected a command word, found " + Shown(tokens[0]));
  }
  std::vector<Token> positionals;
  if (first == "host" || first == "wait" || first == "expect") {
    if (tokens.size() < 2) {
      reader.Fail("expected one of: " + VerbsStarting(first) + " after " + first);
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
  } else if (first == "record" && tokens.size() >= 2 && !tokens[1].quoted &&
             tokens[1].value.text == "stop") {
    command.verb = "record stop";
    next = 2;
  } else if (first == "peer") {
    if (tokens.size() < 3) {
      reader.Fail("expected a peer name and one of: " + VerbsStarting("peer") + " after peer");
    }
    command.verb = "peer " + tokens[2].value.text;
    positionals.push_back(tokens[1]);
    next = 3;
  } else {
    command.verb = first;
    next = 1;
  }
  const VerbRule* rule = FindRule(command.verb);
  if (rule == nullptr) {
    if (first == "host" || first == "wait" || first == "expect" || first == "peer") {
      reader.Fail("expected one of: " + VerbsStarting(first) + " after " + first + ", found " +
                  ShowText(command.verb.substr(first.size() + 1)));
    }
    reader.Fail(
        "expected a command (form, set, note, call, item, host, peer, pump, wait, "
        "expect, record), found " +
        ShowText(first));
  }
  while (positionals.size() < rule->positionals.size()) {
    const Slot& slot = rule->positionals[positionals.size()];
    if (next >= tokens.size()) {
      reader.Fail("expected " + std::string(KindWords(slot.kind)) + " (" + slot.name +
                  ") after \"" + command.verb + "\"");
    }
    if (!Fits(tokens[next], slot.kind)) {
      reader.Fail("expected " + std::string(KindWords(slot.kind)) + " (" + slot.name + "), found " +
                  Shown(tokens[next]));
    }
    positionals.push_back(tokens[next++]);
  }
  for (const Slot& slot : rule->optionalPositionals) {
    if (next >= tokens.size()) {
      break;
    }
    if (!Fits(tokens[next], slot.kind)) {
      reader.Fail("expected " + std::string(KindWords(slot.kind)) + " (" + slot.name + "), found " +
                  Shown(tokens[next]));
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
      reader.Fail("expected " +
                  (allowed.empty() ? std::string("the end of the line") : "one of: " + allowed) +
                  " after \"" + command.verb + "\", found " + Shown(key));
    }
    if (command.Has(option->name)) {
      reader.Fail(std::string("\"") + option->name + "\" given twice");
    }
    if (option->kind == Kind::kFlag) {
      command.options[option->name] = Value{Value::Type::kWord, option->name, 1};
      continue;
    }
    if (next >= tokens.size()) {
      reader.Fail("expected " + std::string(KindWords(option->kind)) + " after \"" + option->name +
                  "\"");
    }
    if (!Fits(tokens[next], option->kind)) {
      reader.Fail("expected " + std::string(KindWords(option->kind)) + " after \"" + option->name +
                  "\", found " + Shown(tokens[next]));
    }
    command.options[option->name] = tokens[next++].value;
  }
  for (const char* name : rule->required) {
    if (!command.Has(name)) {
      reader.Fail("expected \"" + std::string(name) + "\" in \"" + command.verb + "\"");
    }
  }
  return command;
}

// The checks that need the whole script: names defined before use, values in
// range, expectations that have something to look at.
class ScriptChecker {
 public:
  explicit ScriptChecker(const std::string& fileName) : fileName_(fileName) {}

  void Check(Command& command) {
    LineReader reader(fileName_, command.line);
    const std::string& verb = command.verb;
    if (verb == "form") {
      CheckForm(reader, command);
    } else if (verb == "set") {
      if (command.args[0].text != "GXDDESW") {
        reader.Fail("expected GXDDESW after set (the only setting), found " +
                    ShowText(command.args[0].text));
      }
      if (callsSeen_) {
        warnings_.push_back(fileName_ + ":" + std::to_string(command.line) +
                            ": set GXDDESW after the first call has no effect (the bridge reads "
                            "it once, at its first call)");
      }
    } else if (verb == "call") {
      CheckCall(reader, command);
    } else if (verb == "host term") {
      NeedForm(reader, command.args[0].text);
    } else if (verb == "host reads") {
      if (command.args[0].text != "on" && command.args[0].text != "off") {
        reader.Fail("expected on or off after host reads, found " + ShowText(command.args[0].text));
      }
    } else if (verb == "host update") {
      if (command.Number("code") > 255) {
        reader.Fail("expected a change code from 0 to 255");
      }
      if (command.Has("length") && command.Number("length") > 0xFFFF) {
        reader.Fail("expected a length from 0 to 65535");
      }
    } else if (verb == "wait event" || verb == "expect event") {
      if (command.Has("form")) {
        NeedForm(reader, command.Text("form"));
      }
    } else if (verb.rfind("peer ", 0) == 0) {
      CheckPeer(reader, command);
    } else if (verb == "wait peer" || verb == "expect peer") {
      NeedPeer(reader, command.args[0].text);
      if (verb == "expect peer" && !command.Has("value") && !command.Has("ok") &&
          !command.Has("failed") && !command.Has("ended")) {
        reader.Fail("expected value, ok, failed or ended in \"expect peer\"");
      }
      if (verb == "expect peer" && command.Has("number") &&
          (!command.Has("value") || command.Option("number").number == 0)) {
        reader.Fail("expected \"number N\" (from 1) with a value in \"expect peer\"");
      }
    } else if (verb == "expect returnCode" || verb == "expect count" || verb == "expect handle" ||
               verb == "expect text") {
      NeedCall(reader, verb);
      if (verb == "expect handle" && command.args[0].type == Value::Type::kWord &&
          handles_.count(command.args[0].text) == 0) {
        reader.Fail("expected a number or a handle named by \"as\", found " +
                    ShowText(command.args[0].text));
      }
      if (verb == "expect text" && !lastCallHasText_) {
        reader.Fail("expected a call with text before \"expect text\"");
      }
    } else if (verb == "expect buffer" || verb == "expect value") {
      NeedCall(reader, verb);
      uint64_t k = command.args[0].number;
      if (k < 1 || k > lastCallItems_) {
        reader.Fail("expected an entry number from 1 to " + std::to_string(lastCallItems_) +
                    " (the item lines of the last call), found " + std::to_string(k));
      }
      if (verb == "expect buffer" && !lastCallBuffers_[k - 1]) {
        reader.Fail("expected a buffer on item line " + std::to_string(k) + " of the last call");
      }
    }
  }

  // Moves the list out, so it is called once, after the last command has been checked.
  std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

  // Turns an item line into an entry of the call above it. Item lines come here instead of going
  // through Check, and a null call means that some other command, or nothing, stands before the
  // line.
  void AttachItem(const LineReader& reader, Command* call, Command& item) {
    if (call == nullptr) {
      reader.Fail("expected a call before an item line");
    }
    ItemLine line;
    line.line = item.line;
    line.name = item.args[0].text;
    line.zeroPadded = item.Has("zeros");
    // Adds three yes-or-no answers. The three words are different ways to fill the same field, so
    // "value 3 length 4" counts 2 and is refused rather than one silently replacing the other.
    int lengths = item.Has("value") + item.Has("target") + item.Has("length");
    if (lengths > 1) {
      reader.Fail("expected only one of value, target, length on an item line");
    }
    for (const char* key : {"value", "target", "length"}) {
      if (item.Has(key)) {
        line.value = item.Number(key);
      }
    }
    if (item.Has("buffer")) {
      line.buffer = item.Text("buffer");
    }
    if (item.Has("size")) {
      line.size = item.Number("size");
    }
    if (line.name.size() > 256) {
      reader.Fail("expected an item name of at most 256 bytes");
    }
    // Exactly 1048576 is still accepted. Limiting the size here keeps a typing error in a script
    // from asking for a huge buffer.
    if (line.size && *line.size > 1 << 20) {
      reader.Fail("expected a buffer size of at most 1048576");
    }
    // The bridge may read or write itemValue bytes of the buffer, so formhost
    // makes the buffer at least that long.
    if (line.HasBuffer() && line.value && *line.value > 1 << 20) {
      reader.Fail("expected a length of at most 1048576 on an item line with a buffer");
    }
    // No byte is reserved for a terminator: a text of 5 bytes with size 5 passes, and one of 6
    // bytes fails.
    if (line.buffer && line.size && line.buffer->size() > *line.size) {
      reader.Fail("expected a buffer text no longer than its size");
    }
    if (call->items.size() == 6 && line.HasBuffer()) {
      reader.Fail("expected at most six item lines with buffers (a request has six buffers)");
    }
    call->items.push_back(line);
    // Kept in step with the call's items, because the expectations that follow see the checker's
    // state and not the call itself.
    lastCallItems_ = call->items.size();
    if (lastCallBuffers_.size() < lastCallItems_) {
      lastCallBuffers_.resize(lastCallItems_);
    }
    lastCallBuffers_[lastCallItems_ - 1] = line.HasBuffer();
  }

 private:
  void CheckForm(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    // insert reports whether the name was new, so one call both tests for a duplicate and records
    // the form for later lines.
    if (!forms_.insert(name).second) {
      reader.Fail("form " + ShowText(name) + " is defined twice");
    }
    // Forms without a hostHandle are not recorded here, so any number of them may leave it out.
    if (command.Has("hostHandle") && !hostHandles_.insert(command.Number("hostHandle")).second) {
      reader.Fail("expected a hostHandle that no other form has");
    }
    // Counts bytes after the escapes are resolved: \x41 is one byte, not four.
    if (command.Has("ownerId") && command.Text("ownerId").size() > 9) {
      reader.Fail("expected an ownerId of at most 9 bytes");
    }
  }

  // Tests everything first and changes the state at the end, where it makes this call the one that
  // later item and expect lines refer to.
  void CheckCall(const LineReader& reader, Command& command) {
    NeedForm(reader, command.args[0].text);
    const std::string& code = command.args[1].text;
    if (code.empty() || code.size() > 4) {
      reader.Fail("expected a function code of 1 to 4 characters, found " + ShowText(code));
    }
    if (command.Has("mode") && command.Number("mode") > 0xFFFF) {
      reader.Fail("expected a mode from 0 to 65535");
    }
    if (command.Has("user") && command.Number("user") > 0xFFFF) {
      reader.Fail("expected a user value from 0 to 65535");
    }
    if (command.Has("service") && command.Text("service").size() > 32) {
      reader.Fail("expected a service name of at most 32 bytes");
    }
    if (command.Has("topic") && command.Text("topic").size() > 256) {
      reader.Fail("expected a topic name of at most 256 bytes");
    }
    // Tested before this call's own "as" is recorded, so a call cannot use as its handle a name
    // that it introduces itself.
    if (command.Has("handle") && command.Option("handle").type == Value::Type::kWord &&
        handles_.count(command.Text("handle")) == 0) {
      reader.Fail("expected a number or a handle named by \"as\" in an earlier call, found " +
                  ShowText(command.Text("handle")));
    }
    // A name may be given again by a later call; the set just keeps it once.
    if (command.Has("as")) {
      handles_.insert(command.Text("as"));
    }
    callsSeen_ = true;
    // Both are emptied together, so item lines start counting from 1 again and no buffer of an
    // earlier call can satisfy an expectation on this one.
    lastCallItems_ = 0;
    lastCallBuffers_.clear();
    lastCallHasText_ = command.Has("text");
  }

  void CheckPeer(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    if (command.verb == "peer serve" || command.verb == "peer connect" ||
        command.verb == "peer list") {
      peers_.insert(name);
      if (peers_.size() > kMaxPeers) {
        reader.Fail("expected at most " + std::to_string(kMaxPeers) + " peers in a script");
      }
    } else {
      NeedPeer(reader, name);
    }
    if (command.verb == "peer refuse") {
      static const std::set<std::string> kInds = {"poke", "execute", "advise", "request",
                                                  "connect"};
      if (kInds.count(command.args[1].text) == 0) {
        reader.Fail("expected poke, execute, advise, request or connect after refuse, found " +
                    ShowText(command.args[1].text));
      }
    }
  }

  // Passes when an earlier line has added the name. Forms are recorded as they are met, so one
  // defined further down is not found.
  void NeedForm(const LineReader& reader, const std::string& name) const {
    if (forms_.count(name) == 0) {
      reader.Fail("expected a form defined by an earlier \"form\" line, found " + ShowText(name));
    }
  }
  void NeedPeer(const LineReader& reader, const std::string& name) const {
    if (peers_.count(name) == 0) {
      reader.Fail(
          "expected a peer started by an earlier \"peer ... serve\" or \"peer ... connect\", "
          "found " +
          ShowText(name));
    }
  }
  void NeedCall(const LineReader& reader, const std::string& verb) const {
    if (!callsSeen_) {
      reader.Fail("expected a call before \"" + verb + "\"");
    }
  }

  const std::string& fileName_;
  std::set<std::string> forms_;
  std::set<uint32_t> hostHandles_;
  std::set<std::string> handles_;
  std::set<std::string> peers_;
  // Set by the first call and not cleared again, unlike the three fields below, which describe the
  // most recent call.
  bool callsSeen_ = false;
  size_t lastCallItems_ = 0;
  // One entry for each item line of the last call, true where that line has a buffer.
  std::vector<bool> lastCallBuffers_;
  bool lastCallHasText_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace

Script ParseScript(std::string_view text, const std::string& fileName) {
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
    std::vector<Token> tokens = reader.Tokenize(lineText, &used);
    start = end + 1;
    if (tokens.empty()) {
      continue;
    }
    Command command = ParseLine(reader, lineNumber, tokens);
    std::string source(lineText.substr(0, used));
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back()))) {
      source.pop_back();
    }
    size_t first = source.find_first_not_of(" \t");
    command.source = first == std::string::npos ? "" : source.substr(first);
    if (command.verb == "item") {
      checker.AttachItem(reader, lastCall, command);
      continue;
    }
    checker.Check(command);
    script.commands.push_back(std::move(command));
    // Item lines belong to the call right above them, with nothing in between.
    lastCall = script.commands.back().verb == "call" ? &script.commands.back() : nullptr;
  }
  script.warnings = checker.TakeWarnings();
  if (script.commands.empty()) {
    script.warnings.push_back(fileName + ": the script is empty (no command to run)");
  }
  return script;
}

}  // namespace formhost

#include "tools/formhost/script/script_parser.h"

#include <cctype>
#include <set>
#include <vector>

#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/refusal.h"
#include "tools/formhost/shared/transcript.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

enum class Kind {
  kWord,
  kNumber,
  kText,
  kNumberOrWord,
  kTextOrWord,
  kDuration,
  kFlag,
  kReturnCode,  // a number, or the name of a return code of the bridge's list
};

struct Slot {
  const char* name;
  Kind kind;
};

// One command form: its verb, its positional words and its keyword options.
struct VerbRule {
  const char* verb;
  Verb id;
  std::vector<Slot> positionals;
  std::vector<Slot> options;
  std::vector<const char*> required;
  std::vector<Slot> optionalPositionals = {};  // after the others, in order, each may be left out
};

// The lines that set up forms, call the bridge and record.
void AddSetupRules(std::vector<VerbRule>& rules) {
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"form",
       V::kForm,
       {{"form name", K::kWord}},
       {{"hostHandle", K::kNumber}, {"ownerId", K::kText}},
       {}},
      {"set", V::kSet, {{"GXDDESW", K::kWord}, {"value", K::kTextOrWord}}, {}, {}},
      {"note", V::kNote, {{"text", K::kText}}, {}, {}},
      {"pump", V::kPump, {}, {}, {}},
      {"call",
       V::kCall,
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
       V::kItem,
       {{"item name", K::kTextOrWord}},
       {{"value", K::kNumber},
        {"target", K::kNumber},
        {"length", K::kNumber},
        {"buffer", K::kText},
        {"size", K::kNumber},
        {"zeros", K::kFlag}},
       {}},
      {"record",
       V::kRecord,
       {{"service", K::kTextOrWord}, {"target", K::kTextOrWord}},
       {{"into", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {"into"}},
      {"record stop", V::kRecordStop, {}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// What the host does and answers.
void AddHostRules(std::vector<VerbRule>& rules) {
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"host os", V::kHostOs, {{"type code", K::kNumber}}, {}, {}},
      {"host answer",
       V::kHostAnswer,
       {{"request number", K::kNumber}},
       {{"status", K::kNumber}, {"target", K::kNumber}, {"object", K::kNumber}},
       {"status"}},
      {"host refuse",
       V::kHostRefuse,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}},
       {}},
      {"host text", V::kHostText, {{"object", K::kNumber}, {"text", K::kText}}, {}, {}},
      {"host update",
       V::kHostUpdate,
       {{"object", K::kNumber}},
       {{"code", K::kNumber}, {"length", K::kNumber}, {"text", K::kText}},
       {"code"}},
      {"host term", V::kHostTerm, {{"form name", K::kWord}}, {{"last", K::kNumber}}, {}},
      {"host reads", V::kHostReads, {{"on or off", K::kWord}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The waits for events and for data that reaches a peer.
void AddWaitRules(std::vector<VerbRule>& rules) {
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"wait event",
       V::kWaitEvent,
       {{"event number", K::kNumber}},
       {{"form", K::kWord}, {"item", K::kNumber}, {"timeout", K::kDuration}},
       {}},
      {"wait peer",
       V::kWaitPeer,
       {{"peer name", K::kWord}},
       {{"item", K::kTextOrWord}, {"timeout", K::kDuration}},
       {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The DDE peers.
void AddPeerRules(std::vector<VerbRule>& rules) {
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"peer serve",
       V::kPeerServe,
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}},
       {{"topic", K::kTextOrWord}},
       {"topic"}},
      {"peer value",
       V::kPeerValue,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer refuse", V::kPeerRefuse, {{"peer name", K::kWord}, {"transaction", K::kWord}}, {}, {}},
      {"peer connect",
       V::kPeerConnect,
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {{"retry", K::kDuration}},
       {}},
      {"peer request",
       V::kPeerRequest,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer poke",
       V::kPeerPoke,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer execute", V::kPeerExecute, {{"peer name", K::kWord}, {"command", K::kText}}, {}, {}},
      {"peer advise",
       V::kPeerAdvise,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"nodata", K::kFlag}, {"format", K::kTextOrWord}},
       {}},
      {"peer unadvise",
       V::kPeerUnadvise,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer list",
       V::kPeerList,
       {{"peer name", K::kWord}},
       {},
       {},
       {{"service", K::kTextOrWord}, {"topic", K::kTextOrWord}}},
      {"peer block", V::kPeerBlock, {{"peer name", K::kWord}}, {}, {}},
      {"peer resume", V::kPeerResume, {{"peer name", K::kWord}}, {}, {}},
      {"peer disconnect", V::kPeerDisconnect, {{"peer name", K::kWord}}, {}, {}},
      {"peer unregister", V::kPeerUnregister, {{"peer name", K::kWord}}, {}, {}},
      {"peer end", V::kPeerEnd, {{"peer name", K::kWord}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The expectations.
void AddExpectRules(std::vector<VerbRule>& rules) {
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"expect returnCode", V::kExpectReturnCode, {{"return code", K::kReturnCode}}, {}, {}},
      {"expect handle", V::kExpectHandle, {{"handle", K::kNumberOrWord}}, {}, {}},
      {"expect count", V::kExpectCount, {{"count", K::kNumber}}, {}, {}},
      {"expect buffer",
       V::kExpectBuffer,
       {{"buffer number", K::kNumber}, {"text", K::kText}},
       {},
       {}},
      {"expect value",
       V::kExpectValue,
       {{"entry number", K::kNumber}, {"itemValue", K::kNumber}},
       {},
       {}},
      {"expect text", V::kExpectText, {{"text", K::kText}}, {}, {}},
      {"expect event",
       V::kExpectEvent,
       {{"event number", K::kNumber}},
       {{"form", K::kWord},
        {"item", K::kNumber},
        {"user", K::kNumber},
        {"name", K::kTextOrWord},
        {"value", K::kText},
        {"target", K::kNumber}},
       {}},
      {"expect no event", V::kExpectNoEvent, {}, {}, {}},
      {"expect trace", V::kExpectTrace, {{"trace text", K::kText}}, {}, {}},
      {"expect no trace", V::kExpectNoTrace, {}, {}, {}},
      {"expect host",
       V::kExpectHost,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}, {"status", K::kNumber}},
       {}},
      {"expect no host",
       V::kExpectNoHost,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}},
       {}},
      {"expect peer",
       V::kExpectPeer,
       {{"peer name", K::kWord}},
       {{"value", K::kText},
        {"item", K::kTextOrWord},
        {"number", K::kNumber},
        {"ok", K::kFlag},
        {"failed", K::kFlag},
        {"ended", K::kFlag},
        {"pairs", K::kText}},
       {}},
      {"expect registered", V::kExpectRegistered, {{"object", K::kNumber}}, {}, {}},
      {"expect not registered", V::kExpectNotRegistered, {{"object", K::kNumber}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// Every line a script may hold, in the order the usage lists them.
const std::vector<VerbRule>& Grammar() {
  static const std::vector<VerbRule> kRules = [] {
    std::vector<VerbRule> rules;
    AddSetupRules(rules);
    AddHostRules(rules);
    AddWaitRules(rules);
    AddPeerRules(rules);
    AddExpectRules(rules);
    return rules;
  }();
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
    case Kind::kReturnCode:
      return "a return code's name or number";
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

  [[noreturn]] void Fail(const std::string& message) const {
    throw ScriptError(fileName_, line_, message);
  }

  // Splits one line into words, numbers and quoted texts; "#" starts a comment.
  // `used` gets the length of the line before its comment.
  std::vector<Token> Tokenize(std::string_view text, size_t* used = nullptr) const {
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
        tokens.push_back(Quoted(text, i));
      } else {
        size_t start = i;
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
        case '0':
          token.value.text += '\0';
          break;
        case 'x': {
          if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
              !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            Fail("expected two hex digits after \\x");
          }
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

  static Token Bare(const std::string& word) {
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
    case Kind::kReturnCode:
      return v.type == Value::Type::kNumber ||
             (v.type == Value::Type::kWord && ReturnCodeNamed(v.text).has_value());
  }
  return false;
}

// A token as the command keeps it: a return code's name as its number, the
// name kept as written.
Token Resolved(const Token& token, Kind kind) {
  if (kind != Kind::kReturnCode || token.value.type != Value::Type::kWord) {
    return token;
  }
  Token number = token;
  number.value.type = Value::Type::kNumber;
  number.value.number = ReturnCodeNamed(token.value.text).value_or(0);
  return number;
}

// A token as an error message shows it: in quotes, whether it was written
// quoted or not.
std::string Shown(const Token& token) {
  return ShowText(token.value.text);
}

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
    if (verb.rfind(first + " ", 0) == 0) {
      std::string rest = verb.substr(first.size() + 1);
      list += list.empty() ? rest : ", " + rest;
    }
  }
  return list;
}

bool HasSubVerbs(const std::string& first) {
  return first == "host" || first == "wait" || first == "expect" || first == "peer";
}

// Where a line's verb ends: the verb's words, and the peer's name that
// "peer NAME VERB" writes between them.
struct VerbWords {
  std::string verb;
  size_t next = 1;                 // the first token after the verb
  std::vector<Token> positionals;  // a peer's name
};

// The words that name the command are written bare: a quoted text there is a
// mistake, however it reads.
void RefuseQuotedVerb(const LineReader& reader, const std::vector<Token>& tokens, size_t upTo) {
  for (size_t k = 0; k < upTo && k < tokens.size(); ++k) {
    if (tokens[k].quoted && (k != 1 || tokens[0].value.text != "peer")) {
      reader.Fail("expected a command word, found the quoted text " + Shown(tokens[k]));
    }
  }
}

VerbWords ReadVerb(const LineReader& reader, const std::vector<Token>& tokens) {
  const std::string& first = tokens[0].value.text;
  if (tokens[0].quoted) {
    reader.Fail("expected a command word, found " + Shown(tokens[0]));
  }
  VerbWords words;
  if (first == "host" || first == "wait" || first == "expect") {
    if (tokens.size() < 2) {
      reader.Fail("expected one of: " + VerbsStarting(first) + " after " + first);
    }
    words.verb = first + " " + tokens[1].value.text;
    words.next = 2;
    if (first == "expect" && (tokens[1].value.text == "no" || tokens[1].value.text == "not") &&
        tokens.size() >= 3) {
      words.verb += " " + tokens[2].value.text;
      words.next = 3;
    }
    if (words.verb == "expect rc") {
      words.verb = "expect returnCode";
    }
  } else if (first == "record" && tokens.size() >= 2 && !tokens[1].quoted &&
             tokens[1].value.text == "stop") {
    words.verb = "record stop";
    words.next = 2;
  } else if (first == "peer") {
    if (tokens.size() < 3) {
      reader.Fail("expected a peer name and one of: " + VerbsStarting("peer") + " after peer");
    }
    words.verb = "peer " + tokens[2].value.text;
    words.positionals.push_back(tokens[1]);
    words.next = 3;
  } else {
    words.verb = first;
  }
  RefuseQuotedVerb(reader, tokens, words.next);
  return words;
}

const VerbRule& RuleOf(const LineReader& reader, const std::string& first,
                       const std::string& verb) {
  const VerbRule* rule = FindRule(verb);
  if (rule != nullptr) {
    return *rule;
  }
  if (HasSubVerbs(first)) {
    reader.Fail("expected one of: " + VerbsStarting(first) + " after " + first + ", found " +
                ShowText(verb.substr(first.size() + 1)));
  }
  reader.Fail(
      "expected a command (form, set, note, call, item, host, peer, pump, wait, "
      "expect, record), found " +
      ShowText(first));
}

// The tokens of a line and how far it has been read.
struct LineTokens {
  const LineReader& reader;
  const std::vector<Token>& tokens;
  size_t next = 0;

  bool AtEnd() const { return next >= tokens.size(); }
  const Token& Take(const Slot& slot) {
    if (!Fits(tokens[next], slot.kind)) {
      reader.Fail("expected " + std::string(KindWords(slot.kind)) + " (" + slot.name + "), found " +
                  Shown(tokens[next]));
    }
    return tokens[next++];
  }
};

void ReadPositionals(LineTokens& line, const VerbRule& rule, std::vector<Token>& positionals) {
  while (positionals.size() < rule.positionals.size()) {
    const Slot& slot = rule.positionals[positionals.size()];
    if (line.AtEnd()) {
      line.reader.Fail("expected " + std::string(KindWords(slot.kind)) + " (" + slot.name +
                       ") after \"" + rule.verb + "\"");
    }
    positionals.push_back(Resolved(line.Take(slot), slot.kind));
  }
  for (const Slot& slot : rule.optionalPositionals) {
    if (line.AtEnd()) {
      break;
    }
    positionals.push_back(line.Take(slot));
  }
}

const Slot& OptionNamed(const LineReader& reader, const VerbRule& rule, const Token& key) {
  for (const auto& slot : rule.options) {
    if (!key.quoted && key.value.text == slot.name) {
      return slot;
    }
  }
  std::string allowed;
  for (const auto& slot : rule.options) {
    allowed += allowed.empty() ? slot.name : std::string(", ") + slot.name;
  }
  reader.Fail("expected " +
              (allowed.empty() ? std::string("the end of the line") : "one of: " + allowed) +
              " after \"" + rule.verb + "\", found " + Shown(key));
}

void ReadOptions(LineTokens& line, const VerbRule& rule, Command& command) {
  const LineReader& reader = line.reader;
  while (!line.AtEnd()) {
    const Slot& option = OptionNamed(reader, rule, line.tokens[line.next++]);
    if (command.Has(option.name)) {
      reader.Fail(std::string("\"") + option.name + "\" given twice");
    }
    if (option.kind == Kind::kFlag) {
      command.options[option.name] = Value{Value::Type::kWord, option.name, 1};
      continue;
    }
    if (line.AtEnd()) {
      reader.Fail("expected " + std::string(KindWords(option.kind)) + " after \"" + option.name +
                  "\"");
    }
    const Token& value = line.tokens[line.next];
    if (option.kind == Kind::kDuration && !Fits(value, option.kind) &&
        value.value.type == Value::Type::kWord && LooksLikeDuration(value.value.text)) {
      reader.Fail("expected a duration of at most 24 hours after \"" + std::string(option.name) +
                  "\", found " + Shown(value));
    }
    if (!Fits(value, option.kind)) {
      reader.Fail("expected " + std::string(KindWords(option.kind)) + " after \"" + option.name +
                  "\", found " + Shown(value));
    }
    command.options[option.name] = line.tokens[line.next++].value;
  }
  for (const char* name : rule.required) {
    if (!command.Has(name)) {
      reader.Fail("expected \"" + std::string(name) + "\" in \"" + command.verb + "\"");
    }
  }
}

// Reads the verb, positionals and options of one line.
Command ParseLine(const LineReader& reader, int line, const std::vector<Token>& tokens) {
  VerbWords words = ReadVerb(reader, tokens);
  const VerbRule& rule = RuleOf(reader, tokens[0].value.text, words.verb);
  Command command;
  command.line = line;
  command.verb = rule.verb;
  command.verbId = rule.id;
  LineTokens rest{reader, tokens, words.next};
  ReadPositionals(rest, rule, words.positionals);
  for (const auto& token : words.positionals) {
    command.args.push_back(token.value);
  }
  ReadOptions(rest, rule, command);
  return command;
}

// The checks that need the whole script: names defined before use, values in
// range, expectations that have something to look at.
class ScriptChecker {
 public:
  explicit ScriptChecker(const std::string& fileName) : fileName_(fileName) {}

  void Check(Command& command) {
    LineReader reader(fileName_, command.line);
    switch (command.verbId) {
      case Verb::kForm:
        return CheckForm(reader, command);
      case Verb::kSet:
        return CheckSet(reader, command);
      case Verb::kCall:
        return CheckCall(reader, command);
      case Verb::kHostTerm:
        return NeedForm(reader, command.args[0].text);
      case Verb::kHostReads:
        return CheckHostReads(reader, command);
      case Verb::kHostUpdate:
        return CheckHostUpdate(reader, command);
      case Verb::kWaitEvent:
      case Verb::kExpectEvent:
        return command.Has("form") ? NeedForm(reader, command.Text("form")) : void();
      case Verb::kWaitPeer:
        return NeedPeer(reader, command.args[0].text);
      case Verb::kExpectPeer:
        return CheckExpectPeer(reader, command);
      case Verb::kExpectReturnCode:
      case Verb::kExpectCount:
      case Verb::kExpectHandle:
      case Verb::kExpectText:
        return CheckCallField(reader, command);
      case Verb::kExpectBuffer:
      case Verb::kExpectValue:
        return CheckEntryField(reader, command);
      default:
        return IsPeerVerb(command.verbId) ? CheckPeer(reader, command) : void();
    }
  }

  std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

  void AttachItem(const LineReader& reader, Command* call, Command& item) {
    if (call == nullptr) {
      reader.Fail("expected a call before an item line");
    }
    ItemLine line;
    line.line = item.line;
    line.name = item.args[0].text;
    line.zeroPadded = item.Has("zeros");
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
    if (line.size && *line.size > 1 << 20) {
      reader.Fail("expected a buffer size of at most 1048576");
    }
    // The bridge may read or write itemValue bytes of the buffer, so formhost
    // makes the buffer at least that long.
    if (line.HasBuffer() && line.value && *line.value > 1 << 20) {
      reader.Fail("expected a length of at most 1048576 on an item line with a buffer");
    }
    if (line.buffer && line.size && line.buffer->size() > *line.size) {
      reader.Fail("expected a buffer text no longer than its size");
    }
    if (call->items.size() == 6 && line.HasBuffer()) {
      reader.Fail("expected at most six item lines with buffers (a request has six buffers)");
    }
    call->items.push_back(line);
    lastCallItems_ = call->items.size();
    if (lastCallBuffers_.size() < lastCallItems_) {
      lastCallBuffers_.resize(lastCallItems_);
    }
    lastCallBuffers_[lastCallItems_ - 1] = line.HasBuffer();
  }

 private:
  void CheckSet(const LineReader& reader, const Command& command) {
    if (command.args[0].text != "GXDDESW") {
      reader.Fail("expected GXDDESW after set (the only setting), found " +
                  ShowText(command.args[0].text));
    }
    if (callsSeen_) {
      warnings_.push_back(fileName_ + ":" + std::to_string(command.line) +
                          ": set GXDDESW after the first call has no effect (the bridge reads "
                          "it once, at its first call)");
    }
  }

  static void CheckHostReads(const LineReader& reader, const Command& command) {
    if (command.args[0].text != "on" && command.args[0].text != "off") {
      reader.Fail("expected on or off after host reads, found " + ShowText(command.args[0].text));
    }
  }

  static void CheckHostUpdate(const LineReader& reader, const Command& command) {
    if (command.Number("code") > 255) {
      reader.Fail("expected a change code from 0 to 255");
    }
    if (command.Has("length") && command.Number("length") > 0xFFFF) {
      reader.Fail("expected a length from 0 to 65535");
    }
  }

  void CheckExpectPeer(const LineReader& reader, const Command& command) const {
    NeedPeer(reader, command.args[0].text);
    if (!command.Has("value") && !command.Has("ok") && !command.Has("failed") &&
        !command.Has("ended") && !command.Has("pairs")) {
      reader.Fail("expected value, ok, failed, ended or pairs in \"expect peer\"");
    }
    if (command.Has("number") && (!command.Has("value") || command.Option("number").number == 0)) {
      reader.Fail("expected \"number N\" (from 1) with a value in \"expect peer\"");
    }
  }

  // returnCode, count, handle and text: what the last call returned.
  void CheckCallField(const LineReader& reader, const Command& command) const {
    NeedCall(reader, command.verb);
    if (command.verbId == Verb::kExpectHandle && command.args[0].type == Value::Type::kWord &&
        handles_.count(command.args[0].text) == 0) {
      reader.Fail("expected a number or a handle named by \"as\", found " +
                  ShowText(command.args[0].text));
    }
    if (command.verbId == Verb::kExpectText && !lastCallHasText_) {
      reader.Fail("expected a call with text before \"expect text\"");
    }
  }

  // buffer and value: an entry of the last call's item lines.
  void CheckEntryField(const LineReader& reader, const Command& command) const {
    NeedCall(reader, command.verb);
    uint64_t k = command.args[0].number;
    if (k < 1 || k > lastCallItems_) {
      reader.Fail("expected an entry number from 1 to " + std::to_string(lastCallItems_) +
                  " (the item lines of the last call), found " + std::to_string(k));
    }
    if (command.verbId == Verb::kExpectBuffer && !lastCallBuffers_[k - 1]) {
      reader.Fail("expected a buffer on item line " + std::to_string(k) + " of the last call");
    }
  }

  void CheckForm(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    if (!forms_.insert(name).second) {
      reader.Fail("form " + ShowText(name) + " is defined twice");
    }
    if (command.Has("hostHandle") && !hostHandles_.insert(command.Number("hostHandle")).second) {
      reader.Fail("expected a hostHandle that no other form has");
    }
    if (command.Has("ownerId") && command.Text("ownerId").size() > 9) {
      reader.Fail("expected an ownerId of at most 9 bytes");
    }
  }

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
    if (command.Has("handle") && command.Option("handle").type == Value::Type::kWord &&
        handles_.count(command.Text("handle")) == 0) {
      reader.Fail("expected a number or a handle named by \"as\" in an earlier call, found " +
                  ShowText(command.Text("handle")));
    }
    if (command.Has("as")) {
      handles_.insert(command.Text("as"));
    }
    callsSeen_ = true;
    lastCallItems_ = 0;
    lastCallBuffers_.clear();
    lastCallHasText_ = command.Has("text");
  }

  void CheckPeer(const LineReader& reader, const Command& command) {
    const std::string& name = command.args[0].text;
    const Verb verb = command.verbId;
    if (verb == Verb::kPeerServe || verb == Verb::kPeerConnect || verb == Verb::kPeerList) {
      peers_.insert(name);
      if (peers_.size() > kMaxPeers) {
        reader.Fail("expected at most " + std::to_string(kMaxPeers) + " peers in a script");
      }
    } else {
      NeedPeer(reader, name);
    }
    if (verb == Verb::kPeerRefuse && !RefusalNamed(command.args[1].text)) {
      reader.Fail("expected " + RefusalWords() + " after refuse, found " +
                  ShowText(command.args[1].text));
    }
  }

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
  bool callsSeen_ = false;
  size_t lastCallItems_ = 0;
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
    if (command.verbId == Verb::kItem) {
      checker.AttachItem(reader, lastCall, command);
      continue;
    }
    checker.Check(command);
    script.commands.push_back(std::move(command));
    // Item lines belong to the call right above them, with nothing in between.
    lastCall = script.commands.back().verbId == Verb::kCall ? &script.commands.back() : nullptr;
  }
  script.warnings = checker.TakeWarnings();
  if (script.commands.empty()) {
    script.warnings.push_back(fileName + ": the script is empty (no command to run)");
  }
  return script;
}

}  // namespace ruzid::formhost

#include "tools/formhost/script/script_parser.h"

#include <cctype>
#include <vector>

#include "tools/formhost/script/line_reader.h"
#include "tools/formhost/script/script_checker.h"
#include "tools/formhost/script/script_grammar.h"
#include "tools/formhost/shared/transcript.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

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

const VerbRule& RuleNamed(const LineReader& reader, const std::string& first,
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
  const VerbRule& rule = RuleNamed(reader, tokens[0].value.text, words.verb);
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

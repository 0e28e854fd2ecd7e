// The statements of the script language: for each, its verb, its positional
// words, its keyword options and its check. A new statement is one row of
// Grammar() (script_grammar.cpp) and, when it needs one, one check
// (script_checker.h); --check and the runner read scripts through them.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_GRAMMAR_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_GRAMMAR_H_

#include <vector>

#include "tools/formhost/script/line_reader.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/script/script_checker.h"

namespace ruzid::formhost {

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
  // The statement's check against the lines before it, or none.
  void (ScriptChecker::*check)(const LineReader&, Command&);
  std::vector<Slot> positionals;
  std::vector<Slot> options;
  std::vector<const char*> required;
  std::vector<Slot> optionalPositionals = {};  // after the others, in order, each may be left out
};

// Every line a script may hold, in the order the usage lists them.
const std::vector<VerbRule>& Grammar();
// The row of a verb id.
const VerbRule& RuleOf(Verb id);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_GRAMMAR_H_

#include "tools/formhost/script/script_checker.h"

#include "tools/formhost/script/script_grammar.h"

namespace ruzid::formhost {

void ScriptChecker::Check(Command& command) {
  const VerbRule& rule = RuleOf(command.verbId);
  if (rule.check != nullptr) {
    LineReader reader(fileName_, command.line);
    (this->*rule.check)(reader, command);
  }
}

}  // namespace ruzid::formhost

// What the host does in a script: "host os", "host answer", "host refuse",
// "host text", "host reads", and the host's own calls of the bridge's
// entries ("host update", "host term").
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_HOST_ANSWERS_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_HOST_ANSWERS_H_

#include "tools/formhost/script/form_calls.h"
#include "tools/formhost/script/host_runtime.h"
#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"

namespace ruzid::formhost {

class HostAnswers {
 public:
  HostAnswers(RunState& run, HostRuntime& host, FormCalls& forms)
      : run_(run), host_(host), forms_(forms) {}

  bool Os(const Command& command);
  // "host answer N status S" and "host refuse N" (status 1).
  bool Answer(const Command& command);
  bool Text(const Command& command);
  bool Reads(const Command& command);
  bool Update(const Command& command);
  bool Term(const Command& command);

 private:
  RunState& run_;
  HostRuntime& host_;
  FormCalls& forms_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_HOST_ANSWERS_H_

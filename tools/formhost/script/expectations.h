// The expectations of a script: each compares what the last call returned,
// or what the host, the forms and the peers have seen, with what the script
// says, and names the line and both values when they differ. Report shows
// the outcome ("expect ... met" or FAILED, and the failure).
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_EXPECTATIONS_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_EXPECTATIONS_H_

#include <cstddef>
#include <string>

#include "tools/formhost/script/form_calls.h"
#include "tools/formhost/script/host_runtime.h"
#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/peers.h"

namespace ruzid::formhost {

class Expectations {
 public:
  // Empty when the expectation holds, else what differs.
  using Check = std::string (Expectations::*)(const Command&);

  Expectations(RunState& run, const HostRuntime& host, Peers& peers, const FormCalls& forms)
      : run_(run), host_(host), peers_(peers), forms_(forms) {}

  // Runs the check and shows its outcome; whether it held.
  bool Report(const Command& command, Check check);
  // Whether an event has the type and fields of an "expect event" or
  // "wait event" line.
  bool EventMatches(const FormEvent& event, const Command& command) const;

  // On the last call.
  std::string ReturnCode(const Command& command);
  std::string Handle(const Command& command);
  std::string Count(const Command& command);
  std::string EntryValue(const Command& command);
  std::string Buffer(const Command& command);
  std::string Text(const Command& command);
  // On what the forms, the host and the peers saw.
  std::string Event(const Command& command);
  std::string NoEvent(const Command& command);
  std::string Trace(const Command& command);
  std::string NoTrace(const Command& command);
  std::string Host(const Command& command);
  std::string NoHost(const Command& command);
  std::string Registered(const Command& command);
  std::string PeerSaw(const Command& command);

 private:
  std::string DescribeEvent(const FormEvent& event) const;
  // The host request of "expect host" (from the last one matched) or
  // "expect no host" (in the step before): its index, or requests.size().
  size_t FindHostRequest(const Command& command, size_t from) const;
  std::string PeerValue(const Command& command, const Peer& peer);
  std::string PeerPairs(const Command& command, const Peer& peer);

  RunState& run_;
  const HostRuntime& host_;
  Peers& peers_;
  const FormCalls& forms_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_EXPECTATIONS_H_

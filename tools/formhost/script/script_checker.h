// The checks of a script that need more than one line: names defined before
// use, values in range, expectations that have something to look at. Each
// statement has its check here (or none), named by its row of the grammar.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_CHECKER_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/formhost/script/line_reader.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/refusal.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

class ScriptChecker {
 public:
  explicit ScriptChecker(const std::string& fileName) : fileName_(fileName) {}

  // Runs the check of the line's statement (its row of the grammar).
  void Check(Command& command);

  std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

  void AttachItem(const LineReader& reader, Command* call, Command& item);

  // The checks of the statements, named by their rows of the grammar.
  void CheckForm(const LineReader& reader, Command& command);
  void CheckSet(const LineReader& reader, Command& command);
  void CheckCall(const LineReader& reader, Command& command);
  void CheckHostTerm(const LineReader& reader, Command& command);
  void CheckHostReads(const LineReader& reader, Command& command);
  void CheckHostUpdate(const LineReader& reader, Command& command);
  // wait event and expect event: the form they name.
  void CheckEventForm(const LineReader& reader, Command& command);
  void CheckWaitPeer(const LineReader& reader, Command& command);
  void CheckExpectPeer(const LineReader& reader, Command& command);
  // returnCode, count, handle and text: what the last call returned.
  void CheckCallField(const LineReader& reader, Command& command);
  // buffer and value: an entry of the last call's item lines.
  void CheckEntryField(const LineReader& reader, Command& command);
  // Every peer line: a peer started before it, or started by it.
  void CheckPeer(const LineReader& reader, Command& command);

 private:
  void NeedForm(const LineReader& reader, const std::string& name) const;
  void NeedPeer(const LineReader& reader, const std::string& name) const;
  void NeedCall(const LineReader& reader, const std::string& verb) const;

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

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_CHECKER_H_

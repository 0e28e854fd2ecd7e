// Runs a parsed script: each action as the host and the forms would do it,
// each expectation against what happened. Stops at the first expectation that
// fails.
#ifndef FORMHOST_INTERPRETER_H_
#define FORMHOST_INTERPRETER_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "peers.h"
#include "script.h"
#include "transcript.h"

namespace formhost {

class Interpreter {
 public:
  explicit Interpreter(Transcript& transcript);

  // 0 when every expectation held, 1 when one failed.
  int run(const Script& script);

 private:
  // A conversation a form opened, kept to name the items of its events.
  struct KnownConversation {
    int form = -1;
    uint32_t handle = 0;
    uint16_t userValue = 0;
    bool server = false;
    std::vector<std::string> itemNames;  // 256 bytes each, as registered
  };
  // The last call's blocks, kept for the expectations that follow it.
  struct CallState {
    BridgeRequest request{};
    std::vector<ItemEntry> table;
    std::array<std::vector<uint8_t>, 6> buffers;
    std::array<size_t, 6> shownSizes{};
    std::vector<uint8_t> text;  // "filt": the text passed in place of the item table
    bool hasText = false;
  };
  struct PendingRead {
    size_t event;
    uint32_t handle;
    std::string itemName;
    char code[5];
  };

  bool runCommand(const Command& command);
  bool expectation(const Command& command);
  void call(const Command& command);
  void hostAction(const Command& command);
  bool peerAction(const Command& command);
  bool waitFor(const Command& command);
  void remember(int form, const std::string& code);
  void nameEvent(FormEvent& event);
  void readPending();
  bool fail(const Command& command, const std::string& message);
  void action(const Command& command, const std::string& title, std::vector<Field> fields = {});
  bool eventMatches(const FormEvent& event, const Command& command) const;
  std::string describeEvent(const FormEvent& event) const;

  Transcript& transcript_;
  HostRuntime host_;
  Peers peers_;
  std::string fileName_;
  CallState last_;
  std::map<std::string, uint32_t> namedHandles_;
  std::vector<KnownConversation> known_;
  std::vector<PendingRead> pending_;
  std::map<std::string, size_t> peerSeen_;
  bool bridgeCalled_ = false;
  bool hostReads_ = true;
  size_t eventCursor_ = 0;
  size_t traceCursor_ = 0;
  size_t requestCursor_ = 0;
  size_t stepEvents_ = 0;
  size_t stepTraces_ = 0;
  size_t stepRequests_ = 0;
  unsigned expectationsMet_ = 0;
};

}  // namespace formhost

#endif  // FORMHOST_INTERPRETER_H_

// The forms' side of a script: "form" and "set" lines, and each "call" of
// the bridge with its blocks built, shown, passed to RUZID and shown again
// as the bridge left them. Keeps the last call for the expectations, the
// handles named with "as", and the forms' open conversations, which name
// the items of their events and let the host read their stored values.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_FORM_CALLS_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_FORM_CALLS_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/formhost/script/host_runtime.h"
#include "tools/formhost/script/run_state.h"
#include "tools/formhost/script/script.h"

namespace ruzid::formhost {

// A call's blocks.
struct CallState {
  BridgeRequest request{};
  std::vector<ItemEntry> table;
  std::array<std::vector<uint8_t>, 6> buffers;
  std::array<size_t, 6> shownSizes{};
  std::vector<uint8_t> text;  // "filt": the text passed in place of the item table
  bool hasText = false;
};

// A call's blocks as they were built and as the bridge left them.
struct CallChange {
  const CallState& before;
  const CallState& after;
};

class FormCalls {
 public:
  FormCalls(RunState& run, HostRuntime& host) : run_(run), host_(host) {}

  bool NewForm(const Command& command);
  bool SetTraceLevel(const Command& command);
  // A call: build the blocks, show them, call RUZID, show what came back.
  bool Call(const Command& command);

  // The host run-time's event namer: the item of the form's conversation.
  void NameEvent(FormEvent& event);
  // Reads the stored values of the events named since, as the forms' event
  // handlers would (between steps, never inside the bridge's call).
  void ReadPending();
  void SetHostReads(bool on) { hostReads_ = on; }
  // RUZID0TERM ended every conversation of the forms.
  void ForgetConversations() { known_.clear(); }

  const CallState& Last() const { return last_; }
  // The handle a call named with "as" (0 when none did).
  uint32_t NamedHandle(const std::string& name) const;

 private:
  // A conversation a form opened, kept to name the items of its events.
  struct KnownConversation {
    int form = -1;
    uint32_t handle = 0;
    uint16_t userValue = 0;
    bool server = false;
    std::vector<std::string> itemNames;  // 256 bytes each, as registered
  };
  struct PendingRead {
    size_t event;
    uint32_t handle;
    std::string itemName;
    char code[5];
  };

  CallState BuildCall(const Command& command);
  void ShowRequest(const Command& command, const Form& form, const CallState& state);
  void Invoke(Form& form, CallState& state);
  void ShowOutcome(const Command& command, const Form& form, CallChange change);
  void ShowChangedEntries(const Command& command, CallChange change);
  void ShowChangedBuffers(const Command& command, CallChange change);
  void WriteRequestRecord(const Command& command, const Form& form, CallChange change);
  void Remember(int form, const std::string& code);
  static bool ShowsHandle(const Command& command);
  static bool ShowsCount(const Command& command);

  RunState& run_;
  HostRuntime& host_;
  CallState last_;
  std::map<std::string, uint32_t> namedHandles_;
  std::vector<KnownConversation> known_;
  std::vector<PendingRead> pending_;
  bool bridgeCalled_ = false;
  bool hostReads_ = true;
  bool handleExplained_ = false;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_FORM_CALLS_H_

// Runs a parsed script: each action as the host and the forms would do it,
// each expectation against what happened. Stops at the first expectation that
// fails, or with keepGoing runs on and ends with a summary of the failures.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/formhost/recorder/recorder.h"
#include "tools/formhost/script/host_runtime.h"
#include "tools/formhost/script/script.h"
#include "tools/formhost/shared/peers.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

class Interpreter {
 public:
  explicit Interpreter(Transcript& transcript);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  void SetKeepGoing(bool keepGoing) { keepGoing_ = keepGoing; }

  // 0 when every expectation held, 1 when one failed.
  int Run(const Script& script);
  // Several scripts one after another in this process, as one run: what the
  // first sets up (servers, forms, recorders) serves the next. Each part
  // returns false when the run stopped; Finish ends the run.
  bool RunPart(const Script& script);

  // For formhost -i: the script's name, then one command at a time (false
  // when it failed), then the end record.
  void Begin(const std::string& fileName);
  bool Step(const Command& command);
  int Finish();

  // The last call's blocks, kept for the expectations that follow it.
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

  // What runs a verb: an action, a peer's action (shown and given its
  // format first) or an expectation's check (empty when it holds, else what
  // differs). Each verb has one.
  enum class Stage : uint8_t { kAction, kPeerAction, kExpectation };
  using Act = bool (Interpreter::*)(const Command&);
  using CheckOf = std::string (Interpreter::*)(const Command&);
  struct Handler {
    Verb verb;
    Stage stage;
    Act act = nullptr;
    CheckOf check = nullptr;
  };
  static const Handler& HandlerOf(Verb verb);
  static void AddSetupHandlers(std::vector<Handler>& handlers);
  static void AddHostHandlers(std::vector<Handler>& handlers);
  static void AddPeerHandlers(std::vector<Handler>& handlers);
  static void AddExpectHandlers(std::vector<Handler>& handlers);

  bool RunCommand(const Command& command);
  // After a Ctrl-C: notes where the script stopped; true when it must stop.
  bool StopOnInterrupt(int line);
  void EndOfScript();
  void NotePostings(const Command& command);
  void NoteCallPostings(const Command& command);
  // Shows the outcome of a check.
  bool Expectation(const Command& command, CheckOf check);
  // The expectations on the last call.
  std::string CheckReturnCode(const Command& command);
  std::string CheckHandle(const Command& command);
  std::string CheckCount(const Command& command);
  std::string CheckValue(const Command& command);
  std::string CheckBuffer(const Command& command);
  std::string CheckText(const Command& command);
  // On what the forms, the host and the peers saw.
  std::string CheckEvent(const Command& command);
  std::string CheckNoEvent(const Command& command);
  std::string CheckTrace(const Command& command);
  std::string CheckNoTrace(const Command& command);
  std::string CheckHost(const Command& command);
  std::string CheckNoHost(const Command& command);
  std::string CheckRegistered(const Command& command);
  std::string CheckPeer(const Command& command);
  std::string CheckPeerValue(const Command& command, const Peer& peer);
  std::string CheckPeerPairs(const Command& command, const Peer& peer);
  // The host request of "expect host" (from the last one matched) or
  // "expect no host" (in the step before): its index, or requests.size().
  size_t FindHostRequest(const Command& command, size_t from) const;
  // The setup lines.
  bool Note(const Command& command);
  bool NewForm(const Command& command);
  bool SetTraceLevel(const Command& command);
  bool Pump(const Command& command);
  // A call: build the blocks, show them, call RUZID, show what came back.
  bool Call(const Command& command);
  CallState BuildCall(const Command& command);
  void ShowRequest(const Command& command, const Form& form, const CallState& state);
  void Invoke(Form& form, CallState& state);
  void ShowOutcome(const Command& command, const Form& form, CallChange change);
  void ShowChangedEntries(const Command& command, CallChange change);
  void ShowChangedBuffers(const Command& command, CallChange change);
  void WriteRequestRecord(const Command& command, const Form& form, CallChange change);
  // What the host does.
  bool HostOs(const Command& command);
  bool HostAnswer(const Command& command);
  bool HostText(const Command& command);
  bool HostReads(const Command& command);
  bool HostUpdate(const Command& command);
  bool HostTerm(const Command& command);
  // A peer's line: shown, its format checked and set, then its step.
  bool RunPeerAction(const Command& command, Act step);
  void ShowPeerAction(const Command& command);
  bool FormatKnown(const Command& command);
  bool PeerServe(const Command& command);
  bool PeerValue(const Command& command);
  bool PeerRefuse(const Command& command);
  bool PeerConnect(const Command& command);
  bool PeerRequest(const Command& command);
  bool PeerPoke(const Command& command);
  bool PeerExecute(const Command& command);
  bool PeerAdvise(const Command& command);
  bool PeerUnadvise(const Command& command);
  bool PeerList(const Command& command);
  bool PeerBlock(const Command& command);
  bool PeerResume(const Command& command);
  bool PeerDisconnect(const Command& command);
  bool PeerUnregister(const Command& command);
  bool PeerEnd(const Command& command);
  // record AS TARGET into FILE, record stop; a recording still running when
  // the script ends is stopped and written then.
  bool StartRecording(const Command& command);
  bool RecordStop(const Command& command);
  // Ends the recorder's links, conversations and instances and writes the
  // recording whole; false (a failure at the line) when it cannot be
  // written. Does nothing when no recording runs.
  bool StopRecording(const Command* command);
  // Gives the recorder's clients the advise data that waited for their link.
  void DeliverRecorded();
  bool WaitFor(const Command& command);
  void Remember(int form, const std::string& code);
  void NameEvent(FormEvent& event);
  void ReadPending();
  bool Fail(const Command& command, const std::string& message);
  void Action(const Command& command, const std::string& title, std::vector<Field> fields = {});
  bool EventMatches(const FormEvent& event, const Command& command) const;
  std::string DescribeEvent(const FormEvent& event) const;
  bool ShowsHandle(const Command& command) const;
  bool ShowsCount(const Command& command) const;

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
  bool keepGoing_ = false;
  std::vector<std::string> failures_;  // keepGoing: every failure, for the summary
  bool stopped_ = false;
  bool interrupted_ = false;  // by Ctrl-C: the run ends, not passed
  unsigned partsRun_ = 0;
  bool handleExplained_ = false;
  std::vector<std::string> formServices_;  // services the forms registered with "srvr"
  std::unique_ptr<Recorder> recorder_;
  std::string recordFile_;
  Command recordStart_;  // the line that started the recording
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_INTERPRETER_H_

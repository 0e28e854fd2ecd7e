// The host screen run-time that formhost plays: it keeps the forms (each with
// its own HostContext), binds the three host routines to the bridge, answers
// host requests as the script says, shows every request in the transcript and
// keeps journals of what the bridge asked (events, trace lines, requests) for
// the script's expectations.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_HOST_RUNTIME_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_HOST_RUNTIME_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/host.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

struct Form {
  std::string name;
  HostContext context{};  // hostHandle at 0; the identity at 4..11 and ownerId at 29..37
};

// A form event as the host received it through request 1008.
struct FormEvent {
  int form = -1;  // index into Forms(), -1 when no form has the event's hostHandle
  uint32_t userValue = 0;
  uint32_t eventType = 0;
  uint32_t itemNumber = 0;
  uint32_t hszItem = 0;
  uint32_t eventObject = 0;
  uint32_t eventTarget = 0;
  std::string itemName;              // filled by the interpreter, which knows the items
  std::optional<std::string> value;  // the stored value, read after the step that raised it
};

struct HostRequestSeen {
  uint32_t request = 0;
  uint32_t target = 0;
  uint32_t status = 0;
};

class HostRuntime {
 public:
  explicit HostRuntime(Transcript& transcript);
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  // Binds this run-time's routines to the bridge (ruzid_bind_host). One
  // run-time is bound at a time.
  void Bind();

  int NewForm(const std::string& name, uint32_t hostHandle, const std::string& ownerId);
  std::vector<Form>& Forms() { return forms_; }
  int FormIndex(const std::string& name) const;
  std::string FormName(int index) const;

  // The host's answers.
  void SetOsType(uint8_t type) { osType_ = type; }
  void SetAnswer(uint32_t request, std::optional<uint32_t> target, uint32_t status,
                 std::optional<uint32_t> object);
  void SetObjectText(uint32_t target, const std::string& text) { objectText_[target] = text; }
  std::string ObjectText(uint32_t target) const;

  // Registrations the bridge made with GxRegisterCd.
  bool UpdateRegistered(uint32_t target) const { return updateEntries_.count(target) != 0; }
  RuzidHostEntry UpdateEntry(uint32_t target) const;
  RuzidHostEntry TermEntry() const { return termEntry_; }

  // Called for every event before it is shown, so the interpreter can name its item.
  void SetEventNamer(std::function<void(FormEvent&)> namer) { namer_ = std::move(namer); }
  // While set, trace lines are shown as the host's own reads and not journaled.
  void SetHostReading(bool reading) { hostReading_ = reading; }
  // The interpreter is about to call RUZID: the next "Function:" trace line
  // is that call's request line.
  void BeginCall() { functionLinesInCall_ = 0; }

  // What the bound Tessel2 and GxRegisterCd do (public so that tests can
  // call them as the bridge would).
  int32_t AnswerRequest(HostCallBlock* block, void* arg2, void* arg3, void* arg4);
  void Registration(uint8_t code, uint32_t value, RuzidHostEntry entry);

  std::vector<FormEvent> events;
  std::vector<std::string> traces;  // each line as the bridge wrote it, 64 characters
  std::vector<HostRequestSeen> requests;

 private:
  static int32_t RUZID_CDECL OsInfo(uint8_t* block);
  static int32_t RUZID_CDECL RegisterCd(const uint8_t* code, const uint32_t* value,
                                        RuzidHostEntry entry);
  static int32_t RUZID_CDECL Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4);

  uint32_t StatusFor(uint32_t request, uint32_t target) const;
  int FormByHostHandle(uint32_t hostHandle) const;
  void PostEvent(HostCallBlock* block, const EventAddress* address, const EventRecord* record);
  // A trace line the bridge wrote (request 7005): its title and text fields.
  struct TraceLine {
    std::string title;
    std::string text;
  };
  void ShowTrace(const TraceLine& line);
  void FetchText(HostCallBlock* block, const uint8_t* lengthRecord, size_t lengthOffset,
                 uint8_t* valueBlock);

  Transcript& transcript_;
  std::vector<Form> forms_;
  uint8_t osType_ = 131;
  struct Answer {
    uint32_t status;
    std::optional<uint32_t> object;
  };
  // (request, target) -> answer; target 0xFFFFFFFF stands for every target.
  std::map<std::pair<uint32_t, uint64_t>, Answer> answers_;
  std::map<uint32_t, std::string> objectText_;
  // Each object's update entry and how many registrations hold it: two
  // forms may bind the same object, and one withdrawal leaves the other.
  struct UpdateRegistration {
    RuzidHostEntry entry;
    int count;
  };
  std::map<uint32_t, UpdateRegistration> updateEntries_;
  RuzidHostEntry termEntry_ = nullptr;
  std::function<void(FormEvent&)> namer_;
  bool hostReading_ = false;
  int functionLinesInCall_ = 0;
  bool osTypeExplained_ = false;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_HOST_RUNTIME_H_

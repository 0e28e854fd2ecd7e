// A recorder stands between the clients of a service of its own (AS) and a
// real service (TARGET): every connect, request, poke, execute and advise
// link is made through to TARGET, its answer given back as TARGET gave it,
// and each step kept with its time, so that the conversation can be written
// as a script that does the same against TARGET (recording_script.h).
//
// One recorder at a time per process. Every forwarded transaction is synchronous and made from
// inside the DDEML callback of the client's transaction.
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_RECORDER_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_RECORDER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/ddepeer/dde_call.h"
#include "tools/ddepeer/dde_instance.h"
#include "tools/formhost/recorder/client_links.h"
#include "tools/formhost/recorder/recorded_step.h"
#include "tools/formhost/recorder/step_log.h"

namespace ruzid::formhost {

using ruzid::ddepeer::DdeCall;

struct RecorderSetup {
  std::string as;                   // the service the recorder registers
  std::string target;               // the service it forwards to
  std::vector<std::string> topics;  // empty: any topic TARGET accepts
};

struct RecordedConversation {
  std::string topic;
  bool wildcard = false;   // made by a wildcard connect, not yet confirmed
  HCONV client = nullptr;  // the client's conversation with AS
  HCONV target = nullptr;  // the recorder's with TARGET
};

class Recorder {
 public:
  explicit Recorder(RecorderSetup setup);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Registers AS once TARGET answers. Empty when recording, else why not.
  std::string Start();
  // Ends every link and conversation on both sides, unregisters AS and ends
  // both instances; the steps stay, complete, for the recording. Safe to
  // call again.
  void Stop();
  // Gives the clients' links the data TARGET sent before the link existed
  // (inside the advise start): called between messages, outside DDEML.
  void DeliverHeld();

  // Requests, pokes, executes and advise starts and stops forwarded so far.
  uint64_t Forwarded() const { return forwarded_; }
  const RecorderSetup& Setup() const { return setup_; }
  const std::vector<RecordedStep>& Steps() const { return log_.Steps(); }
  const std::vector<RecordedConversation>& Conversations() const { return conversations_; }
  // Called with each step as it is recorded (formhost record --json).
  void OnStep(StepLog::Listener listener) { log_.OnStep(std::move(listener)); }

 private:
  // The callbacks of the two instances.
  HDDEDATA ClientSide(const DdeCall& call);
  HDDEDATA TargetSide(const DdeCall& call);

  std::string CheckTarget();
  bool Accepts(const std::string& topic) const;
  HDDEDATA Connect(const std::string& topic);
  HDDEDATA WildConnect(const std::string& topic);
  void ConfirmConnect(HCONV conv, const std::string& topic);
  std::vector<std::string> TargetTopics();
  size_t Find(HCONV conv, bool targetSide) const;
  HDDEDATA Forward(size_t index, const DdeCall& call, const std::string& item);
  HDDEDATA Request(size_t index, UINT format, const std::string& item, HSZ hszItem);
  HDDEDATA AdviseRequest(size_t index, UINT format, const std::string& item, HSZ hszItem);
  void AdviseData(size_t index, UINT format, HSZ hszItem, HDDEDATA data);
  void PostToLink(const LinkKey& key, const std::string& item);
  void ClientLeft(size_t index);
  void TargetLeft(size_t index);

  RecorderSetup setup_;
  ruzid::ddepeer::DdeInstance server_;  // serves AS to the clients
  ruzid::ddepeer::DdeInstance client_;  // talks to TARGET
  HSZ hszAs_ = nullptr;
  std::vector<HSZ> answeredTopics_;  // names of the pair lists, read by DDEML later
  bool registered_ = false;
  bool answeringWildcard_ = false;
  uint64_t forwarded_ = 0;
  std::vector<RecordedConversation> conversations_;
  StepLog log_;
  ClientLinks links_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_RECORDER_H_

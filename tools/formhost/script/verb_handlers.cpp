// The interpreter's verbs: each verb the grammar reads, with the member
// that runs it. A line is dispatched by its verb's id, never by its words.
#include <algorithm>
#include <cstdlib>

#include "tools/formhost/script/interpreter.h"

namespace ruzid::formhost {

void Interpreter::AddSetupHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using S = Stage;
  const Handler added[] = {
      {Verb::kForm, S::kAction, &I::NewForm},
      {Verb::kSet, S::kAction, &I::SetTraceLevel},
      {Verb::kNote, S::kAction, &I::Note},
      {Verb::kPump, S::kAction, &I::Pump},
      {Verb::kCall, S::kAction, &I::Call},
      {Verb::kRecord, S::kAction, &I::StartRecording},
      {Verb::kRecordStop, S::kAction, &I::RecordStop},
      {Verb::kWaitEvent, S::kAction, &I::WaitFor},
      {Verb::kWaitPeer, S::kAction, &I::WaitFor},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddHostHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using S = Stage;
  const Handler added[] = {
      {Verb::kHostOs, S::kAction, &I::HostOs},
      {Verb::kHostAnswer, S::kAction, &I::HostAnswer},
      {Verb::kHostRefuse, S::kAction, &I::HostAnswer},
      {Verb::kHostText, S::kAction, &I::HostText},
      {Verb::kHostUpdate, S::kAction, &I::HostUpdate},
      {Verb::kHostTerm, S::kAction, &I::HostTerm},
      {Verb::kHostReads, S::kAction, &I::HostReads},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddPeerHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using S = Stage;
  const Handler added[] = {
      {Verb::kPeerServe, S::kPeerAction, &I::PeerServe},
      {Verb::kPeerValue, S::kPeerAction, &I::PeerValue},
      {Verb::kPeerRefuse, S::kPeerAction, &I::PeerRefuse},
      {Verb::kPeerConnect, S::kPeerAction, &I::PeerConnect},
      {Verb::kPeerRequest, S::kPeerAction, &I::PeerRequest},
      {Verb::kPeerPoke, S::kPeerAction, &I::PeerPoke},
      {Verb::kPeerExecute, S::kPeerAction, &I::PeerExecute},
      {Verb::kPeerAdvise, S::kPeerAction, &I::PeerAdvise},
      {Verb::kPeerUnadvise, S::kPeerAction, &I::PeerUnadvise},
      {Verb::kPeerList, S::kPeerAction, &I::PeerList},
      {Verb::kPeerBlock, S::kPeerAction, &I::PeerBlock},
      {Verb::kPeerResume, S::kPeerAction, &I::PeerResume},
      {Verb::kPeerDisconnect, S::kPeerAction, &I::PeerDisconnect},
      {Verb::kPeerUnregister, S::kPeerAction, &I::PeerUnregister},
      {Verb::kPeerEnd, S::kPeerAction, &I::PeerEnd},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddExpectHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using S = Stage;
  const Handler added[] = {
      {Verb::kExpectReturnCode, S::kExpectation, nullptr, &I::CheckReturnCode},
      {Verb::kExpectHandle, S::kExpectation, nullptr, &I::CheckHandle},
      {Verb::kExpectCount, S::kExpectation, nullptr, &I::CheckCount},
      {Verb::kExpectBuffer, S::kExpectation, nullptr, &I::CheckBuffer},
      {Verb::kExpectValue, S::kExpectation, nullptr, &I::CheckValue},
      {Verb::kExpectText, S::kExpectation, nullptr, &I::CheckText},
      {Verb::kExpectEvent, S::kExpectation, nullptr, &I::CheckEvent},
      {Verb::kExpectNoEvent, S::kExpectation, nullptr, &I::CheckNoEvent},
      {Verb::kExpectTrace, S::kExpectation, nullptr, &I::CheckTrace},
      {Verb::kExpectNoTrace, S::kExpectation, nullptr, &I::CheckNoTrace},
      {Verb::kExpectHost, S::kExpectation, nullptr, &I::CheckHost},
      {Verb::kExpectNoHost, S::kExpectation, nullptr, &I::CheckNoHost},
      {Verb::kExpectPeer, S::kExpectation, nullptr, &I::CheckPeer},
      {Verb::kExpectRegistered, S::kExpectation, nullptr, &I::CheckRegistered},
      {Verb::kExpectNotRegistered, S::kExpectation, nullptr, &I::CheckRegistered},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

// "item" lines belong to their call and are never run alone.
const Interpreter::Handler& Interpreter::HandlerOf(Verb verb) {
  static const std::vector<Handler> kHandlers = [] {
    std::vector<Handler> handlers;
    AddSetupHandlers(handlers);
    AddHostHandlers(handlers);
    AddPeerHandlers(handlers);
    AddExpectHandlers(handlers);
    return handlers;
  }();
  const auto found = std::find_if(kHandlers.begin(), kHandlers.end(),
                                  [verb](const Handler& handler) { return handler.verb == verb; });
  if (found == kHandlers.end()) {
    std::abort();  // a verb of the grammar without a handler
  }
  return *found;
}

}  // namespace ruzid::formhost

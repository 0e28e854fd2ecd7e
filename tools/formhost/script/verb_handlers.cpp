// The interpreter's verbs: each verb the grammar reads, with the
// collaborator that runs it. A line is dispatched by its verb's id, never by its words.
#include <algorithm>
#include <cstdlib>

#include "tools/formhost/script/interpreter.h"

namespace ruzid::formhost {

void Interpreter::AddSetupHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using C = Command;
  using S = Stage;
  const Handler added[] = {
      {Verb::kForm, S::kAction, [](I& i, const C& c) { return i.forms_.NewForm(c); }},
      {Verb::kSet, S::kAction, [](I& i, const C& c) { return i.forms_.SetTraceLevel(c); }},
      {Verb::kNote, S::kAction, [](I& i, const C& c) { return i.Note(c); }},
      {Verb::kPump, S::kAction, [](I& i, const C& c) { return i.Pump(c); }},
      {Verb::kCall, S::kAction, [](I& i, const C& c) { return i.forms_.Call(c); }},
      {Verb::kRecord, S::kAction, [](I& i, const C& c) { return i.recording_.Start(c); }},
      {Verb::kRecordStop, S::kAction, [](I& i, const C& c) { return i.recording_.Stop(c); }},
      {Verb::kWaitEvent, S::kAction, [](I& i, const C& c) { return i.WaitFor(c); }},
      {Verb::kWaitPeer, S::kAction, [](I& i, const C& c) { return i.WaitFor(c); }},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddHostHandlers(std::vector<Handler>& handlers) {
  using I = Interpreter;
  using C = Command;
  using S = Stage;
  const Handler added[] = {
      {Verb::kHostOs, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Os(c); }},
      {Verb::kHostAnswer, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Answer(c); }},
      {Verb::kHostRefuse, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Answer(c); }},
      {Verb::kHostText, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Text(c); }},
      {Verb::kHostUpdate, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Update(c); }},
      {Verb::kHostTerm, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Term(c); }},
      {Verb::kHostReads, S::kAction, [](I& i, const C& c) { return i.hostAnswers_.Reads(c); }},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddPeerHandlers(std::vector<Handler>& handlers) {
  using P = PeerActions;
  using S = Stage;
  const Handler added[] = {
      {Verb::kPeerServe, S::kPeerAction, nullptr, &P::Serve},
      {Verb::kPeerValue, S::kPeerAction, nullptr, &P::SetValue},
      {Verb::kPeerRefuse, S::kPeerAction, nullptr, &P::Refuse},
      {Verb::kPeerConnect, S::kPeerAction, nullptr, &P::Connect},
      {Verb::kPeerRequest, S::kPeerAction, nullptr, &P::Request},
      {Verb::kPeerPoke, S::kPeerAction, nullptr, &P::Poke},
      {Verb::kPeerExecute, S::kPeerAction, nullptr, &P::Execute},
      {Verb::kPeerAdvise, S::kPeerAction, nullptr, &P::Advise},
      {Verb::kPeerUnadvise, S::kPeerAction, nullptr, &P::Unadvise},
      {Verb::kPeerList, S::kPeerAction, nullptr, &P::List},
      {Verb::kPeerBlock, S::kPeerAction, nullptr, &P::Block},
      {Verb::kPeerResume, S::kPeerAction, nullptr, &P::Resume},
      {Verb::kPeerDisconnect, S::kPeerAction, nullptr, &P::Disconnect},
      {Verb::kPeerUnregister, S::kPeerAction, nullptr, &P::Unregister},
      {Verb::kPeerEnd, S::kPeerAction, nullptr, &P::End},
  };
  handlers.insert(handlers.end(), std::begin(added), std::end(added));
}

void Interpreter::AddExpectHandlers(std::vector<Handler>& handlers) {
  using E = Expectations;
  using S = Stage;
  const Handler added[] = {
      {Verb::kExpectReturnCode, S::kExpectation, nullptr, nullptr, &E::ReturnCode},
      {Verb::kExpectHandle, S::kExpectation, nullptr, nullptr, &E::Handle},
      {Verb::kExpectCount, S::kExpectation, nullptr, nullptr, &E::Count},
      {Verb::kExpectBuffer, S::kExpectation, nullptr, nullptr, &E::Buffer},
      {Verb::kExpectValue, S::kExpectation, nullptr, nullptr, &E::EntryValue},
      {Verb::kExpectText, S::kExpectation, nullptr, nullptr, &E::Text},
      {Verb::kExpectEvent, S::kExpectation, nullptr, nullptr, &E::Event},
      {Verb::kExpectNoEvent, S::kExpectation, nullptr, nullptr, &E::NoEvent},
      {Verb::kExpectTrace, S::kExpectation, nullptr, nullptr, &E::Trace},
      {Verb::kExpectNoTrace, S::kExpectation, nullptr, nullptr, &E::NoTrace},
      {Verb::kExpectHost, S::kExpectation, nullptr, nullptr, &E::Host},
      {Verb::kExpectNoHost, S::kExpectation, nullptr, nullptr, &E::NoHost},
      {Verb::kExpectPeer, S::kExpectation, nullptr, nullptr, &E::PeerSaw},
      {Verb::kExpectRegistered, S::kExpectation, nullptr, nullptr, &E::Registered},
      {Verb::kExpectNotRegistered, S::kExpectation, nullptr, nullptr, &E::Registered},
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

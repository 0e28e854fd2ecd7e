#include "tools/formhost/script/interpreter.h"

#include "ruzid/dde.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/platform.h"

namespace ruzid::formhost {

Interpreter::Interpreter(Transcript& transcript)
    : run_(transcript),
      host_(transcript),
      peers_(transcript),
      forms_(run_, host_),
      hostAnswers_(run_, host_, forms_),
      peerActions_(run_, peers_),
      expectations_(run_, host_, peers_, forms_),
      recording_(run_) {
  host_.SetEventNamer([this](FormEvent& event) { forms_.NameEvent(event); });
}

// The peers end after the interpreter's own members are gone, and ending
// them runs the bridge's event entries (their conversations end): those
// events must not reach the interpreter any more.
Interpreter::~Interpreter() {
  host_.SetEventNamer(nullptr);
}

void Interpreter::Begin(const std::string& fileName) {
  run_.fileName = fileName;
  // A script starts without a trace level; "set GXDDESW" gives it one.
  ClearEnvironment("GXDDESW");
  host_.Bind();
}

bool Interpreter::Step(const Command& command) {
  if (run_.interrupted || StopOnInterrupt(command.line)) {
    return false;
  }
  const bool ok = RunCommand(command);
  if (StopOnInterrupt(command.line)) {
    return false;
  }
  if (!ok) {
    if (!run_.keepGoing) {
      run_.stopped = true;
      return false;
    }
  }
  return true;
}

bool Interpreter::StopOnInterrupt(int line) {
  if (!Interrupted()) {
    return false;
  }
  run_.NoteInterrupt(line);
  return true;
}

int Interpreter::Finish() {
  if (!run_.interrupted && Interrupted()) {
    run_.NoteInterruptBetweenLines();
  }
  recording_.StopAtEnd();
  return run_.WriteEnd();
}

bool Interpreter::RunPart(const Script& script) {
  if (run_.partsRun++ == 0) {
    Begin(script.fileName);
  } else {
    run_.EndOfScript();
    run_.fileName = script.fileName;
  }
  for (const Command& command : script.commands) {
    if (!Step(command)) {
      return false;
    }
  }
  return true;
}

int Interpreter::Run(const Script& script) {
  Begin(script.fileName);
  for (const Command& command : script.commands) {
    if (!Step(command)) {
      break;
    }
  }
  return Finish();
}

// Remembers which line posted the notices that DDEML may deliver later
// (registrations, advise data), so that their records can say so.
void Interpreter::NotePostings(const Command& command) {
  const int line = command.line;
  switch (command.verbId) {
    case Verb::kPeerServe:
      peers_.NotePosting(XTYP_REGISTER, command.args[1].text, line);
      break;
    case Verb::kPeerUnregister:
    case Verb::kPeerEnd: {
      Peer* peer = peers_.Find(command.args[0].text);
      if (peer != nullptr && peer->serving) {
        peers_.NotePosting(XTYP_UNREGISTER, peer->service, line);
      }
      break;
    }
    case Verb::kPeerValue:
      peers_.NotePosting(XTYP_ADVDATA, command.args[1].text, line);
      break;
    case Verb::kHostUpdate:
      peers_.NotePosting(XTYP_ADVDATA, "", line);
      break;
    case Verb::kHostTerm:
      for (const std::string& service : formServices_) {
        peers_.NotePosting(XTYP_UNREGISTER, service, line);
      }
      break;
    case Verb::kCall:
      NoteCallPostings(command);
      break;
    default:
      break;
  }
}

void Interpreter::NoteCallPostings(const Command& command) {
  const int line = command.line;
  const std::string code = Lower(command.args[1].text);
  if (code == "srvr" && command.Has("service")) {
    formServices_.push_back(command.Text("service"));
    peers_.NotePosting(XTYP_REGISTER, command.Text("service"), line);
  } else if (code == "disc" || code == "term" || code == "trmc") {
    for (const std::string& service : formServices_) {
      peers_.NotePosting(XTYP_UNREGISTER, service, line);
    }
  } else if (code == "updt") {
    for (const ItemLine& item : command.items) {
      peers_.NotePosting(XTYP_ADVDATA, item.name, line);
    }
  }
}

bool Interpreter::RunCommand(const Command& command) {
  const Handler& handler = HandlerOf(command.verbId);
  if (handler.stage == Stage::kExpectation) {
    return expectations_.Report(command, handler.check);
  }
  run_.Out().BeginStep(command.line);
  run_.step = {host_.events.size(), host_.traces.size(), host_.requests.size()};
  NotePostings(command);
  const bool ok = handler.stage == Stage::kPeerAction ? peerActions_.Run(command, handler.peerStep)
                                                      : handler.act(*this, command);
  ReadPending();
  return ok;
}

void Interpreter::ReadPending() {
  recording_.DeliverHeld();
  forms_.ReadPending();
}

bool Interpreter::Note(const Command& command) {
  run_.Out().Write(Record{"note", command.line, command.args[0].text, {}});
  return true;
}

bool Interpreter::Pump(const Command& command) {
  run_.Action(command, "pump");
  int delivered = 0;
  int n = 0;
  while (!Interrupted() && (n = ddeml_pump()) > 0) {
    delivered += n;
  }
  run_.Out().Write(
      Record{"result",
             command.line,
             std::to_string(delivered) + (delivered == 1 ? " message" : " messages") + " delivered",
             {}});
  return true;
}

bool Interpreter::WaitFor(const Command& command) {
  const uint32_t timeout = command.Has("timeout") ? *ParseDuration(command.Text("timeout")) : 5000;
  const uint64_t deadline = NowMs() + timeout;
  const bool forEvent = command.verbId == Verb::kWaitEvent;
  const std::string peerName = forEvent ? "" : command.args[0].text;
  std::string what =
      forEvent ? "event " + std::to_string(command.args[0].number) : "data for peer " + peerName;
  run_.Action(command, "wait for " + what, {NumberField("timeout ms", timeout)});
  while (true) {
    if (forEvent) {
      for (size_t i = run_.cursors.event; i < host_.events.size(); ++i) {
        if (expectations_.EventMatches(host_.events[i], command)) {
          return true;
        }
      }
    } else {
      Peer* peer = peers_.Find(peerName);
      if (peer != nullptr) {
        for (size_t i = run_.cursors.peerSeen[peerName]; i < peer->receipts.size(); ++i) {
          if (!command.Has("item") ||
              Lower(peer->receipts[i].item) == Lower(command.Text("item"))) {
            run_.cursors.peerSeen[peerName] = i + 1;
            return true;
          }
        }
      }
    }
    if (Interrupted()) {
      return false;  // the step stops the script and says why
    }
    if (NowMs() >= deadline) {
      break;
    }
    ddeml_pump();
    ReadPending();
    SleepMs(10);
  }
  return run_.Fail(command,
                   "expected " + what + " within " + std::to_string(timeout) + " ms, none came");
}

}  // namespace ruzid::formhost

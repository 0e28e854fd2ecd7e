// A plain DDEML client in its own process, the other side of the form host's
// test: it knows nothing of the library, only DDE.
//
//   wine_dde_peer.exe ADVISE_READY_EVENT
//
// Connects to the form's service and topic, requests an item, starts an
// advise link and tells the host (named event), waits for the advised value,
// pokes, executes, and asks the System topic for its topic list. It asks the
// way a well-known spreadsheet does, trying its richer formats before
// CF_TEXT, and also pokes once in such a format, which must be refused. It
// finds the System topic once more by a connect that names no service.
// Prints what it does; exits 0 when everything came back as expected, 1
// otherwise.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ruzid/dde.h"
#include "tests/support/dde_peer.h"
#include "tests/support/spreadsheet_formats.h"
#include "tests/wine/cross_process_scenario.h"
#include "tests/wine/message_wait.h"

namespace {

using namespace ruzid::wine::scenario;
using ruzid::test::DdePeer;
using ruzid::test::FirstAnswer;

constexpr DWORD kTrailingAckMs = 1000;  // bound of the wait for a request's last message

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("peer: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// Data as the text it carries: up to its first zero byte.
std::string AsText(const std::optional<std::string>& data) {
  if (!data) return "<no data>";
  return data->substr(0, data->find('\0'));
}

// A text as CF_TEXT data: with its terminating zero byte.
std::string WithZero(std::string_view text) {
  return std::string(text) + '\0';
}

std::string Request(DdePeer& peer, HCONV conv, std::string_view item) {
  std::string text = AsText(peer.Request(conv, item));
  // The system's DDEML here sends one more acknowledgement after a finished
  // request, at times only after the call returned; the next synchronous
  // transaction goes wrong unless it has been delivered.
  ruzid::wine::PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs);
  return text;
}

// The first format answered and its text, as "FORMAT text".
std::string RequestInOrder(DdePeer& peer, HCONV conv, std::string_view item) {
  const std::optional<FirstAnswer> answer = ruzid::test::RequestAsSpreadsheet(peer, conv, item);
  if (!answer) return "<no data>";
  ruzid::wine::PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs);
  return answer->format + " " + AsText(answer->bytes);
}

// The System topic's list as shown ("|" for each TAB).
std::string Shown(std::string list) {
  for (char& c : list) c = c == '\t' ? '|' : c;
  return list;
}

// "item=value" of the last advise data the peer received; "" for none.
std::string LastAdvised(const DdePeer& peer) {
  const auto data = peer.OfType(XTYP_ADVDATA);
  if (data.empty()) return {};
  return data.back().item + "=" + AsText(data.back().data);
}

int Run(const char* adviseReadyName) {
  HANDLE adviseReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, adviseReadyName);
  Check(adviseReady != nullptr, "open the host's event");
  if (adviseReady == nullptr) return 1;
  DdePeer peer;
  if (!peer.Start(APPCMD_CLIENTONLY)) {
    Check(false, "DdeInitializeA");
    return 1;
  }
  HCONV conv = peer.Connect(kService, kTopic);
  Check(conv != nullptr, std::string("connect ") + kService + "|" + kTopic);
  if (conv == nullptr) return 1;

  const std::string first = RequestInOrder(peer, conv, kAdvisedItem);
  Check(first == std::string("CF_TEXT ") + kFirstValue,
        std::string("request ") + kAdvisedItem + " in the spreadsheet's order -> '" + first + "'");

  const std::string linkFormat = ruzid::test::AdviseAsSpreadsheet(peer, conv, kAdvisedItem);
  const bool linked = !linkFormat.empty();
  Check(linkFormat == "CF_TEXT", std::string("advise start ") + kAdvisedItem +
                                     " in the spreadsheet's order -> '" + linkFormat + "'");
  SetEvent(adviseReady);
  if (linked) {
    const bool arrived =
        ruzid::wine::PumpUntil([&peer] { return !LastAdvised(peer).empty(); }, kAdviseWaitMs);
    const std::string advised = LastAdvised(peer);
    Check(arrived && advised == std::string(kAdvisedItem) + "=" + kSecondValue,
          "advise data '" + advised + "'");
    peer.StopAdvise(conv, kAdvisedItem);
  }

  peer.clientFormat = ruzid::test::SpreadsheetFormats().front().id;  // XlTable
  Check(!peer.Poke(conv, kPokedItem, std::string("\x10\x00\x04\x00\x01\x00", 6)),
        std::string("poke ") + kPokedItem + " in XlTable refused");
  peer.clientFormat = CF_TEXT;
  Check(peer.Poke(conv, kPokedItem, WithZero(kPokeValue)),
        std::string("poke ") + kPokedItem + " '" + kPokeValue + "' acknowledged");
  Check(peer.Execute(conv, WithZero(kCommand)),
        std::string("execute '") + kCommand + "' acknowledged");
  peer.Disconnect(conv);

  HCONV system = peer.Connect(kService, "System");
  Check(system != nullptr, std::string("connect ") + kService + "|System");
  if (system != nullptr) {
    const std::string list = RequestInOrder(peer, system, "Topics");
    Check(list == std::string("CF_TEXT ") + kTopicList,
          "System topic list in the spreadsheet's order '" + Shown(list) + "' (| is a TAB)");
    Check(!peer.StartAdvise(system, "Topics"), "advise on the System topic refused");
    peer.Disconnect(system);
  }

  // A connect that names no service reaches the form's System topic.
  HCONV anyService = peer.Connect("", "System");
  Check(anyService != nullptr, "connect with no service to System");
  if (anyService != nullptr) {
    const std::string list = Request(peer, anyService, "Topics");
    Check(list == kTopicList, "its topic list '" + Shown(list) + "'");
    peer.Disconnect(anyService);
  }

  peer.Stop();
  CloseHandle(adviseReady);
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADVISE_READY_EVENT\n", argv[0]);
    return 2;
  }
  return Run(argv[1]);
}

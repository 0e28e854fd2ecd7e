// A client that asks a DDE server the way a well-known spreadsheet does:
// for each item it tries its formats in a fixed order (XlTable, Biff4,
// Biff3, SYLK, Wk1, Csv, then CF_TEXT) and takes the first one answered.
// On Windows the registered formats are registered by name; natively, where
// the engine has no clipboard, numbers from 0xC000 on stand for them.
//
// Needs only the test peer, so the Windows test programs use it as the
// native tests do.
#ifndef RUZID_TESTS_SUPPORT_SPREADSHEET_FORMATS_H_
#define RUZID_TESTS_SUPPORT_SPREADSHEET_FORMATS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzid/dde.h"
#include "tests/support/dde_peer.h"

namespace ruzid::test {

struct ClipFormat {
  const char* name;
  UINT id;
};

// The formats in the order the spreadsheet tries them; CF_TEXT is last.
inline std::vector<ClipFormat> SpreadsheetFormats() {
  constexpr UINT kSylk = 4;  // a standard format: CF_SYLK
  std::vector<ClipFormat> formats = {{"XlTable", 0},  {"Biff4", 0}, {"Biff3", 0},
                                     {"SYLK", kSylk}, {"Wk1", 0},   {"Csv", 0}};
  [[maybe_unused]] UINT next = 0xC000;
  for (ClipFormat& f : formats) {
    if (f.id != 0) continue;
#if defined(_WIN32)
    f.id = RegisterClipboardFormatA(f.name);
#else
    f.id = next++;
#endif
  }
  formats.push_back({"CF_TEXT", CF_TEXT});
  return formats;
}

// The format of the first answer and its bytes.
struct FirstAnswer {
  std::string format;
  std::string bytes;
};

// Requests `item` in each format in turn; the first one answered, or
// nullopt when none was.
inline std::optional<FirstAnswer> RequestAsSpreadsheet(DdePeer& peer, HCONV conv,
                                                       std::string_view item) {
  std::optional<FirstAnswer> answer;
  for (const ClipFormat& f : SpreadsheetFormats()) {
    peer.clientFormat = f.id;
    if (std::optional<std::string> bytes = peer.Request(conv, item)) {
      answer = FirstAnswer{f.name, *bytes};
      break;
    }
  }
  peer.clientFormat = CF_TEXT;
  return answer;
}

// Starts an advise link on `item` in each format in turn; the name of the
// first format accepted, or "" when none was.
inline std::string AdviseAsSpreadsheet(DdePeer& peer, HCONV conv, std::string_view item) {
  std::string accepted;
  for (const ClipFormat& f : SpreadsheetFormats()) {
    peer.clientFormat = f.id;
    if (peer.StartAdvise(conv, item)) {
      accepted = f.name;
      break;
    }
  }
  peer.clientFormat = CF_TEXT;
  return accepted;
}

}  // namespace ruzid::test

#endif  // RUZID_TESTS_SUPPORT_SPREADSHEET_FORMATS_H_

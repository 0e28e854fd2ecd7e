// The clipboard format a peer line names with "format": a number, or a
// registered format's name where the platform has them (Windows and Wine).
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_CLIPBOARD_FORMAT_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_CLIPBOARD_FORMAT_H_

#include <optional>
#include <string>

#include "ruzid/dde.h"
#include "tools/formhost/script/script.h"

namespace ruzid::formhost {

// The format of the value, or nullopt when it names none (a name on a
// platform without registered formats, 0, or a number above 0xFFFF).
std::optional<UINT> ParseFormat(const Value& value);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_CLIPBOARD_FORMAT_H_

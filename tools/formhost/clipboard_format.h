// The clipboard format a peer line names with "format": a number, or a
// registered format's name where the platform has them (Windows and Wine).
#ifndef FORMHOST_CLIPBOARD_FORMAT_H_
#define FORMHOST_CLIPBOARD_FORMAT_H_

#include <optional>
#include <string>

#include "ruzid/dde.h"
#include "script.h"

namespace formhost {

// The format of the value, or nullopt when it names none (a name on a
// platform without registered formats, 0, or a number above 0xFFFF).
std::optional<UINT> ParseFormat(const Value& value);

}  // namespace formhost

#endif  // FORMHOST_CLIPBOARD_FORMAT_H_

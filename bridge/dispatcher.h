// Selects the operation of a request by its four-letter function code,
// folded to lower case in a private copy (the caller's bytes never change).
#ifndef RUZID_BRIDGE_DISPATCHER_H_
#define RUZID_BRIDGE_DISPATCHER_H_

#include <array>
#include <optional>

#include "bridge/call.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// The code with A-Z folded to a-z; every other byte as it was.
std::array<char, 4> FoldCode(const char (&functionCode)[4]);

// Runs the operation of the first code of the table that equals the folded
// code and returns its outcome (RUZID_OK unless the operation says
// otherwise); RUZID_UNKNOWN_FUNCTION when no code does. For "clnt" and
// "srvr" the record is the reference to the record the open made, if it
// made one; nullopt for every other code.
Opened Dispatch(const Call& call);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DISPATCHER_H_

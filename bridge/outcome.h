// What an operation came to, returned to RUZID, whose ReportOutcome (in
// entry.cpp) is the only code that writes it into the form's request.
// Helpers deep in an operation return their part of it (a return code, or a
// value found with the code that says why there is none) instead of writing
// the caller's block, so a host routine that re-enters RUZID in the middle of
// an operation never sees, nor disturbs, a half-written outcome.
#ifndef RUZID_BRIDGE_OUTCOME_H_
#define RUZID_BRIDGE_OUTCOME_H_

#include <cstdint>
#include <optional>

#include "bridge/live_record.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// The type of the list's C names (RUZID_BAD_HANDLE, ...): each names a
// BridgeCode, and a code built from one may be written with that name.
using ListedCode = decltype(RUZID_OK);

// `code` is the request's returnCode; `count` and `handle` are there where
// the operation reports them, and a field left empty keeps what the form put
// there.
struct [[nodiscard]] Outcome {
  Outcome() = default;
  explicit Outcome(BridgeCode returnCode) : code(returnCode) {}
  explicit Outcome(ListedCode returnCode) : code(static_cast<BridgeCode>(returnCode)) {}

  Outcome WithCount(uint32_t reported) const {
    Outcome told = *this;
    told.count = reported;
    return told;
  }
  Outcome WithHandle(uint32_t reported) const {
    Outcome told = *this;
    told.handle = reported;
    return told;
  }
  bool Ok() const { return code == BridgeCode::RUZID_OK; }

  BridgeCode code = BridgeCode::RUZID_OK;
  std::optional<uint32_t> count;
  std::optional<uint32_t> handle;
};

// A value a lookup found, or the return code that says why the operation
// cannot go on without it (RUZID_OK with no value: nothing to do, and
// nothing wrong).
template <typename T>
struct [[nodiscard]] Found {
  static Found Of(T found) {
    Found result;
    result.value = found;
    return result;
  }
  static Found None(BridgeCode why) {
    Found result;
    result.code = why;
    return result;
  }
  static Found None(ListedCode why) { return None(static_cast<BridgeCode>(why)); }

  explicit operator bool() const { return value.has_value(); }

  std::optional<T> value;
  BridgeCode code = BridgeCode::RUZID_OK;
};

// What "clnt" or "srvr" came to, with the reference to the record it made
// (nullopt when it made none), so that the end of the call can ask whether
// the record is still there.
struct [[nodiscard]] Opened {
  explicit Opened(Outcome came, std::optional<RecordRef> made = std::nullopt)
      : outcome(came), record(made) {}

  Outcome outcome;
  std::optional<RecordRef> record;
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_OUTCOME_H_

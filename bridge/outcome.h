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

// `code` is the request's returnCode; `count` and `handle` are there where
// the operation reports them, and a field left empty keeps what the form put
// there.
struct [[nodiscard]] Outcome {
  Outcome() = default;
  explicit Outcome(uint16_t returnCode) : code(returnCode) {}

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
  bool Ok() const { return code == RUZID_OK; }

  uint16_t code = RUZID_OK;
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
  static Found None(uint16_t why) {
    Found result;
    result.code = why;
    return result;
  }

  explicit operator bool() const { return value.has_value(); }

  std::optional<T> value;
  uint16_t code = RUZID_OK;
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

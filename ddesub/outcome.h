// What a DDESUB function came to: the returnCode and the DDEML error of the
// call. The functions return it and the entry (ddesub_entry.cpp) alone writes
// it into the caller's block, so no helper deep in a function can leave half
// an outcome there.
#ifndef RUZID_DDESUB_OUTCOME_H_
#define RUZID_DDESUB_OUTCOME_H_

#include <cstdint>
#include <optional>

#include "ruzid/dde.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

struct [[nodiscard]] Outcome {
  // Nothing to report.
  static Outcome Done() { return Outcome{}; }
  // The function failed with `why`, DDEML's `error` (low 16 bits) beside it.
  static Outcome Failed(DdeSubCode why, UINT error = DMLERR_NO_ERROR) {
    return Outcome{why, static_cast<uint16_t>(error & 0xFFFFu)};
  }
  // Nothing failed but DDEML's `error` is reported.
  static Outcome Error(UINT error) { return Failed(DdeSubCode::DDESUB_RC_OK, error); }

  DdeSubCode code = DdeSubCode::DDESUB_RC_OK;
  uint16_t ddeError = DMLERR_NO_ERROR;
};

// A value a check found, or the code that says why the function cannot go on.
template <typename T>
class [[nodiscard]] Found {
 public:
  static Found Of(T found) { return Found(found, DdeSubCode::DDESUB_RC_OK); }
  static Found None(DdeSubCode why) { return Found(std::nullopt, why); }

  explicit operator bool() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  // The outcome of a function that stops here.
  Outcome Failure() const { return Outcome::Failed(why_); }

 private:
  Found(std::optional<T> value, DdeSubCode why) : value_(value), why_(why) {}

  std::optional<T> value_;
  DdeSubCode why_;
};

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_OUTCOME_H_

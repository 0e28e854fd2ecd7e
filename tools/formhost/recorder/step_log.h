// The steps a recorder has seen, in the order the client saw them, each with
// its time. A forwarded transaction is written down before it is made, so
// that what TARGET sends meanwhile (advise data on a link a poke changed)
// comes after it; its outcome is filled in when it returns. The listener
// hears of each step once it is complete, in order.
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_STEP_LOG_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_STEP_LOG_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "tools/formhost/recorder/recorded_step.h"

namespace ruzid::formhost {

class StepLog {
 public:
  using Listener = std::function<void(const RecordedStep&)>;

  // A step whose outcome is known; its index.
  size_t Record(RecordedStep step);
  // A step whose outcome comes later (Complete); its index.
  size_t Begin(RecordedStep step);
  void Complete(size_t index, bool ok);
  RecordedStep& At(size_t index) { return steps_[index]; }

  const std::vector<RecordedStep>& Steps() const { return steps_; }
  void OnStep(Listener listener) { listener_ = std::move(listener); }

 private:
  // Tells the listener of the steps that are complete, in order.
  void Notify();

  std::vector<RecordedStep> steps_;
  std::vector<bool> done_;  // whether each step's outcome is known
  size_t notified_ = 0;     // steps told to the listener
  Listener listener_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_STEP_LOG_H_

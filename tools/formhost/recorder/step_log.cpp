#include "tools/formhost/recorder/step_log.h"

#include "tools/formhost/shared/clock.h"

namespace ruzid::formhost {

size_t StepLog::Record(RecordedStep step) {
  step.clock = ClockNow();
  steps_.push_back(step);
  done_.push_back(true);
  Notify();
  return steps_.size() - 1;
}

size_t StepLog::Begin(RecordedStep step) {
  step.clock = ClockNow();
  steps_.push_back(step);
  done_.push_back(false);
  return steps_.size() - 1;
}

void StepLog::Complete(size_t index, bool ok) {
  steps_[index].ok = ok;
  done_[index] = true;
  Notify();
}

void StepLog::Notify() {
  while (notified_ < steps_.size() && done_[notified_]) {
    if (listener_) {
      listener_(steps_[notified_]);
    }
    ++notified_;
  }
}

}  // namespace ruzid::formhost

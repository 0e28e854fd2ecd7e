// Compiled by the bridge tests: the record a call that may re-enter leaves
// is looked at before the code goes on. Beside live_record_dropped.cpp, the
// same code without the look, which must not compile.
#include "bridge/live_record.h"

namespace ruzid::bridge {

void Reenter();

int SlotAfterTheCall(ConversationTable& table) {
  const RecordRef record(table, 0);
  const LiveRecord after = AfterCall(record, [] { Reenter(); });
  if (!after) return 0;
  return static_cast<int>(ddesub::Field(after->slotNumber));
}

}  // namespace ruzid::bridge

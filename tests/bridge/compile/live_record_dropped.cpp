// Compiled by the bridge tests, and must fail: the record a call that may
// re-enter leaves is dropped, and the code goes on with the reference as if
// the record were still there.
#include "bridge/live_record.h"

namespace ruzid::bridge {

void Reenter();

int SlotAfterTheCall(ConversationTable& table) {
  const RecordRef record(table, 0);
  AfterCall(record, [] { Reenter(); });
  return static_cast<int>(ddesub::Field(record->slotNumber));
}

}  // namespace ruzid::bridge

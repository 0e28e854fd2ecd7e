// Telling the form about a DDE event: host request 1008 for one item of a
// conversation.
#ifndef RUZID_BRIDGE_EVENT_POSTING_H_
#define RUZID_BRIDGE_EVENT_POSTING_H_

#include <cstdint>
#include <optional>

#include "bridge/conversation.h"
#include "bridge/host/host_requests.h"

namespace ruzid::bridge {

// Posts event `eventType` for item `itemNumber` (1-based) of `record`:
// nothing while holdEvents is set (the event is lost, not kept), nothing for
// an item without an eventTarget or beyond the record's items; otherwise host
// request 1008 with the item's eventObject and eventTarget, the record's
// hostHandle and userValue, the item number and the item's hszItem.
// Returns what the host answered, or nullopt when no request was made.
// The host may call RUZID from inside the request and close `record`; the
// caller must not touch `record` afterwards without asking its RecordRef.
std::optional<host::HostAnswer> PostItemEvent(const ConversationRecord& record, uint16_t eventType,
                                              int itemNumber);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_EVENT_POSTING_H_

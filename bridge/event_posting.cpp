/*
 * Turns one item of a conversation record into a form event and hands it to the host.
 * PostItemEvent first rules out held events, item numbers out of range and items without a target.
 * Only then does it gather the values and make the request.
 */
#include "bridge/event_posting.h"

#include "bridge/host/host_requests.h"
#include "bridge/module_state.h"
#include "bridge/searches.h"

namespace ruzid::bridge {
namespace {

struct EventItem {
  uint32_t hszItem;
  uint32_t eventObject;
  uint32_t eventTarget;
};

// Client and server items are different types; reducing both to EventItem gives the conditional in
// PostItemEvent one result type.
template <typename Item>
EventItem ItemFacts(const Item& item) {
  return EventItem{item.hszItem, item.eventObject, item.eventTarget};
}

}  // namespace

std::optional<host::HostAnswer> PostItemEvent(const ConversationRecord& record, uint16_t eventType,
                                              int itemNumber) {
  if (State().holdEvents != 0) return std::nullopt;
  if (itemNumber < 1 || itemNumber > RegisteredItems(record)) return std::nullopt;
  // Item 1 is items[0]; the range check above keeps 0 from wrapping to a huge index here.
  const size_t k = static_cast<size_t>(itemNumber - 1);
  const EventItem item = record.Kind() == Side::kServer ? ItemFacts(record.Server().items[k])
                                                        : ItemFacts(record.Client().items[k]);
  if (item.eventTarget == 0) return std::nullopt;
  // Everything is copied out of the record before the call: the host may
  // close the conversation from inside it.
  const host::FormEvent event{record.hostHandle, item.eventObject,
                              item.eventTarget,  record.userValue,
                              eventType,         static_cast<uint16_t>(itemNumber),
                              item.hszItem};
  return host::PostEvent(event);
}

}  // namespace ruzid::bridge

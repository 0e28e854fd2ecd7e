// Conversation records that close while an entry of the bridge is running
// keep their memory until the outermost entry returns.
//
// A walk that calls the host or DDESUB may find, afterwards, that the record
// it holds was closed in between (a host that calls RUZID from inside
// Tessel2, a DDE event). It tells by comparing the record's address with its
// table entry (StillOpen). That comparison is only sound while no new record
// can be given the closed record's memory, which is what this guarantees.
#ifndef RUZID_BRIDGE_RECORD_RETIREMENT_H_
#define RUZID_BRIDGE_RECORD_RETIREMENT_H_

namespace ruzid::bridge {

// Marks one activation of an entry (RUZID, the event, term and update
// entries). When the outermost one ends, the retired records are freed.
class EntryScope {
 public:
  EntryScope();
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
};

// Frees the storage of a destroyed record now, or, inside an entry, when the
// outermost entry ends. Used by ConversationRecord's operator delete.
void RetireRecordStorage(void* storage) noexcept;

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_RECORD_RETIREMENT_H_

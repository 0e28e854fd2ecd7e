// The engine's state and the steps its entry points share.
//
// Single-threaded and re-entrant: any callback may call any entry point, so
// every step that runs a callback looks its records up again afterwards, by
// handle, and copes with their having gone.
#ifndef DDEML_ENGINE_H_
#define DDEML_ENGINE_H_

#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "ddeml/advise_index.h"
#include "ddeml/call_control.h"
#include "ddeml/handle_table.h"
#include "ddeml/records.h"
#include "ddeml/string_atoms.h"

namespace ruzid::ddeml {

class Engine {
 public:
  Engine();

  HandleTable<Instance, InstanceId> instances;
  HandleTable<Conversation> conversations;
  HandleTable<ConvList> lists;
  HandleTable<DataObject> data;
  StringAtoms strings;
  std::vector<InstanceId> instanceOrder;  // creation order, for broadcasts
  std::deque<Message> queue;              // changed only through Post, Pump, EndInstance and Reset
  CallControl calls;
  uint64_t clockMs = 0;  // jumps by the timeout of a blocked transaction
  uint64_t nextLinkId = 1;
  uint64_t nextRegistrationOrder = 1;
  uint64_t nextHeldId = 1;

  // Sets inst's last error, if inst still exists.
  void Fail(InstanceId inst, UINT error);

  // Runs inst's callback; 0 if inst has gone. Exceptions stop here.
  HDDEDATA Call(InstanceId inst, UINT type, UINT format, uint32_t conv, uint32_t hsz1,
                uint32_t hsz2, uint32_t hdata, ULONG_PTR data1, ULONG_PTR data2);

  // Data objects. MakeData stores object (its item only if that names a
  // string, taking a use of it); it returns 0 when the table is full.
  uint32_t MakeData(DataObject object);
  void FreeData(uint32_t hdata);
  // Takes over a handle an application handed to the engine: returns an
  // engine-held or owner-owned copy (moved when the application gave it up).
  uint32_t AdoptData(uint32_t hdata, InstanceId newOwner, bool engineHeld);

  // Conversations.
  // Makes both sides; both are 0 when the table is full.
  ConvSides MakeConversation(const ConvParties& parties, const ConvNames& names);
  // Ends conv at once and tells the partner with XTYP_DISCONNECT before it
  // returns, as DDEML's wait for the partner's acknowledgement does.
  void Terminate(uint32_t conv);
  // The two halves of Terminate: Cut frees conv and marks its partner
  // ended, running no callback; it returns the partner to tell, or 0.
  // TellDisconnect delivers what was posted to that side before, then its
  // XTYP_DISCONNECT (unless skipped), and frees it.
  uint32_t Cut(uint32_t conv);
  void TellDisconnect(uint32_t conv);
  // Frees one side and everything it holds.
  void FreeConversation(uint32_t conv);
  void ClearHeld(Conversation& conv);

  // Advise links, kept on the server side `conv` and in the index that
  // posts use. AddLink takes a use of the link's item; EraseLink and
  // ClearLinks give it back.
  void AddLink(uint32_t conv, const AdviseLink& link);
  void EraseLink(uint32_t conv, const LinkKey& key);
  void ClearLinks(uint32_t conv);
  // The link `id` of side `conv`, or nullptr.
  AdviseLink* FindLink(uint32_t conv, LinkId id);

  // Queue.
  void Post(Message message);
  void ReleaseMessage(const Message& message);
  int Pump();

  // Advise: runs XTYP_ADVREQ for one link and posts its XTYP_ADVDATA.
  // remaining goes into the low word of dwData1 (CADV_LATEACK after a late
  // acknowledgement).
  void RunAdvise(uint32_t serverConv, LinkId link, DWORD remaining);
  // DdePostAdvise's work: XTYP_ADVREQ for every link of `names`, each
  // telling how many links of the same names and format follow it.
  void PostAdvise(const PostedNames& names);

  // Registration broadcasts to every other instance that does not skip them.
  void Broadcast(InstanceId from, UINT type, const Registration& reg);

  // Ends inst: conversations, services, lists, data, strings, queued messages.
  void EndInstance(InstanceId inst);
  void Reset();

 private:
  bool Deliver(const Message& message);
  void CountDequeued(InstanceId target);
  // Delivers, in order, the queued messages for one conversation side.
  void DeliverQueuedFor(uint32_t conv);

  // How many queued messages each instance has, so that ending an instance
  // with none leaves a long queue alone.
  std::unordered_map<InstanceId, std::size_t> queuedFor_;

  AdviseIndex adviseIndex_;
};

Engine& TheEngine();

// Handle conversions between the opaque pointer types and table values. A
// value beyond 32 bits becomes one that no table knows.
inline uint32_t Raw(const void* handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 1u : static_cast<uint32_t>(value);
}
template <typename H>
inline H As(uint32_t value) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

// Runs the body of an entry point; an exception becomes the failure value.
template <typename R, typename F>
R Guarded(R failure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace ruzid::ddeml

#endif  // DDEML_ENGINE_H_

// The records of the engine's tables: instances, conversations with their
// advise links, conversation lists, data objects and queued messages.
// Records refer to each other only by handle.
#ifndef DDEML_RECORDS_H_
#define DDEML_RECORDS_H_

#include <cstdint>
#include <vector>

#include "ddeml/ids.h"
#include "ruzid/dde.h"

namespace ruzid::ddeml {

// A registered service name: the name and the instance-specific name that
// XTYP_REGISTER and XTYP_UNREGISTER carry in hsz2. Both hold engine uses.
struct Registration {
  uint32_t service = 0;
  uint32_t instanceName = 0;
  uint64_t order = 0;  // when it was made: connects ask servers in this order
};

// The two names a conversation is on; they travel together.
struct ConvNames {
  uint32_t service = 0;
  uint32_t topic = 0;
};

// The instances at the two ends of a conversation.
struct ConvParties {
  InstanceId client = kNoInstance;
  InstanceId server = kNoInstance;
};

// The two sides of a conversation, by handle: the client's and the server's.
struct ConvSides {
  uint32_t client = 0;
  uint32_t server = 0;
};

struct Instance {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  UINT lastError = DMLERR_NO_ERROR;
  bool filterNames = true;  // DNS_FILTERON: connects only for registered names
  std::vector<Registration> services;
};

// One advise link, kept on the server side of its conversation.
struct AdviseLink {
  LinkId id = kNoLink;
  uint32_t item = 0;  // engine use
  UINT format = 0;
  UINT flags = 0;            // XTYPF_NODATA, XTYPF_ACKREQ
  bool awaitingAck = false;  // XTYPF_ACKREQ: data posted, not yet delivered
  bool changed = false;      // XTYPF_ACKREQ: data changed while awaiting
};

// What tells a side's links apart: one link per item and format.
struct LinkKey {
  uint32_t item = 0;
  UINT format = 0;
};

// A transaction that reached a blocked conversation (or whose callback
// returned CBR_BLOCK), kept on the server side until DdeEnableCallback lets
// it run again. Its client has timed out by then, so that run's answer is
// dropped. Its item holds an engine use.
struct HeldTransaction {
  uint64_t id = 0;
  UINT type = 0;
  UINT format = 0;
  UINT linkFlags = 0;  // XTYP_ADVSTART: XTYPF_NODATA, XTYPF_ACKREQ
  uint32_t item = 0;
  std::vector<BYTE> bytes;  // XTYP_POKE, XTYP_EXECUTE: the data
};

// One side of a conversation. The partner is the other side's handle, 0 once
// the partner has gone; a terminated side waits for its XTYP_DISCONNECT.
struct Conversation {
  InstanceId owner = kNoInstance;
  uint32_t partner = 0;
  InstanceId peerInstance = kNoInstance;  // the partner's instance at connect time
  bool isClient = false;
  bool terminated = false;
  uint32_t service = 0;  // engine use
  uint32_t topic = 0;    // engine use
  uint32_t list = 0;     // client side: the conversation list holding it
  std::vector<AdviseLink> links;
  // Server side: callbacks blocked (CBR_BLOCK, EC_DISABLE), the next one
  // to block again (EC_ENABLEONE), and the transactions held meanwhile.
  bool blocked = false;
  bool blockAfterOne = false;
  std::vector<HeldTransaction> held;
};

struct ConvList {
  InstanceId owner = kNoInstance;
  std::vector<uint32_t> conversations;
};

// A data object. engineHeld marks the handles the engine lends to a callback
// (the hdata of XTYP_POKE, XTYP_EXECUTE, XTYP_ADVDATA): valid only during the
// callback and never freed by an application.
struct DataObject {
  InstanceId owner = kNoInstance;
  std::vector<BYTE> bytes;
  uint32_t item = 0;  // engine use
  UINT format = 0;
  bool appOwned = false;
  bool engineHeld = false;
};

// A posted notification waiting in the queue. Its names hold engine uses and
// its data (engine-held) is freed once it has been delivered or dropped.
struct Message {
  InstanceId target = kNoInstance;
  UINT type = 0;
  UINT format = 0;
  uint32_t conversation = 0;
  uint32_t hsz1 = 0;
  uint32_t hsz2 = 0;
  uint32_t data = 0;
  ULONG_PTR data2 = 0;
  uint32_t serverConversation = 0;  // XTYP_ADVDATA: where the link lives
  LinkId link = kNoLink;
};

}  // namespace ruzid::ddeml

#endif  // DDEML_RECORDS_H_

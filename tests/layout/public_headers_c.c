/* Every public header, compiled as C11. The functions report the sizes and
 * offsets that the C compiler gives the records, for the layout test to
 * compare with what C++ sees. */
#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"
#include "ruzid/export.h"
#include "ruzid/host.h"

#include "tests/layout/public_headers_c.h"

/* The # operator stores the type's name as a string beside its size, so each entry identifies its
   own record. */
#define RECORD(T) \
  { #T, sizeof(T) }
/* The operand of sizeof is not evaluated, so the null pointer is never dereferenced. For an array
   member the size is that of the whole array. */
#define FIELD(T, f) \
  { #T, #f, offsetof(T, f), sizeof(((T*)0)->f) }

static const CRecordSize kSizes[] = {
    RECORD(HostContext),  RECORD(BridgeRequest), RECORD(ItemEntry),     RECORD(HostCallBlock),
    RECORD(EventAddress), RECORD(EventRecord),   RECORD(DdeSubRequest),
};

/* Kept by hand: a field added to a record has no entry until a FIELD line names it, while a
   renamed or removed field breaks the build here. */
static const CFieldLayout kFields[] = {
    FIELD(HostContext, hostHandle),
    FIELD(HostContext, reserved4),
    FIELD(HostContext, ownerId),
    FIELD(BridgeRequest, functionCode),
    FIELD(BridgeRequest, returnCode),
    FIELD(BridgeRequest, userValue),
    FIELD(BridgeRequest, handle),
    FIELD(BridgeRequest, serviceName),
    FIELD(BridgeRequest, topicName),
    FIELD(BridgeRequest, mode),
    FIELD(BridgeRequest, count),
    FIELD(ItemEntry, itemValue),
    FIELD(ItemEntry, itemName),
    FIELD(HostCallBlock, hostFunction),
    FIELD(HostCallBlock, hostStatus),
    FIELD(HostCallBlock, hostTarget),
    FIELD(HostCallBlock, hostObject),
    FIELD(HostCallBlock, hostHandle),
    FIELD(EventAddress, eventObject),
    FIELD(EventAddress, eventTarget),
    FIELD(EventAddress, zero),
    FIELD(EventRecord, zero0),
    FIELD(EventRecord, userValue),
    FIELD(EventRecord, eventType),
    FIELD(EventRecord, itemNumber),
    FIELD(EventRecord, hszItem),
    FIELD(EventRecord, zero14),
    FIELD(DdeSubRequest, callerName),
    FIELD(DdeSubRequest, role),
    FIELD(DdeSubRequest, unused9),
    FIELD(DdeSubRequest, functionCode),
    FIELD(DdeSubRequest, unused14),
    FIELD(DdeSubRequest, maxInstances),
    FIELD(DdeSubRequest, instanceCount),
    FIELD(DdeSubRequest, slotNumber),
    FIELD(DdeSubRequest, connectSlotNumber),
    FIELD(DdeSubRequest, data),
    FIELD(DdeSubRequest, dataLength),
    FIELD(DdeSubRequest, hData),
    FIELD(DdeSubRequest, eventHandler),
    FIELD(DdeSubRequest, returnCode),
    FIELD(DdeSubRequest, ddeError),
    FIELD(DdeSubRequest, unused16419),
    FIELD(DdeSubRequest, serverService),
    FIELD(DdeSubRequest, serverTopic),
    FIELD(DdeSubRequest, serverItem),
    FIELD(DdeSubRequest, hszServerService),
    FIELD(DdeSubRequest, hszServerTopic),
    FIELD(DdeSubRequest, hszServerItem),
    FIELD(DdeSubRequest, clientService),
    FIELD(DdeSubRequest, clientTopic),
    FIELD(DdeSubRequest, clientItem),
    FIELD(DdeSubRequest, hszClientService),
    FIELD(DdeSubRequest, hszClientTopic),
    FIELD(DdeSubRequest, hszClientItem),
    FIELD(DdeSubRequest, reserved1),
    FIELD(DdeSubRequest, hConvList),
    FIELD(DdeSubRequest, hConv),
    FIELD(DdeSubRequest, serverEnded),
    FIELD(DdeSubRequest, clientEnded),
};

/* Hands out a pointer to the static table, which stays valid for the whole run and is not to be
   freed. out must not be null. */
size_t ruzid_c_record_sizes(const CRecordSize** out) {
  *out = kSizes;
  /* Gives the entry count, here 7, and follows the table as it grows. This needs the array itself;
     the size of a pointer such as *out would give a wrong count. */
  return sizeof kSizes / sizeof kSizes[0];
}

size_t ruzid_c_field_layouts(const CFieldLayout** out) {
  *out = kFields;
  return sizeof kFields / sizeof kFields[0];
}

/* The 24-bit length accessors, as C code calls them. */
uint32_t ruzid_c_round_trip_data_length(uint32_t n) {
  /* Static, so it starts zeroed and takes no stack space. Calls share it, so two threads must not
     run this at once. */
  static DdeSubRequest request;
  ddesub_set_data_length(&request, n);
  /* 24 bits hold at most 16777215, so only an n up to that can come back unchanged. */
  return ddesub_data_length(&request);
}

// Closing one conversation ("disc"), every conversation, or every one a form
// opened ("term", "trmc" and the host's RUZID0TERM when a form ends).
#include "bridge/closing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bridge/client_operations.h"
#include "bridge/conversation_table.h"
#include "bridge/ddesub_calls.h"
#include "bridge/host/last_result.h"
#include "bridge/module_state.h"
#include "bridge/searches.h"
#include "bridge/server_operations.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {
namespace {

using Identity = std::array<uint8_t, 9>;

bool Qualifies(const ConversationRecord* record, CloseMode mode, const Identity& identity) {
  return record != nullptr && (mode == CloseMode::kAll || record->ownerId == identity);
}

}  // namespace

Outcome Disconnect(const Call& call) {
  const uint32_t handle = call.request.handle;
  const bool client = handle < kServerHandleBase;
  const Found<RecordRef> found = client ? CheckClientHandle(handle) : CheckServerHandle(handle);
  if (!found) return Outcome(found.code);
  if ((*found.value)->Kind() != (client ? Side::kClient : Side::kServer)) {
    return Outcome(RUZID_WRONG_KIND);
  }
  const int index = *HandleIndex(handle, client ? kClientHandleBase : kServerHandleBase);
  if (client) {
    CloseClient(index);
  } else {
    CloseServer(index);
  }
  return {};
}

void CloseAll(CloseMode mode, const HostContext& host) {
  // The host may call RUZID while a close makes its host requests, so the
  // identity is taken once and each entry is looked at only when reached.
  Identity identity{};
  std::copy(std::begin(host.ownerId), std::end(host.ownerId), identity.begin());
  for (int i = 0; i < kTableSize; ++i) {
    if (Qualifies(ClientAt(i), mode, identity)) CloseClient(i);
  }
  for (int i = 0; i < kTableSize; ++i) {
    if (Qualifies(ServerAt(i), mode, identity)) CloseServer(i);
  }
}

}  // namespace ruzid::bridge

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0TERM(void* hostRecord, void* /*unused*/,
                                                    void* lastByte) {
  try {
    const ruzid::bridge::dde::EntryScope scope;
    HostContext context{};
    if (hostRecord != nullptr) {
      // The form's identity: bytes 4..11 of the host's record and the byte
      // given, written into the record's ownerId (bytes 29..37).
      auto* bytes = static_cast<uint8_t*>(hostRecord);
      std::memmove(bytes + 29, bytes + 4, 8);
      if (lastByte != nullptr) bytes[37] = *static_cast<const uint8_t*>(lastByte);
      std::memcpy(&context, bytes, sizeof context);
    }
    ruzid::bridge::CloseAll(ruzid::bridge::CloseMode::kAll, context);
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}

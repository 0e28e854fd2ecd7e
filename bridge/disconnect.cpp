// "disc": closes one conversation; a handle below 2048 (all 32 bits
// compared) names a client conversation, any other a server conversation.
#include "bridge/disconnect.h"

#include "bridge/client_operations.h"
#include "bridge/conversation_table.h"
#include "bridge/server_operations.h"

namespace ruzid::bridge {

Outcome Disconnect(const Call& call) {
  const uint32_t handle = call.request.handle;
  const bool client = handle < kServerHandleBase;
  const Found<ConversationRecord*> found =
      client ? CheckClientHandle(handle) : CheckServerHandle(handle);
  if (found.value == nullptr) return Outcome(found.code);
  if (found.value->kind != (client ? kClientKind : kServerKind)) {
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

}  // namespace ruzid::bridge

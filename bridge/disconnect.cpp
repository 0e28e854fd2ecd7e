// "disc": closes one conversation; a handle below 2048 (all 32 bits
// compared) names a client conversation, any other a server conversation.
#include "bridge/disconnect.h"

#include "bridge/client_operations.h"
#include "bridge/conversation_table.h"
#include "bridge/server_operations.h"

namespace ruzid::bridge {

void Disconnect(const Call& call) {
  BridgeRequest& request = call.request;
  const bool client = request.handle < kServerHandleBase;
  ConversationRecord* record = client ? CheckClientHandle(request) : CheckServerHandle(request);
  if (record == nullptr) return;
  if (record->kind != (client ? kClientKind : kServerKind)) {
    request.returnCode = RUZID_WRONG_KIND;
    return;
  }
  const int index = *HandleIndex(request.handle, client ? kClientHandleBase : kServerHandleBase);
  if (client) {
    CloseClient(index);
  } else {
    CloseServer(index);
  }
}

}  // namespace ruzid::bridge

// One call of RUZID as the operations see it: the caller's host record and
// request (never null here) and the optional parameters 3 to 9 (null when
// the caller omitted them).
#ifndef RUZID_BRIDGE_CALL_H_
#define RUZID_BRIDGE_CALL_H_

#include <array>

#include "bridge/module_state.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

struct Call {
  HostContext& host;
  BridgeRequest& request;
  void* itemTable;
  std::array<void*, kMaxDataItems> buffers;

  ItemEntry* Items() const { return static_cast<ItemEntry*>(itemTable); }
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CALL_H_

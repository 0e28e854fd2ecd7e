#include "ddesub/handler_ref.h"

#include <vector>

namespace ruzid::ddesub {
namespace {

constexpr bool kAddressFitsField = sizeof(void*) <= sizeof(uint32_t);

// Registered handlers of a 64-bit build; reference n is entry n - 1. A
// program has few distinct handlers, and each is registered once.
std::vector<DdeSubEventHandler>& Registry() {
  static std::vector<DdeSubEventHandler> registry;
  return registry;
}

}  // namespace

DdeSubEventHandler ResolveHandler(uint32_t ref) {
  if (ref == 0) return nullptr;
  if constexpr (kAddressFitsField) {
    return reinterpret_cast<DdeSubEventHandler>(static_cast<uintptr_t>(ref));
  } else {
    const auto& registry = Registry();
    return ref <= registry.size() ? registry[ref - 1] : nullptr;
  }
}

}  // namespace ruzid::ddesub

extern "C" uint32_t RUZID_CDECL ddesub_handler_ref(DdeSubEventHandler handler) {
  using ruzid::ddesub::Registry;
  if (handler == nullptr) return 0;
  if constexpr (ruzid::ddesub::kAddressFitsField) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handler));
  } else {
    auto& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i) {
      if (registry[i] == handler) return static_cast<uint32_t>(i + 1);
    }
    try {
      registry.push_back(handler);
    } catch (...) {
      return 0;  // out of memory: no handler rather than an exception across the boundary
    }
    return static_cast<uint32_t>(registry.size());
  }
}

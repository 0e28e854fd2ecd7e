/*
 * Gives each instance a callback address of its own by stamping out one function per slot of a
 * shared table. The constructor puts a pointer to its handler in the first null slot, Start hands
 * DDEML the function compiled for that slot, and a callback then reaches the handler through the
 * table. The destructor stops the instance before clearing the slot, so callbacks during shutdown
 * still find it.
 */
#include "tools/ddepeer/dde_instance.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ruzid::ddepeer {
namespace {

// The handlers of the live instances, by entry point.
std::array<const CallHandler*, DdeInstance::kEntryPoints>& Handlers() {
  static std::array<const CallHandler*, DdeInstance::kEntryPoints> handlers{};
  return handlers;
}

template <int Entry>
HDDEDATA CALLBACK EntryPoint(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                             ULONG_PTR, ULONG_PTR) {
  const CallHandler* handler = Handlers()[Entry];
  return handler != nullptr ? (*handler)(DdeCall{type, format, conv, hsz1, hsz2, data}) : nullptr;
}

template <int... Entry>
PFNCALLBACK EntryPointOf(int entry, std::integer_sequence<int, Entry...>) {
  // The pack expands to one address per slot, so a run-time index can pick a function whose slot
  // is a compile-time constant.
  static const PFNCALLBACK kEntries[] = {&EntryPoint<Entry>...};
  return kEntries[entry];
}

}  // namespace

DdeInstance::DdeInstance(CallHandler handler) : handler_(std::move(handler)) {
  auto& handlers = Handlers();
  auto free = std::find(handlers.begin(), handlers.end(), nullptr);
  if (free != handlers.end()) {
    *free = &handler_;
    entry_ = static_cast<int>(free - handlers.begin());
  }
}

DdeInstance::~DdeInstance() {
  Stop();
  if (entry_ >= 0) {
    Handlers()[entry_] = nullptr;
  }
}

UINT DdeInstance::Start(DWORD flags) {
  if (entry_ < 0) {
    return DMLERR_SYS_ERROR;
  }
  DWORD id = 0;
  const PFNCALLBACK callback =
      EntryPointOf(entry_, std::make_integer_sequence<int, kEntryPoints>{});
  const UINT result = DdeInitializeA(&id, callback, flags, 0);
  if (result == DMLERR_NO_ERROR) {
    id_ = id;
  }
  return result;
}

bool DdeInstance::Stop() {
  if (id_ == 0) {
    return false;
  }
  const bool done = DdeUninitialize(id_) != FALSE;
  id_ = 0;
  return done;
}

}  // namespace ruzid::ddepeer

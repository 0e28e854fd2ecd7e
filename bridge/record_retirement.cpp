#include "bridge/record_retirement.h"

#include <new>

#include "bridge/conversation.h"

namespace ruzid::bridge {
namespace {

int g_entryDepth = 0;
// Retired storage, linked through its own first bytes: retiring never
// allocates, so it cannot fail.
void* g_retired = nullptr;

void FreeRetired() noexcept {
  while (g_retired != nullptr) {
    void* next = *static_cast<void**>(g_retired);
    ::operator delete(g_retired);
    g_retired = next;
  }
}

}  // namespace

EntryScope::EntryScope() {
  ++g_entryDepth;
}

EntryScope::~EntryScope() {
  if (--g_entryDepth == 0) FreeRetired();
}

void RetireRecordStorage(void* storage) noexcept {
  if (storage == nullptr) return;
  if (g_entryDepth == 0) {
    ::operator delete(storage);
    return;
  }
  *static_cast<void**>(storage) = g_retired;
  g_retired = storage;
}

void ConversationRecord::operator delete(void* storage) noexcept {
  RetireRecordStorage(storage);
}

}  // namespace ruzid::bridge

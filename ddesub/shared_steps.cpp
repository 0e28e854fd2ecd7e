#include "ddesub/shared_steps.h"

#include <algorithm>
#include <cstring>

#include "ddesub/handle_value.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {

uint32_t MakeStringHandle(uint32_t idInst, const char (&name)[DDESUB_NAME_SIZE]) {
  char buffer[DDESUB_NAME_SIZE];
  std::memcpy(buffer, name, sizeof buffer);
  // p counts positions from 1; position 1 is never examined.
  int p = DDESUB_NAME_SIZE - 1;
  while (p != 1 && static_cast<unsigned char>(buffer[p - 1]) <= 0x20) --p;
  buffer[p] = '\0';
  return ToField(DdeCreateStringHandleA(idInst, buffer, CP_WINANSI));
}

void ReportLastError(DdeSubRequest& request, uint32_t idInst) {
  request.ddeError = static_cast<uint16_t>(DdeGetLastError(idInst) & 0xFFFFu);
}

void OpenConvList(int slotIndex) {
  InstanceSlot& slot = State().slots[slotIndex];
  HCONVLIST list = DdeConnectList(slot.idInst, FromField<HSZ>(slot.hszService),
                                  FromField<HSZ>(slot.hszTopic), nullptr, nullptr);
  slot.conversation = ToField(list);
  slot.hasConvList = 1;
}

bool NameAbsent(const char (&name)[DDESUB_NAME_SIZE]) {
  return std::all_of(std::begin(name), std::end(name), [](char c) { return c == '\0'; });
}

}  // namespace ruzid::ddesub

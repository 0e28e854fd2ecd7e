#include "bridge/filter.h"

#include <algorithm>
#include <cstdint>

namespace ruzid::bridge {
namespace {

// What "filt" does to the text, told by the request's mode.
enum class FilterMode : uint8_t {
  kBlankControlCharacters,  // mode 1: control characters become spaces
  kReplaceByte,             // any other mode: one byte value becomes another
};

FilterMode ModeOf(const BridgeRequest& request) {
  return request.mode == 1 ? FilterMode::kBlankControlCharacters : FilterMode::kReplaceByte;
}

}  // namespace

Outcome FilterText(const Call& call) {
  const BridgeRequest& request = call.request;
  auto* text = static_cast<uint8_t*>(call.itemTable);
  if (text == nullptr || request.count == 0) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  if (ModeOf(request) == FilterMode::kBlankControlCharacters) {
    const uint32_t count = request.count;
    const uint32_t n = count < 0xFFFFu ? count : 0xFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
      if (text[i] < 0x20) text[i] = ' ';
    }
    return {};
  }
  const auto* find = static_cast<const uint8_t*>(call.buffers[0]);
  const auto* replacement = static_cast<const uint8_t*>(call.buffers[1]);
  if (find == nullptr || replacement == nullptr) {
    return Outcome(RUZID_MISSING_PARAMETER);
  }
  const uint8_t from = *find;
  const uint8_t to = *replacement;
  for (uint32_t i = 0; i < request.count; ++i) {
    if (text[i] == from) text[i] = to;
  }
  return {};
}

}  // namespace ruzid::bridge

#include "tools/formhost/script/script.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace ruzid::formhost {

uint32_t Command::Number(const std::string& name, uint32_t fallback) const {
  auto found = options.find(name);
  if (found == options.end()) {
    return fallback;
  }
  return static_cast<uint32_t>(found->second.number);
}

std::string Command::Text(const std::string& name) const {
  auto found = options.find(name);
  if (found == options.end()) {
    return "";
  }
  return found->second.text;
}

namespace {

struct Duration {
  uint64_t amount = 0;
  uint64_t unitMs = 0;  // 0: not a duration
};

Duration ReadDuration(const std::string& word) {
  size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) {
    ++digits;
  }
  if (digits == 0 || digits > 9) {
    return {};
  }
  const std::string unit = word.substr(digits);
  const uint64_t unitMs = unit == "ms" ? 1 : unit == "s" ? 1000 : 0;
  return {std::stoull(word.substr(0, digits)), unitMs};
}

}  // namespace

std::optional<uint32_t> ParseDuration(const std::string& word) {
  const Duration duration = ReadDuration(word);
  if (duration.unitMs == 0 || duration.amount * duration.unitMs > kLongestDurationMs) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(duration.amount * duration.unitMs);
}

bool LooksLikeDuration(const std::string& word) {
  return ReadDuration(word).unitMs != 0;
}

}  // namespace ruzid::formhost

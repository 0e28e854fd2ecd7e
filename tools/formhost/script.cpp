/*
 * Looks up a parsed command's options, with a fallback for absent ones, and turns duration words
 * into milliseconds.
 */
#include "script.h"

#include <cctype>

namespace formhost {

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

std::optional<uint32_t> ParseDuration(const std::string& word) {
  size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) {
    ++digits;
  }
  // Seven digits at most keep std::stoul within range. "5s" gives amount 5 and unit "s", so 5000;
  // "1.5s" leaves the unit ".5s" and is rejected.
  if (digits == 0 || digits > 7) {
    return std::nullopt;
  }
  uint32_t amount = static_cast<uint32_t>(std::stoul(word.substr(0, digits)));
  std::string unit = word.substr(digits);
  if (unit == "ms") {
    return amount;
  }
  if (unit == "s") {
    return amount * 1000;
  }
  return std::nullopt;
}

}  // namespace formhost

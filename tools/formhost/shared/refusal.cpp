#include "tools/formhost/shared/refusal.h"

#include <iterator>
#include <utility>

namespace ruzid::formhost {
namespace {

constexpr std::pair<Refusal, const char*> kRefusalWords[] = {{Refusal::kPoke, "poke"},
                                                             {Refusal::kExecute, "execute"},
                                                             {Refusal::kAdvise, "advise"},
                                                             {Refusal::kRequest, "request"},
                                                             {Refusal::kConnect, "connect"}};

}  // namespace

std::optional<Refusal> RefusalNamed(const std::string& word) {
  for (const auto& [refusal, name] : kRefusalWords) {
    if (word == name) {
      return refusal;
    }
  }
  return std::nullopt;
}

const char* RefusalWord(Refusal refusal) {
  for (const auto& [known, name] : kRefusalWords) {
    if (known == refusal) {
      return name;
    }
  }
  return "";
}

std::string RefusalWords() {
  std::string words;
  const size_t count = std::size(kRefusalWords);
  for (size_t i = 0; i < count; ++i) {
    words += i == 0 ? "" : i + 1 == count ? " or " : ", ";
    words += kRefusalWords[i].second;
  }
  return words;
}

}  // namespace ruzid::formhost

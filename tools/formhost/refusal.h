// The transactions a script may tell a peer's server to refuse
// ("peer NAME refuse poke"), with the words scripts write for them.
#ifndef FORMHOST_REFUSAL_H_
#define FORMHOST_REFUSAL_H_

#include <cstdint>
#include <optional>
#include <string>

namespace formhost {

enum class Refusal : uint8_t { kPoke, kExecute, kAdvise, kRequest, kConnect };

// As scripts write them ("poke", ...); nullopt for any other word.
std::optional<Refusal> RefusalNamed(const std::string& word);
const char* RefusalWord(Refusal refusal);
// Every word, for a message: "poke, execute, advise, request or connect".
std::string RefusalWords();

}  // namespace formhost

#endif  // FORMHOST_REFUSAL_H_

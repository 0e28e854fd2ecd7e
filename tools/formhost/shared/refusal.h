// The transactions a script may tell a peer's server to refuse
// ("peer NAME refuse poke"), with the words scripts write for them.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_REFUSAL_H_
#define RUZID_TOOLS_FORMHOST_SHARED_REFUSAL_H_

#include <cstdint>
#include <optional>
#include <string>

namespace ruzid::formhost {

enum class Refusal : uint8_t { kPoke, kExecute, kAdvise, kRequest, kConnect };

// As scripts write them ("poke", ...); nullopt for any other word.
std::optional<Refusal> RefusalNamed(const std::string& word);
const char* RefusalWord(Refusal refusal);
// Every word, for a message: "poke, execute, advise, request or connect".
std::string RefusalWords();

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_REFUSAL_H_

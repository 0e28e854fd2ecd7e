// A formhost script after parsing: one Command per line (a "call" line also
// owns the "item" lines that follow it). The parser has checked every name,
// number and keyword, so the interpreter can run the commands without
// further checks of the script's shape.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ruzid::formhost {

// One word of a line: a bare word, a number (decimal or 0x hex) or a quoted
// text (escapes already resolved).
struct Value {
  enum class Type { kWord, kNumber, kText };
  Type type = Type::kWord;
  std::string text;     // the word or text; for numbers the digits as written
  uint64_t number = 0;  // numbers only
};

// An "item" line under a "call": one entry of the item table, and the data
// buffer that goes with it when the line names one.
struct ItemLine {
  int line = 0;
  std::string name;                   // as written; padded to 256 bytes when sent
  bool zeroPadded = false;            // pad the name with zero bytes, not spaces
  std::optional<uint32_t> value;      // itemValue: event target or length
  std::optional<std::string> buffer;  // the buffer's contents
  std::optional<uint32_t> size;       // the buffer's length
  bool HasBuffer() const { return buffer.has_value() || size.has_value(); }
};

// What a line does. The parser's grammar gives each verb's words and the
// interpreter's table each verb's handler; neither compares the words again.
enum class Verb : uint8_t {
  kForm,
  kSet,
  kNote,
  kPump,
  kCall,
  kItem,
  kHostOs,
  kHostAnswer,
  kHostRefuse,
  kHostText,
  kHostUpdate,
  kHostTerm,
  kHostReads,
  kWaitEvent,
  kWaitPeer,
  kPeerServe,
  kPeerValue,
  kPeerRefuse,
  kPeerConnect,
  kPeerRequest,
  kPeerPoke,
  kPeerExecute,
  kPeerAdvise,
  kPeerUnadvise,
  kPeerList,
  kPeerBlock,
  kPeerResume,
  kPeerDisconnect,
  kPeerUnregister,
  kPeerEnd,
  kExpectReturnCode,
  kExpectHandle,
  kExpectCount,
  kExpectBuffer,
  kExpectValue,
  kExpectText,
  kExpectEvent,
  kExpectNoEvent,
  kExpectTrace,
  kExpectNoTrace,
  kExpectHost,
  kExpectNoHost,
  kExpectPeer,
  kRecord,
  kRecordStop,
  kExpectRegistered,
  kExpectNotRegistered,
};

// The peer verbs run from kPeerServe to kPeerEnd.
inline bool IsPeerVerb(Verb verb) {
  return verb >= Verb::kPeerServe && verb <= Verb::kPeerEnd;
}

struct Command {
  int line = 0;
  std::string source;                    // the line as written, without its comment
  std::string verb;                      // "form", "call", "host update", "expect event", ...
  Verb verbId = Verb::kNote;             // the same, as the interpreter dispatches it
  std::vector<Value> args;               // positional words after the verb
  std::map<std::string, Value> options;  // keyword options ("service", "timeout", ...)
  std::vector<ItemLine> items;           // "call" only

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  const Value& Option(const std::string& name) const { return options.at(name); }
  uint32_t Number(const std::string& name, uint32_t fallback = 0) const;
  // The option's text, or an empty text when the line does not give it.
  std::string Text(const std::string& name) const;
};

struct Script {
  std::string fileName;
  std::vector<Command> commands;
  std::vector<std::string> warnings;  // lines that can run but do not do what they seem to
};

// Durations in scripts ("5s", "250ms") in milliseconds; nullopt for what
// is no duration, or one longer than kLongestDurationMs.
inline constexpr uint32_t kLongestDurationMs = 24U * 60U * 60U * 1000U;
std::optional<uint32_t> ParseDuration(const std::string& word);
// Whether `word` is written as a duration, however long ("9999999s").
bool LooksLikeDuration(const std::string& word);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_H_

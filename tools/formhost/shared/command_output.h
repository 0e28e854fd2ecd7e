// What formhost's DDE command line prints: plain lines ("SERVICE<TAB>TOPIC",
// "ITEM=VALUE", "ok", "HH:MM:SS.mmm ITEM=VALUE"), or with --json one JSON
// object per line ending with an "end" record. Failures go to standard error
// as one line each (and, under --json, also as an "error" record).
#ifndef RUZID_TOOLS_FORMHOST_SHARED_COMMAND_OUTPUT_H_
#define RUZID_TOOLS_FORMHOST_SHARED_COMMAND_OUTPUT_H_

#include <ostream>
#include <string>

namespace ruzid::formhost {

enum class OutputStyle { kPlain, kJson };

// Where the output goes: the records, and the failures.
struct OutputStreams {
  std::ostream& out;
  std::ostream& err;
};

// One received value: the item and its bytes.
struct ItemValue {
  std::string item;
  std::string value;
};

class CommandOutput {
 public:
  CommandOutput(OutputStreams streams, OutputStyle style)
      : out_(streams.out), err_(streams.err), style_(style) {}

  // list: a service and topic that answered, and an item of its System topic.
  void Pair(const std::string& service, const std::string& topic);
  void SystemItem(const std::string& service, const ItemValue& system);
  // request: an item's value; advise: an update, with the time it came.
  void Value(const ItemValue& value);
  void Update(const std::string& time, const ItemValue& value);
  // poke and execute: accepted.
  void Accepted(const std::string& verb);
  // A failure: what failed and the DDEML error name (or another short word
  // for what happened). Returns 1, the exit status of a failed operation.
  int Failed(const std::string& what, const std::string& error);
  // A usage mistake under --json: an error record (the usage text itself goes
  // to standard error from the caller).
  void Mistake(const std::string& problem);
  // The last record under --json, with "interrupted":true when Ctrl-C
  // ended the run; nothing in plain output.
  void End(bool ok, bool interrupted = false);

 private:
  void Json(const std::string& fields);

  std::ostream& out_;
  std::ostream& err_;
  OutputStyle style_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_COMMAND_OUTPUT_H_

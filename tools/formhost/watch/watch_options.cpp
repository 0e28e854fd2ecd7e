#include "tools/formhost/watch/watch_options.h"

#include "tools/formhost/shared/transcript.h"
#include "tools/formhost/watch/hook/watch_record.h"

namespace ruzid::formhost::watch {

namespace {

std::optional<uint64_t> Whole(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// The option at args[i] with its value; i moves past the value.
std::string ReadValue(const std::vector<std::string>& args, size_t& i, WatchOptions& options) {
  const std::string& option = args[i];
  if (i + 1 >= args.size()) {
    return option + " needs a value";
  }
  const std::string& value = args[++i];
  if (option == "--service") {
    options.services.push_back(value);
    return "";
  }
  if (option == "--record") {
    options.record = value;
    return "";
  }
  const std::optional<uint64_t> number = Whole(value);
  if (!number) {
    return option + " needs a whole number, found " + ::ruzid::formhost::ShowText(value);
  }
  if (option == "--for") {
    options.seconds = number;
  } else if (option == "--count") {
    options.count = number;
  } else if (option == "--bytes") {
    options.shownBytes = static_cast<uint32_t>(*number);
  } else if (*number < 2 || *number > kMostSlots) {
    return "--ring needs a number from 2 to " + std::to_string(kMostSlots) + ", found " + value;
  } else {
    options.ringSlots = static_cast<uint32_t>(*number);
  }
  return "";
}

}  // namespace

std::string ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& options) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--json" || option == "--help") {
      (option == "--json" ? options.json : options.help) = true;
    } else if (option == "--service" || option == "--record" || option == "--for" ||
               option == "--count" || option == "--bytes" || option == "--ring") {
      std::string problem = ReadValue(args, i, options);
      if (!problem.empty()) {
        return problem;
      }
    } else if (option.rfind("--", 0) == 0) {
      return "unknown option " + ::ruzid::formhost::ShowText(option) + " for watch";
    } else {
      return "watch takes no arguments, only options; " + ::ruzid::formhost::ShowText(option) +
             " is extra";
    }
  }
  return "";
}

}  // namespace ruzid::formhost::watch

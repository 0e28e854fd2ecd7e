// Raw records as the hook writes them, a desktop that a test describes,
// and the watch's lines with a clock that shows the tick itself.
#ifndef RUZID_TESTS_FORMHOST_WATCH_WATCH_FIXTURE_H_
#define RUZID_TESTS_FORMHOST_WATCH_WATCH_FIXTURE_H_

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formhost/watch/hook/watch_record.h"
#include "tools/formhost/watch/watch_decoder.h"
#include "tools/formhost/watch/watch_lines.h"

namespace ruzid::formhost::watch {

class FakeDesktop : public Desktop {
 public:
  void Window(uint32_t window, uint32_t process) { processes_[window] = process; }
  void Program(uint32_t process, const std::string& name) { programs_[process] = name; }
  void Gone(uint32_t window) { gone_.insert(window); }

  uint32_t ProcessOfWindow(uint32_t window) const override {
    const auto found = processes_.find(window);
    return found == processes_.end() ? 0 : found->second;
  }
  std::string ProgramOf(uint32_t process) const override {
    const auto found = programs_.find(process);
    return found == programs_.end() ? "" : found->second;
  }
  bool WindowExists(uint32_t window) const override { return gone_.count(window) == 0; }
  std::string RegisteredFormatName(uint16_t format) const override {
    return format == 0xC101 ? "XlTable" : "";
  }

 private:
  std::map<uint32_t, uint32_t> processes_;
  std::map<uint32_t, std::string> programs_;
  std::set<uint32_t> gone_;
};

// One record: the message, who got it from whom, and its fields.
class RawRecord {
 public:
  RawRecord(DdeMessage message, uint32_t receiver, uint32_t sender)
      : record_(std::make_unique<WatchRecord>()) {
    std::memset(record_.get(), 0, sizeof(WatchRecord));
    record_->message = static_cast<uint32_t>(message);
    record_->arrival = static_cast<uint32_t>(Arrival::kPosted);
    record_->receiver = receiver;
    record_->sender = sender;
  }
  RawRecord& Sent() {
    record_->arrival = static_cast<uint32_t>(Arrival::kSent);
    return *this;
  }
  RawRecord& At(uint32_t tick, uint32_t process) {
    record_->tick = tick;
    record_->process = process;
    return *this;
  }
  RawRecord& Names(const std::string& name1, const std::string& name2 = "") {
    std::strncpy(record_->name1, name1.c_str(), kAtomNameBytes - 1);
    std::strncpy(record_->name2, name2.c_str(), kAtomNameBytes - 1);
    return *this;
  }
  RawRecord& Flags(uint16_t flags, uint16_t format) {
    record_->flags = flags;
    record_->format = format;
    return *this;
  }
  // A value the message carried: `length` bytes, of which `bytes` are in
  // the record. The data handle (low) is set, as for real data.
  RawRecord& Value(const std::string& bytes, uint32_t length) {
    record_->low = 0x00123456;
    record_->valueLength = length;
    record_->copied = static_cast<uint32_t>(bytes.size());
    std::memcpy(record_->value, bytes.data(), bytes.size());
    return *this;
  }
  RawRecord& Value(const std::string& bytes) {
    return Value(bytes, static_cast<uint32_t>(bytes.size()));
  }
  const WatchRecord& Get() const { return *record_; }

 private:
  std::unique_ptr<WatchRecord> record_;
};

// The decoder and its readable (or JSON) lines, each kept as one string.
class WatchedLines {
 public:
  explicit WatchedLines(std::vector<std::string> services = {},
                        LineStyle style = LineStyle::kReadable, uint32_t shownBytes = 64)
      : lines_(out_, style, shownBytes, [](uint32_t tick) { return "t" + std::to_string(tick); }),
        decoder_(desktop_, lines_, std::move(services)) {}

  FakeDesktop& Desk() { return desktop_; }
  Decoder& Decode() { return decoder_; }
  WatchLines& Lines() { return lines_; }
  void Take(const RawRecord& record) { decoder_.Take(record.Get()); }
  std::vector<std::string> Output() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

 private:
  FakeDesktop desktop_;
  std::ostringstream out_;
  WatchLines lines_;
  Decoder decoder_;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_TESTS_FORMHOST_WATCH_WATCH_FIXTURE_H_

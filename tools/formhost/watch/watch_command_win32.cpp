// formhost watch on Windows and Wine: makes the ring, installs the hooks,
// decodes what they write until Ctrl-C, --for or --count, then removes the
// hooks, shows what was still waiting and writes the end record (and the
// script of --record).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/transcript.h"
#include "tools/formhost/watch/watch_command.h"
#include "tools/formhost/watch/watch_decoder.h"
#include "tools/formhost/watch/watch_desktop_win32.h"
#include "tools/formhost/watch/watch_hooks_win32.h"
#include "tools/formhost/watch/watch_lines.h"
#include "tools/formhost/watch/watch_ring_win32.h"
#include "tools/formhost/watch/watch_script.h"

namespace ruzid::formhost::watch {

namespace {

constexpr DWORD kRoundMs = 10;         // between looks at the ring
constexpr DWORD kWindowCheckMs = 200;  // between looks for windows gone

// The time of day of a tick: the watch's start, moved on by the ticks since.
TickClock MakeClock() {
  SYSTEMTIME start;
  GetLocalTime(&start);
  const DWORD startTick = GetTickCount();
  const uint64_t startMs =
      ((static_cast<uint64_t>(start.wHour) * 60 + start.wMinute) * 60 + start.wSecond) * 1000 +
      start.wMilliseconds;
  return [startMs, startTick](uint32_t tick) {
    const uint64_t ms = (startMs + static_cast<int32_t>(tick - startTick)) % (24ULL * 3600 * 1000);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                  static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                  static_cast<unsigned>(ms % 1000));
    return std::string(text);
  };
}

// Both the lines and the script hear everything.
class BothListeners : public WatchListener {
 public:
  BothListeners(WatchListener& first, WatchListener* second) : first_(first), second_(second) {}
  void Conversation(const ShownConversation& c) override {
    first_.Conversation(c);
    if (second_ != nullptr) second_->Conversation(c);
  }
  void Message(const ShownConversation& c, const ShownMessage& m) override {
    first_.Message(c, m);
    if (second_ != nullptr) second_->Message(c, m);
  }
  void Initiate(const ShownMessage& m) override {
    first_.Initiate(m);
    if (second_ != nullptr) second_->Initiate(m);
  }
  void Ended(const ShownConversation& c, const ShownEnd& e) override {
    first_.Ended(c, e);
    if (second_ != nullptr) second_->Ended(c, e);
  }
  void Service(const ShownService& s) override {
    first_.Service(s);
    if (second_ != nullptr) second_->Service(s);
  }
  void Lost(uint32_t tick, uint64_t count, uint64_t total) override {
    first_.Lost(tick, count, total);
    if (second_ != nullptr) second_->Lost(tick, count, total);
  }

 private:
  WatchListener& first_;
  WatchListener* second_;
};

// One watch at a time on the desktop: it holds this mutex while it runs.
class RunningWatch {
 public:
  RunningWatch() : mutex_(CreateMutexA(nullptr, FALSE, kRunningName)) {}
  ~RunningWatch() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  RunningWatch(const RunningWatch&) = delete;
  RunningWatch& operator=(const RunningWatch&) = delete;
  bool Take() {
    const DWORD got = mutex_ == nullptr ? WAIT_FAILED : WaitForSingleObject(mutex_, 0);
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    return held_;
  }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

bool CanWrite(const std::string& path) {
  const std::string probe = path + ".part";
  {
    std::ofstream file(probe, std::ios::binary | std::ios::trunc);
    if (!file) return false;
  }
  std::remove(probe.c_str());
  return true;
}

// The whole file or none: written beside it, then renamed over it.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  return !error;
}

// What a running watch holds, set up in this order.
struct Equipment {
  WatchRing ring;
  ServiceListener services;
  WatchHooks hooks;
};

// Empty when the hooks are in place, else why not.
std::string SetUp(Equipment& equipment, const WatchOptions& options) {
  std::string failure =
      equipment.ring.Open(options.ringSlots == 0 ? kMostSlots : options.ringSlots);
  if (failure.empty()) failure = equipment.services.Start();
  if (failure.empty()) {
    equipment.ring.SetActive(true);
    failure = equipment.hooks.Install();
  }
  return failure;
}

// Everything heard and written since the last call, to the decoder.
void Drain(Equipment& equipment, Decoder& decoder) {
  for (const ShownService& service : equipment.services.Take()) decoder.Service(service);
  const uint64_t lost =
      equipment.ring.Drain([&](const WatchRecord& record) { decoder.Take(record); });
  decoder.Lost(GetTickCount(), lost);
}

// Decodes until Ctrl-C (true), --count or --for (false).
bool DecodeUntilStopped(const WatchOptions& options, Equipment& equipment, Decoder& decoder,
                        const WatchLines& lines) {
  const DWORD started = GetTickCount();
  DWORD lastCheck = started;
  for (;;) {
    Drain(equipment, decoder);
    const DWORD now = GetTickCount();
    if (now - lastCheck >= kWindowCheckMs) {
      decoder.Poll(now);
      lastCheck = now;
    }
    if (::ruzid::formhost::Interrupted()) return true;
    if ((options.count && lines.MessagesShown() >= *options.count) ||
        (options.seconds && now - started >= *options.seconds * 1000)) {
      return false;
    }
    Sleep(kRoundMs);
  }
}

// Removes the hooks, shows what was still waiting, ends the output. 1 when
// a hook could not be removed.
int TearDown(Equipment& equipment, Decoder& decoder, WatchLines& lines, bool interrupted,
             std::ostream& err) {
  equipment.ring.SetActive(false);
  int status = 0;
  for (const std::string& failed : equipment.hooks.Remove()) {
    err << "formhost: " << failed << "\n";
    status = 1;
  }
  Drain(equipment, decoder);
  decoder.Finish(GetTickCount());
  lines.End(interrupted, decoder.LostTotal());
  return status;
}

}  // namespace

int Watch(const WatchOptions& options, ::ruzid::formhost::OutputStreams streams) {
  if (!options.record.empty() && !CanWrite(options.record)) {
    streams.err << "formhost: cannot write " << ::ruzid::formhost::ShowText(options.record) << "\n";
    return 1;
  }
  RunningWatch running;
  if (!running.Take()) {
    streams.err << "formhost: cannot watch: another formhost watch is running on this desktop\n";
    return 1;
  }
  Equipment equipment;
  const std::string failure = SetUp(equipment, options);
  if (!failure.empty()) {
    streams.err << "formhost: cannot watch: " << ::ruzid::formhost::EscapeLine(failure) << "\n";
    return 1;
  }
  const TickClock clock = MakeClock();
  WatchLines lines(streams.out, options.json ? LineStyle::kJson : LineStyle::kReadable,
                   options.shownBytes, clock);
  WatchScript script(clock);
  BothListeners listeners(lines, options.record.empty() ? nullptr : &script);
  const WindowsDesktop desktop;
  Decoder decoder(desktop, listeners, options.services);
  streams.err << "formhost: watching the desktop's DDE conversations; Ctrl-C ends it\n";
  streams.err.flush();
  const bool interrupted = DecodeUntilStopped(options, equipment, decoder, lines);
  int status = TearDown(equipment, decoder, lines, interrupted, streams.err);
  if (!options.record.empty() && !WriteWhole(options.record, script.Script())) {
    streams.err << "formhost: cannot write " << ::ruzid::formhost::ShowText(options.record) << "\n";
    status = 1;
  }
  return status;
}

}  // namespace ruzid::formhost::watch

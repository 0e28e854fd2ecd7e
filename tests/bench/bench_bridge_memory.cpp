// The memory a form's servers take: as many server conversations as DDESUB's
// ten instance slots allow (of 32 asked for), six items each, every item
// holding a 16 KiB value with one peer advise link, measured as the peak
// and the steady state of the heap beside the sizes the records should
// take; then 100000 "updt" calls, after which the heap must not have grown,
// and 900000 more, over which the heap's peak must stay within 5% of its
// peak over the first 100000. Each row carries its target and whether the
// measurement holds it.
//
// Every operator new and delete of the process (bridge, DDESUB, engine)
// goes through the counting versions below.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/bench/bench_world.h"

namespace {

// Live and peak bytes handed out by operator new, each block carrying its
// size in a header of its own.
struct HeapCount {
  int64_t live = 0;
  int64_t peak = 0;
};
HeapCount heap;

constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(size_t size) noexcept {
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  heap.live += static_cast<int64_t>(size);
  if (heap.live > heap.peak) heap.peak = heap.live;
  return static_cast<char*>(raw) + kHeader;
}

void CountedFree(void* p) noexcept {
  if (p == nullptr) return;
  char* raw = static_cast<char*>(p) - kHeader;
  size_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  heap.live -= static_cast<int64_t>(size);
  std::free(raw);
}

void* CountedNew(size_t size) {
  void* p = CountedAlloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) {
  return CountedNew(size);
}
void* operator new[](size_t size) {
  return CountedNew(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}

namespace ruzid::bench {
namespace {

constexpr int kAsked = 32;
constexpr int kItems = 6;
constexpr uint32_t kValueSize = 16384;
constexpr int kWarmUpdates = 1000;
constexpr int kUpdates = 100000;
constexpr int kMoreUpdates = 900000;  // to a million in all
// What a server record should take: its header and room for count + 1
// item entries, and one value block per item.
constexpr int64_t kRecordBytes = 616 + 284 * kItems;
constexpr int64_t kConversationBytes = kRecordBytes + int64_t{kItems} * kValueSize;

struct Row {
  std::string what;
  int64_t measured;
  std::string target;
  bool holds;
};

Row AtMost(std::string what, int64_t measured, int64_t limit) {
  return {std::move(what), measured, "<= " + std::to_string(limit), measured <= limit};
}
Row Exactly(std::string what, int64_t measured, int64_t expected) {
  return {std::move(what), measured, "= " + std::to_string(expected), measured == expected};
}

// "updt" of item k of a server with a value of kValueSize bytes.
void Update(HostContext& context, uint32_t handle, const std::string& name,
            std::vector<uint8_t>& value) {
  ItemEntry entry{};
  entry.itemValue = kValueSize;
  SetField(entry.itemName, name);
  BridgeRequest r = Form::Request("updt", handle, 1);
  RUZID(&context, &r, &entry, value.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

int Run(const std::string& out) {
  ResetWorld();
  std::vector<Row> rows;
  {
    HostContext context{};
    std::memcpy(context.ownerId, "BENCHFORM", 9);
    std::vector<uint8_t> value(kValueSize, 'v');
    PeerClient client;
    Form form;
    const int64_t base = heap.live;
    heap.peak = heap.live;

    // Open the servers, each item with its value and one advise link.
    std::vector<uint32_t> handles;
    const std::vector<std::string> names = ItemNames(Names::kShort, kItems);
    for (int i = 0; i < kAsked; ++i) {
      const std::string n = std::to_string(i + 1);
      const uint32_t h = form.Open("srvr", "MSVC" + n, "MTOP" + n, names, 3);
      if (h == 0) continue;
      handles.push_back(h);
      const HCONV conv = client.Connect("MSVC" + n, "MTOP" + n);
      for (const std::string& name : names) {
        client.StartAdvise(conv, name);
        Update(context, h, name, value);
      }
      ddeml_pump();
    }
    const int64_t opened = static_cast<int64_t>(handles.size());
    const int64_t peakOpen = heap.peak - base;
    const int64_t steady = heap.live - base;
    // The records' own size and a tenth more for the containers that hold
    // them and for the engine's conversations and links.
    const int64_t records = opened * kConversationBytes;
    rows.push_back(Exactly("server conversations opened (of 32 asked)", opened, DDESUB_MAX_SLOTS));
    rows.push_back(AtMost("peak while opening (bytes)", peakOpen, records + records / 10));
    rows.push_back(AtMost("steady after opening (bytes)", steady, records + records / 10));

    // "updt" calls over every item, each advised to its link: a first
    // thousand, in which containers may still reach their working size,
    // then 100000 more, over which the heap must stay as it is.
    int updates = 0;
    auto updateAll = [&](int n) {
      for (int u = 0; u < n; ++u, ++updates) {
        const size_t s = static_cast<size_t>(updates) % handles.size();
        const size_t k =
            static_cast<size_t>(updates / static_cast<int>(handles.size())) % names.size();
        value[0] = static_cast<uint8_t>('a' + updates % 26);
        Update(context, handles[s], names[k], value);
        ddeml_pump();
      }
    };
    int64_t before = heap.live;
    updateAll(kWarmUpdates);
    // A value and its data handle in flight, at most.
    rows.push_back(AtMost("growth over the first 1000 updt (bytes)", heap.live - before,
                          2 * int64_t{kValueSize}));
    heap.peak = heap.live;
    before = heap.live;
    updateAll(kUpdates);
    const int64_t peakFirst = heap.peak - base;
    rows.push_back(AtMost("growth over the next 100000 updt (bytes)", heap.live - before, 4096));
    rows.push_back(AtMost("peak above steady during them (bytes)", heap.peak - before,
                          2 * int64_t{kValueSize}));
    heap.peak = heap.live;
    updateAll(kMoreUpdates);
    rows.push_back(AtMost("peak over 1e6 updt (bytes; 5% over that of 1e5)", heap.peak - base,
                          peakFirst + peakFirst / 20));
    rows.push_back(Exactly("advise data received", static_cast<int64_t>(client.advised()),
                           opened * kItems + kWarmUpdates + kUpdates + kMoreUpdates));
  }
  ResetWorld();

  std::FILE* csv = out.empty() ? nullptr : std::fopen(out.c_str(), "w");
  for (const Row& r : rows) {
    const char* mark = r.holds ? "holds" : "MISSED";
    std::printf("%-50s %14lld %16s %s\n", r.what.c_str(), static_cast<long long>(r.measured),
                r.target.c_str(), mark);
    if (csv != nullptr) {
      std::fprintf(csv, "%s,%lld,%s,%s\n", r.what.c_str(), static_cast<long long>(r.measured),
                   r.target.c_str(), mark);
    }
  }
  if (csv != nullptr) std::fclose(csv);
  return 0;
}

}  // namespace
}  // namespace ruzid::bench

// Takes --memory_out=FILE; other flags (those run.sh gives every benchmark)
// are ignored.
int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--memory_out=", 0) == 0) out = std::string(arg.substr(13));
  }
  return ruzid::bench::Run(out);
}

// The memory a form's servers take: as many server conversations as DDESUB's
// ten instance slots allow (of 32 asked for), six items each, every item
// holding a 16 KiB value with one peer advise link, measured as the peak
// and the steady state of the heap beside the sizes the records should
// take; then 100000 "updt" calls, after which the heap must not have grown.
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
// What a server record should take: its header and room for count + 1
// item entries, and one value block per item.
constexpr int64_t kRecordBytes = 616 + 284 * kItems;
constexpr int64_t kConversationBytes = kRecordBytes + int64_t{kItems} * kValueSize;

struct Row {
  std::string what;
  int64_t measured;
  int64_t expected;  // 0: nothing to compare with
};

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
    rows.push_back({"server conversations opened (of 32 asked)", opened, kAsked});
    rows.push_back({"peak while opening (bytes)", peakOpen, opened * kConversationBytes});
    rows.push_back({"steady after opening (bytes)", steady, opened * kConversationBytes});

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
    rows.push_back({"growth over the first 1000 updt (bytes)", heap.live - before, 0});
    heap.peak = heap.live;
    before = heap.live;
    updateAll(kUpdates);
    rows.push_back({"growth over the next 100000 updt (bytes)", heap.live - before, 0});
    rows.push_back({"peak above steady during them (bytes)", heap.peak - before, 0});
    rows.push_back({"advise data received", static_cast<int64_t>(client.advised()),
                    opened * kItems + kWarmUpdates + kUpdates});
  }
  ResetWorld();

  std::FILE* csv = out.empty() ? nullptr : std::fopen(out.c_str(), "w");
  std::printf("\n%-44s %14s %14s\n", "memory", "measured", "expected");
  for (const Row& r : rows) {
    std::printf("%-44s %14lld %14lld\n", r.what.c_str(), static_cast<long long>(r.measured),
                static_cast<long long>(r.expected));
    if (csv != nullptr) {
      std::fprintf(csv, "%s,%lld,%lld\n", r.what.c_str(), static_cast<long long>(r.measured),
                   static_cast<long long>(r.expected));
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

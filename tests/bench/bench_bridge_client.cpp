// A form's client operations beside a peer client doing the same DDEML work
// directly, against the same peer server: "rqst" of one and of six items,
// "poke", "xqt ", "recv" of six stored values, "clnt" with "disc", and
// DDESUB's Request alone beside DdeClientTransaction alone. Each runs with
// 0, 1, 10 and 31 other conversations open, and with item names that differ
// only in their last byte. The one-item operations address the last of six
// items, so that every item lookup walks past the other five.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzid/ddesub.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_world.h"

namespace ruzid::bench {
namespace {

constexpr char kService[] = "BSVC";
constexpr char kTopic[] = "BTOP";
constexpr char kValue[] = "123.45";  // what the peer server answers
constexpr uint8_t kReply[] = "123.45";
constexpr uint8_t kPokeText[] = "42.5    ";     // sent as "42.5" and a zero byte
constexpr uint8_t kCommand[] = "[Cmd(1)]    ";  // sent as "[Cmd(1)]" and a zero byte
constexpr int kItems = 6;

// What each benchmark varies.
struct Shape {
  int others = 0;
  Names names = Names::kShort;
  size_t valueSize = 0;  // of the peer server's values; 0: kValue
};

// The value the peer server holds for every item.
std::string ValueOf(const Shape& shape) {
  return shape.valueSize == 0 ? std::string(kValue) : std::string(shape.valueSize, 'v');
}

// The form's other conversations, opened before the measured one so that a
// table walk passes them: as many client conversations as the instance
// slots leave room for, the rest peer conversations to the same server.
void OpenOthers(Form& form, PeerClient& peers, const Shape& shape,
                const std::vector<std::string>& names) {
  for (int i = 0; i < FormOthers(shape.others); ++i) form.Open("clnt", kService, kTopic, names, 1);
  peers.OpenIdle(shape.others - FormOthers(shape.others), kService, kTopic);
}

// Runs body in a fresh world against the peer server of six items, with the
// form's other conversations open (see OpenOthers).
template <typename Body>
void WithForm(const Shape& shape, Body body) {
  ResetWorld();
  {
    const std::vector<std::string> names = ItemNames(shape.names);
    PeerServer server(kService, kTopic, names, ValueOf(shape));
    PeerClient peers;
    Form form;
    OpenOthers(form, peers, shape, names);
    body(names, server, form);
  }
  ResetWorld();
}

// Runs body in a fresh world against the peer server of six items, with a
// peer client that has shape.others conversations to it open.
template <typename Body>
void WithPeer(const Shape& shape, Body body) {
  WithPeerServer(kService, kTopic, ValueOf(shape).c_str(), shape.names, shape.others, body);
}

// The entries of a data request: the last item alone, or all six.
std::vector<std::string> EntriesFor(int count, const std::vector<std::string>& names) {
  if (count == 1) return {names.back()};
  return names;
}

// True when buffer i of the form begins with text, as far as the buffer
// holds it.
bool BufferHolds(Form& form, size_t i, std::string_view text) {
  return std::memcmp(form.buffer(i), text.data(), std::min(text.size(), Form::kBufferSize)) == 0;
}

// ---- "rqst" ----

void BridgeRqst(benchmark::State& state, int count, Shape shape) {
  WithForm(shape, [&](const auto& names, auto&, auto& form) {
    const uint32_t handle = form.Open("clnt", kService, kTopic, names, 1);
    form.SetItems(EntriesFor(count, names), 16);
    BridgeRequest check = Form::Request("rqst", handle, static_cast<uint32_t>(count));
    form.Call(check);
    if (handle == 0 || check.count != static_cast<uint32_t>(count) ||
        !BufferHolds(form, static_cast<size_t>(count - 1), ValueOf(shape))) {
      state.SkipWithError("rqst did not deliver the values");
    }
    // The form calls again with its request as the bridge left it.
    MeasureLoop(state, [&] {
      for (int i = 0; i < count; ++i) form.items()[i].itemValue = 16;
      form.Call(check);
    });
    if (check.returnCode != RUZID_OK || check.count != static_cast<uint32_t>(count))
      state.SkipWithError("a repeated rqst failed");
  });
}

void RawRqst(benchmark::State& state, int count, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto& client) {
    const HCONV conv = client.Connect(kService, kTopic);
    std::vector<HSZ> items;
    for (const std::string& n : EntriesFor(count, names)) items.push_back(client.Hsz(n));
    // The whole value is read, as a client that wants it does.
    const std::string value = ValueOf(shape);
    std::vector<BYTE> buffer(std::max<size_t>(16, value.size() + 1));
    MeasureLoop(state, [&] {
      for (HSZ item : items) {
        const HDDEDATA h =
            DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 10000, nullptr);
        DdeGetData(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        DdeFreeDataHandle(h);
      }
    });
    if (std::memcmp(buffer.data(), value.c_str(), value.size() + 1) != 0)
      state.SkipWithError("request got no value");
  });
}

// ---- "poke" and "xqt " ----

void BridgeSend(benchmark::State& state, bool execute, Shape shape) {
  WithForm(shape, [&](const auto& names, auto&, auto& form) {
    // An execute goes on a conversation without items, as buffer 1.
    const uint32_t handle =
        form.Open("clnt", kService, kTopic, execute ? std::vector<std::string>{} : names, 1);
    const uint8_t* text = execute ? kCommand : kPokeText;
    const size_t length = (execute ? sizeof kCommand : sizeof kPokeText) - 1;
    form.SetItems(execute ? std::vector<std::string>{} : EntriesFor(1, names),
                  static_cast<uint32_t>(length));
    form.items()[0].itemValue = static_cast<uint32_t>(length);
    form.SetBuffer(0, std::string_view(reinterpret_cast<const char*>(text), length));
    const char* code = execute ? "xqt " : "poke";
    BridgeRequest check = Form::Request(code, handle, 1);
    form.Call(check);
    if (handle == 0 || check.returnCode != RUZID_OK) state.SkipWithError("the form could not send");
    // The form calls again with its request as the bridge left it.
    MeasureLoop(state, [&] { form.Call(check); });
    if (check.returnCode != RUZID_OK || check.count != 1) state.SkipWithError("a repeat failed");
  });
}

void RawSend(benchmark::State& state, bool execute, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto& client) {
    const HCONV conv = client.Connect(kService, kTopic);
    const HSZ item = client.Hsz(names.back());
    std::array<BYTE, 16> text{};
    const char* source = execute ? "[Cmd(1)]" : "42.5";
    const DWORD length = static_cast<DWORD>(std::strlen(source) + 1);
    std::memcpy(text.data(), source, length);
    MeasureLoop(state, [&] {
      const HDDEDATA ack = execute ? DdeClientTransaction(text.data(), length, conv, nullptr, 0,
                                                          XTYP_EXECUTE, 10000, nullptr)
                                   : DdeClientTransaction(text.data(), length, conv, item, CF_TEXT,
                                                          XTYP_POKE, 10000, nullptr);
      benchmark::DoNotOptimize(ack);
    });
  });
}

// ---- "recv" ----

void BridgeReceive(benchmark::State& state, Shape shape) {
  WithForm(shape, [&](const auto& names, auto& server, auto& form) {
    const uint32_t handle = form.Open("clnt", kService, kTopic, names, 0);
    for (size_t k = 0; k < names.size(); ++k)
      DdePostAdvise(server.inst(), server.topic(), server.item(k));
    ddeml_pump();
    form.SetItems(names, 16);
    BridgeRequest check = Form::Request("recv", handle, kItems);
    form.Call(check);
    if (handle == 0 || check.count != kItems || !BufferHolds(form, kItems - 1, kValue))
      state.SkipWithError("recv did not deliver the advised values");
    // The form calls again with its request as the bridge left it.
    MeasureLoop(state, [&] {
      for (int i = 0; i < kItems; ++i) form.items()[i].itemValue = 16;
      form.Call(check);
    });
    if (check.count != kItems) state.SkipWithError("a repeated recv failed");
  });
}

// A peer client that keeps six received values as its own data handles and
// copies them out into six buffers, padded with spaces as a form's are.
void RawReceive(benchmark::State& state, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto& client) {
    client.Connect(kService, kTopic);
    std::array<HDDEDATA, kItems> held{};
    for (int k = 0; k < kItems; ++k) {
      held[static_cast<size_t>(k)] =
          DdeCreateDataHandle(client.inst(), const_cast<LPBYTE>(kReply), sizeof kReply, 0,
                              client.Hsz(names[static_cast<size_t>(k)]), CF_TEXT, HDATA_APPOWNED);
    }
    std::array<std::array<BYTE, 16>, kItems> buffers{};
    MeasureLoop(state, [&] {
      for (size_t k = 0; k < held.size(); ++k) {
        const DWORD n =
            DdeGetData(held[k], buffers[k].data(), static_cast<DWORD>(buffers[k].size()), 0);
        std::memset(buffers[k].data() + n, ' ', buffers[k].size() - n);
      }
      benchmark::ClobberMemory();
    });
  });
}

// ---- "clnt" with "disc" ----

void BridgeOpenClose(benchmark::State& state, Shape shape) {
  WithForm(shape, [&](const auto& names, auto&, auto& form) {
    form.SetItems(names, 100);
    const BridgeRequest open = Form::OpenRequest("clnt", kService, kTopic, names.size(), 0);
    const BridgeRequest close = Form::Request("disc");
    MeasureLoop(state, [&] {
      const uint32_t handle = form.Open(open);
      BridgeRequest r = close;
      r.handle = handle;
      form.Call(r);
      if (handle == 0 || r.returnCode != RUZID_OK) state.SkipWithError("clnt or disc failed");
    });
  });
}

HDDEDATA CALLBACK IgnoreAll(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

// What "clnt" and "disc" do in DDEML terms: an instance (only while no other
// conversation of the form keeps one), the name handles, a conversation list
// with an advise link per item on each conversation, then all of it undone.
void RawOpenClose(benchmark::State& state, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto&) {
    const bool ownInstance = shape.others == 0;
    DWORD kept = 0;
    if (!ownInstance) DdeInitializeA(&kept, IgnoreAll, APPCMD_CLIENTONLY, 0);
    MeasureLoop(state, [&] {
      DWORD inst = kept;
      if (ownInstance) DdeInitializeA(&inst, IgnoreAll, APPCMD_CLIENTONLY, 0);
      const HSZ service = DdeCreateStringHandleA(inst, kService, CP_WINANSI);
      const HSZ topic = DdeCreateStringHandleA(inst, kTopic, CP_WINANSI);
      const HCONVLIST list = DdeConnectList(inst, service, topic, nullptr, nullptr);
      std::array<HSZ, kItems> items{};
      for (size_t k = 0; k < items.size(); ++k) {
        items[k] = DdeCreateStringHandleA(inst, names[k].c_str(), CP_WINANSI);
        for (HCONV c = DdeQueryNextServer(list, nullptr); c != nullptr;
             c = DdeQueryNextServer(list, c)) {
          DdeClientTransaction(nullptr, 0, c, items[k], CF_TEXT, XTYP_ADVSTART, 0, nullptr);
        }
      }
      for (HSZ item : items) DdeFreeStringHandle(inst, item);
      DdeFreeStringHandle(inst, topic);
      DdeFreeStringHandle(inst, service);
      DdeDisconnectList(list);
      if (ownInstance) DdeUninitialize(inst);
      if (list == nullptr) state.SkipWithError("no conversation");
    });
  });
}

// ---- DDESUB's Request alone ----

DdeSubRequest& WorkBlock() {
  static DdeSubRequest block;
  return block;
}

void CallDdeSub(DdeSubRequest& block, uint16_t code) {
  std::memcpy(block.callerName, "BENCH   ", 8);
  block.functionCode = code;
  DDESUB(&block);
}

void DdeSubRequestAlone(benchmark::State& state, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto&) {
    DdeSubRequest& w = WorkBlock();
    w = DdeSubRequest{};
    w.role = DDESUB_ROLE_CLIENT;
    SetField(w.clientService, kService);
    SetField(w.clientTopic, kTopic);
    CallDdeSub(w, DDESUB_INITIALIZE);
    const uint8_t slot = w.slotNumber;
    w.hConv = 0;
    CallDdeSub(w, DDESUB_QUERY_NEXT_SERVER);
    const uint32_t conv = w.hConv;
    SetField(w.clientItem, names.back());
    CallDdeSub(w, DDESUB_CREATE_ITEM_HANDLE);
    const uint32_t item = w.hszClientItem;
    if (w.returnCode != DDESUB_RC_OK || conv == 0 || item == 0)
      state.SkipWithError("no DDESUB conversation");
    MeasureLoop(state, [&] {
      w.slotNumber = slot;
      w.role = DDESUB_ROLE_CLIENT;
      w.hConv = conv;
      w.hszClientItem = item;
      w.hData = 0;
      CallDdeSub(w, DDESUB_REQUEST);
    });
    if (ddesub_data_length(&w) != sizeof kValue - 1) state.SkipWithError("Request got no value");
  });
}

void RawTransactionAlone(benchmark::State& state, Shape shape) {
  RawRqst(state, 1, shape);
}

// ---- Registration ----

void RegisterAll() {
  const int othersCounts[] = {0, 1, 10, 31};
  struct Op {
    const char* label;
    std::function<void(benchmark::State&, Shape)> bridge;
    std::function<void(benchmark::State&, Shape)> raw;
    bool byNames;
  };
  const std::vector<Op> ops = {
      {"rqst 1 item", [](auto& s, Shape sh) { BridgeRqst(s, 1, sh); },
       [](auto& s, Shape sh) { RawRqst(s, 1, sh); }, true},
      {"rqst 6 items", [](auto& s, Shape sh) { BridgeRqst(s, 6, sh); },
       [](auto& s, Shape sh) { RawRqst(s, 6, sh); }, true},
      {"poke", [](auto& s, Shape sh) { BridgeSend(s, false, sh); },
       [](auto& s, Shape sh) { RawSend(s, false, sh); }, true},
      {"xqt", [](auto& s, Shape sh) { BridgeSend(s, true, sh); },
       [](auto& s, Shape sh) { RawSend(s, true, sh); }, false},
      {"recv 6 items", BridgeReceive, RawReceive, true},
      {"clnt+disc 6 items", BridgeOpenClose, RawOpenClose, true},
      {"DDESUB Request", DdeSubRequestAlone, RawTransactionAlone, true},
  };
  for (const Op& op : ops) {
    std::vector<Shape> shapes;
    for (int others : othersCounts) shapes.push_back({others, Names::kShort});
    if (op.byNames) shapes.push_back({0, Names::kLastByte});
    for (const Shape& shape : shapes) {
      RegisterPair(PairKey(op.label, shape.others, NamesLabel(shape.names)), shape, op.bridge,
                   op.raw);
    }
  }
  // How "rqst" grows with the value: the form asks for its buffer's 16
  // bytes, the whole value crosses DDESUB's data area.
  const std::function<void(benchmark::State&, Shape)> bridge = [](auto& s, Shape sh) {
    BridgeRqst(s, 1, sh);
  };
  const std::function<void(benchmark::State&, Shape)> raw = [](auto& s, Shape sh) {
    RawRqst(s, 1, sh);
  };
  for (size_t bytes : {size_t{1}, size_t{256}, size_t{4096}, size_t{16384}}) {
    RegisterScale(ScalePoint{"rqst 1 item", static_cast<int>(bytes), 1},
                  Shape{0, Names::kShort, bytes}, bridge, raw);
  }
}

}  // namespace
}  // namespace ruzid::bench

int main(int argc, char** argv) {
  ruzid::bench::RegisterAll();
  return ruzid::bench::PairsMain(argc, argv);
}

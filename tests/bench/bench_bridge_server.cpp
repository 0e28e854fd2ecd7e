// A form's server beside a peer server doing the same DDEML work directly:
// "updt" of one item with 1, 10 and 100 peer advise links beside the peer
// server storing the value and calling DdePostAdvise for the same links; a
// peer client's XTYP_REQUEST answered by the form's server beside the same
// request answered by the peer server; "srvr" with "disc". Each runs with
// 0, 1, 10 and 31 other conversations open and with item names that differ
// only in their last byte; the item addressed is the last of six.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_world.h"

namespace ruzid::bench {
namespace {

constexpr char kService[] = "FSVC";
constexpr char kTopic[] = "FTOP";
constexpr char kRawService[] = "RSVC";  // the peer server's, beside the form's
constexpr char kRawTopic[] = "RTOP";
constexpr char kValue[] = "123.45";
constexpr uint8_t kValueBytes[] = {'1', '2', '3', '.', '4', '5'};
constexpr uint32_t kValueLength = sizeof kValueBytes;
constexpr uint16_t kServerMode = 3;  // executes and pokes allowed

struct Shape {
  int others = 0;
  Names names = Names::kShort;
  int links = 0;  // "updt" only
};

// The form's other conversations, opened before the measured one so that a
// table walk passes them: server conversations of their own service and
// topic, as many as the instance slots leave room for, the rest peer
// conversations to the measured server that only stay open.
void OpenFormOthers(Form& form, const Shape& shape, const std::vector<std::string>& names) {
  for (int i = 0; i < FormOthers(shape.others); ++i) {
    const std::string n = std::to_string(i + 1);
    form.Open("srvr", "OSVC" + n, "OTOP" + n, names, kServerMode);
  }
}
void OpenPeerOthers(PeerClient& peers, const Shape& shape) {
  peers.OpenIdle(shape.others - FormOthers(shape.others), kService, kTopic);
}

// "updt" of the last item with the value.
void UpdateLast(Form& form, uint32_t handle) {
  form.items()[0].itemValue = kValueLength;
  BridgeRequest r = Form::Request("updt", handle, 1);
  form.Call(r);
}

// Opens the form's server with six items, the last holding the value.
uint32_t OpenFormServer(Form& form, const std::vector<std::string>& names) {
  const uint32_t handle = form.Open("srvr", kService, kTopic, names, kServerMode);
  form.SetItems({names.back()}, kValueLength);
  form.SetBuffer(0, kValue);
  UpdateLast(form, handle);
  return handle;
}

// Starts `links` advise links on `item`, one conversation each.
bool StartLinks(PeerClient& client, int links, const char* service, const char* topic,
                const std::string& item) {
  for (int i = 0; i < links; ++i) {
    const HCONV conv = client.Connect(service, topic);
    if (conv == nullptr || !client.StartAdvise(conv, item)) return false;
  }
  return true;
}

// Runs body in a fresh world with the form's other conversations open (see
// OpenFormOthers) and a peer client; body opens the peer's own.
template <typename Body>
void WithForm(const Shape& shape, Body body) {
  ResetWorld();
  {
    const std::vector<std::string> names = ItemNames(shape.names);
    Form form;
    PeerClient client;
    OpenFormOthers(form, shape, names);
    body(names, form, client);
  }
  ResetWorld();
}

// Runs body in a fresh world against a peer server of six items, with a
// peer client that has shape.others conversations to it open.
template <typename Body>
void WithPeer(const Shape& shape, Body body) {
  WithPeerServer(kRawService, kRawTopic, kValue, shape.names, shape.others, body);
}

// ---- "updt" ----

void BridgeUpdate(benchmark::State& state, Shape shape) {
  WithForm(shape, [&](const auto& names, auto& form, auto& client) {
    const uint32_t handle = OpenFormServer(form, names);
    OpenPeerOthers(client, shape);
    const bool linked = StartLinks(client, shape.links, kService, kTopic, names.back());
    UpdateLast(form, handle);
    ddeml_pump();
    if (handle == 0 || !linked || client.advised() != static_cast<uint64_t>(shape.links))
      state.SkipWithError("the links got no advise data");
    MeasureLoop(state, [&] {
      UpdateLast(form, handle);
      ddeml_pump();
    });
  });
}

void RawUpdate(benchmark::State& state, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto& server, auto& client) {
    const bool linked = StartLinks(client, shape.links, kRawService, kRawTopic, names.back());
    const size_t last = names.size() - 1;
    if (!linked) state.SkipWithError("no advise links");
    MeasureLoop(state, [&] {
      server.SetValue(last, kValue, kValueLength);
      DdePostAdvise(server.inst(), server.topic(), server.item(last));
      ddeml_pump();
    });
    if (client.advised() == 0) state.SkipWithError("the links got no advise data");
  });
}

// ---- A peer client's request answered by the server ----

void RequestServer(benchmark::State& state, HCONV conv, HSZ item) {
  std::array<BYTE, 16> buffer{};
  MeasureLoop(state, [&] {
    const HDDEDATA h =
        DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 10000, nullptr);
    DdeGetData(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    DdeFreeDataHandle(h);
  });
  if (std::memcmp(buffer.data(), kValue, sizeof kValue) != 0)
    state.SkipWithError("the request got no value");
}

void BridgeAnswer(benchmark::State& state, Shape shape) {
  WithForm(shape, [&](const auto& names, auto& form, auto& client) {
    OpenFormServer(form, names);
    OpenPeerOthers(client, shape);
    const HCONV conv = client.Connect(kService, kTopic);
    RequestServer(state, conv, client.Hsz(names.back()));
  });
}

void RawAnswer(benchmark::State& state, Shape shape) {
  WithPeer(shape, [&](const auto& names, auto&, auto& client) {
    const HCONV conv = client.Connect(kRawService, kRawTopic);
    RequestServer(state, conv, client.Hsz(names.back()));
  });
}

// ---- "srvr" with "disc" ----

void BridgeServeClose(benchmark::State& state, Shape shape) {
  WithForm(shape, [&](const auto& names, auto& form, auto& client) {
    OpenPeerOthers(client, shape);
    form.SetItems(names, 100);
    const BridgeRequest open =
        Form::OpenRequest("srvr", kService, kTopic, names.size(), kServerMode);
    const BridgeRequest close = Form::Request("disc");
    MeasureLoop(state, [&] {
      const uint32_t handle = form.Open(open);
      BridgeRequest r = close;
      r.handle = handle;
      form.Call(r);
      if (handle == 0 || r.returnCode != RUZID_OK) state.SkipWithError("srvr or disc failed");
    });
  });
}

HDDEDATA CALLBACK AcceptConnects(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return type == XTYP_CONNECT ? reinterpret_cast<HDDEDATA>(1) : nullptr;
}

// What "srvr" and "disc" do in DDEML terms: an instance (only while no other
// conversation of the form keeps one), the name handles of service, topic
// and items, the service registered; then all of it undone.
void RawServeClose(benchmark::State& state, Shape shape) {
  ResetWorld();
  {
    const std::vector<std::string> names = ItemNames(shape.names);
    // The item names are held elsewhere only where the bridge's side has
    // other servers of its own that hold them: a new server's names are
    // otherwise new to the desktop on both sides.
    const std::vector<std::string> held = shape.others > 0 ? names : std::vector<std::string>{};
    PeerServer other("OSVC", "OTOP", held, kValue);
    PeerClient client;
    client.OpenIdle(shape.others, "OSVC", "OTOP");
    const bool ownInstance = shape.others == 0;
    const DWORD flags = CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
    DWORD kept = 0;
    if (!ownInstance) DdeInitializeA(&kept, AcceptConnects, flags, 0);
    MeasureLoop(state, [&] {
      DWORD inst = kept;
      if (ownInstance) DdeInitializeA(&inst, AcceptConnects, flags, 0);
      const HSZ service = DdeCreateStringHandleA(inst, kService, CP_WINANSI);
      const HSZ topic = DdeCreateStringHandleA(inst, kTopic, CP_WINANSI);
      const HDDEDATA registered = DdeNameService(inst, service, nullptr, DNS_REGISTER);
      std::array<HSZ, 6> items{};
      for (size_t k = 0; k < items.size(); ++k)
        items[k] = DdeCreateStringHandleA(inst, names[k].c_str(), CP_WINANSI);
      for (HSZ item : items) DdeFreeStringHandle(inst, item);
      DdeNameService(inst, nullptr, nullptr, DNS_UNREGISTER);
      DdeFreeStringHandle(inst, topic);
      DdeFreeStringHandle(inst, service);
      if (ownInstance) DdeUninitialize(inst);
      if (registered == nullptr) state.SkipWithError("no service");
    });
  }
  ResetWorld();
}

// ---- Registration ----

// How the costs grow: a request with up to 10000 other conversations open,
// "updt" per link with up to 10000 links.
void RegisterScalePoints() {
  const std::function<void(benchmark::State&, Shape)> bridgeAnswer = BridgeAnswer;
  const std::function<void(benchmark::State&, Shape)> rawAnswer = RawAnswer;
  for (int others : {0, 10, 100, 1000, 10000}) {
    RegisterScale(ScalePoint{"request to srvr", others, 1}, Shape{others, Names::kShort, 0},
                  bridgeAnswer, rawAnswer);
  }
  const std::function<void(benchmark::State&, Shape)> bridgeUpdate = BridgeUpdate;
  const std::function<void(benchmark::State&, Shape)> rawUpdate = RawUpdate;
  for (int links : {1, 10, 100, 1000, 10000}) {
    RegisterScale(ScalePoint{"updt", links, links}, Shape{0, Names::kShort, links}, bridgeUpdate,
                  rawUpdate);
  }
}

void RegisterAll() {
  const int othersCounts[] = {0, 1, 10, 31};
  struct Op {
    std::string label;
    std::function<void(benchmark::State&, Shape)> bridge;
    std::function<void(benchmark::State&, Shape)> raw;
    int links;
  };
  std::vector<Op> ops;
  for (int links : {1, 10, 100}) {
    ops.push_back({"updt " + std::to_string(links) + (links == 1 ? " link" : " links"),
                   BridgeUpdate, RawUpdate, links});
  }
  ops.push_back({"request to srvr", BridgeAnswer, RawAnswer, 0});
  ops.push_back({"srvr+disc 6 items", BridgeServeClose, RawServeClose, 0});
  for (const Op& op : ops) {
    std::vector<Shape> shapes;
    for (int others : othersCounts) shapes.push_back({others, Names::kShort, op.links});
    shapes.push_back({0, Names::kLastByte, op.links});
    for (const Shape& shape : shapes) {
      RegisterPair(PairKey(op.label, shape.others, NamesLabel(shape.names)), shape, op.bridge,
                   op.raw);
    }
  }
  RegisterScalePoints();
}

}  // namespace
}  // namespace ruzid::bench

int main(int argc, char** argv) {
  ruzid::bench::RegisterAll();
  return ruzid::bench::PairsMain(argc, argv);
}

// The bridge fills only the bytes of its work blocks' data areas that do not
// hold the filler already. After every kind of call that touches an area,
// each block must hold exactly what filling every byte leaves: the same
// scenario is run both ways and the areas compared after each step.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddesub/area_fill.h"
#include "tests/bridge/bridge_fixture.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::test {
namespace {

using Areas = std::vector<std::string>;  // data area and dataLength, block by block

struct Step {
  std::string name;
  std::function<void()> run;
  // The area then holds handle values, which differ from run to run: only
  // what the bridge knows of it is checked.
  bool holdsHandles = false;
};

class WorkAreas : public BridgeTest {
 protected:
  void TearDown() override {
    ddesub::FillWholeAreasForTesting(false);
    BridgeTest::TearDown();
  }

  static std::string AreaOf(const DdeSubRequest& block) {
    return std::string(reinterpret_cast<const char*>(block.data), DDESUB_DATA_SIZE) + "|" +
           std::to_string(ddesub_data_length(&block));
  }

  // The outer block and every nested one.
  static Areas Snapshot() {
    Areas areas;
    bridge::State().work.ForEach(
        [&](const bridge::WorkBlock& block) { areas.push_back(AreaOf(block.Request())); });
    return areas;
  }

  // What the bridge knows of a block must be true: its tail holds the
  // filler it names.
  static void ExpectKnowledgeTrue(const bridge::WorkBlock& block, const std::string& step) {
    const ddesub::AreaFill& area = block.Known().area;
    if (area.Filler() < 0) return;
    for (uint32_t i = area.KnownFrom(); i < DDESUB_DATA_SIZE; ++i) {
      if (block.Request().data[i] != area.Filler()) {
        ADD_FAILURE() << step << ": byte " << i << " is not the filler " << area.Filler();
        return;
      }
    }
  }

  std::string Buffer(std::string_view code, uint32_t handle, std::string_view item,
                     const std::string& value) {
    ItemTable table{{static_cast<uint32_t>(value.size()), std::string(item)}};
    Buffers buffers({value.size()});
    buffers.Set(0, value);
    BridgeRequest r = HandleRequest(code, handle, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(r.returnCode, 0) << code << " " << item;
    return buffers.Str(0).substr(0, table[0].itemValue);
  }
  // "rqst", "recv" of one item into a buffer of 20000 bytes: what came.
  std::string Read(std::string_view code, uint32_t handle, std::string_view item) {
    return Buffer(code, handle, item, std::string(20000, '#'));
  }

  // A connect that names neither service nor topic, as DDEML hands it to
  // the form's server: the list of pairs goes through a work block.
  static void WildConnect() {
    uint8_t registered = 0;
    uint32_t replyHandle = 0;
    int32_t replyResult = 0;
    RUZID0SERVER(XTYP_WILDCONNECT, 0, 0, 0, 0, 0, 0, 0, &registered, &replyHandle, &replyResult);
    EXPECT_NE(replyHandle, 0u);
    DdeFreeDataHandle(ddepeer::HandleFromNumber<HDDEDATA>(replyHandle));
  }

  // Every kind of call that fills or writes an area, in an order that
  // makes the areas grow, shrink and change their filler; the areas after
  // each step.
  struct Seen {
    std::string step;
    bool compared;
    Areas areas;
  };

  std::vector<Seen> Run() {
    PeerServer server("Shop", "Counter");
    server.SetValue("Long", std::string(12000, 'L'));
    server.SetValue("Short", "s1");
    server.SetValue("Full", std::string(DDESUB_DATA_SIZE, 'F'));
    // The server first: the module's one instance serves only when its
    // first slot did.
    ItemTable served{{10, "A"}, {20, "B"}};
    const BridgeRequest opened = Serve("Quotes", "Prices", served);
    EXPECT_EQ(opened.returnCode, 0);
    const uint32_t form = opened.handle;
    ItemTable wanted{{0, "Long"}, {0, "Short"}, {0, "Missing"}, {0, "Full"}};
    const uint32_t client = Connect("Shop", "Counter", wanted, 0).handle;
    PeerClient peer;
    PeerClient system;
    const auto send = [&](std::string_view code, std::string_view item, const std::string& text) {
      Buffer(code, client, item, text);
    };
    const std::vector<Step> steps = {
        {"rqst long", [&] { EXPECT_EQ(Read("rqst", client, "Long").size(), 12000u); }},
        {"rqst short", [&] { EXPECT_EQ(Read("rqst", client, "Short"), "s1"); }},
        {"rqst no data", [&] { Read("rqst", client, "Missing"); }},
        {"rqst a full area", [&] { Read("rqst", client, "Full"); }},
        {"rqst short again", [&] { Read("rqst", client, "Short"); }},
        {"poke long", [&] { send("poke", "Short", std::string(300, 'p') + "   "); }},
        {"poke short", [&] { send("poke", "Short", "ab  "); }},
        {"xqt", [&] { send("xqt ", "Short", "[run(1)]"); }},
        {"rqst after a poke", [&] { Read("rqst", client, "Long"); }},
        {"advise data long", [&] { server.Advise("Short", std::string(900, 'v')), Pump(); }},
        {"advise data short", [&] { server.Advise("Short", "w"), Pump(); }},
        {"recv", [&] { EXPECT_EQ(Read("recv", client, "Short"), std::string("w\0", 2)); }},
        {"updt long", [&] { Buffer("updt", form, "A", std::string(5000, 'a')); }},
        {"peer connects and advises",
         [&] { ASSERT_TRUE(peer.Connect("Quotes", "Prices") && peer.StartAdvise("A")); }},
        {"updt with a link", [&] { Buffer("updt", form, "A", std::string(7000, 'b')), Pump(); }},
        {"updt shorter", [&] { Buffer("updt", form, "A", "z"), Pump(); }},
        {"wildcard connect", [&] { WildConnect(); }, true},
        {"peer request", [&] { EXPECT_EQ(peer.Request("A").value_or("").substr(0, 1), "z"); }},
        {"peer request never set", [&] { peer.Request("B"); }},
        {"topic list",
         [&] { ASSERT_TRUE(system.Connect("Quotes", "System") && system.Request("Topics")); }},
        {"peer poke", [&] { EXPECT_TRUE(peer.Poke("A", std::string(400, 'k') + '\0')); }},
        {"peer execute", [&] { EXPECT_TRUE(peer.Execute(std::string("[x]") + '\0')); }},
        {"updt after them", [&] { Buffer("updt", form, "B", "bb"), Pump(); }},
    };
    std::vector<Seen> seen;
    for (const Step& step : steps) {
      step.run();
      bridge::State().work.ForEach(
          [&](const bridge::WorkBlock& block) { ExpectKnowledgeTrue(block, step.name); });
      seen.push_back({step.name, !step.holdsHandles, Snapshot()});
    }
    return seen;
  }
};

TEST_F(WorkAreas, HoldWhatAFullFillLeavesAfterEveryKindOfCall) {
  const auto tracked = Run();
  ResetAllForTesting();
  host_.Clear();
  ddesub::FillWholeAreasForTesting(true);
  const auto whole = Run();
  ASSERT_EQ(tracked.size(), whole.size());
  for (size_t i = 0; i < tracked.size(); ++i) {
    if (!tracked[i].compared) continue;
    const Areas& a = tracked[i].areas;
    const Areas& b = whole[i].areas;
    ASSERT_EQ(a.size(), b.size()) << tracked[i].step;
    for (size_t k = 0; k < a.size(); ++k) {
      const auto differ = std::mismatch(a[k].begin(), a[k].end(), b[k].begin());
      EXPECT_TRUE(differ.first == a[k].end())
          << tracked[i].step << ": block " << k << " differs at byte "
          << (differ.first - a[k].begin());
    }
  }
  // The advise requests ran in a nested block.
  EXPECT_GE(tracked.back().areas.size(), 2u);
}

}  // namespace
}  // namespace ruzid::test

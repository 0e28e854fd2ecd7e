// The recorder between a client and a TARGET written for the test: the live
// JSON records of its steps, and advise data that TARGET sends while the
// client's advise start is still being forwarded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ddeml/peer.h"
#include "tools/formhost/recorder/recorder.h"
#include "tools/formhost/recorder/recording_script.h"

namespace ruzid::formhost {
namespace {

using ruzid::ddeml::test::Event;
using ruzid::ddeml::test::NameOf;
using ruzid::ddeml::test::Peer;

// DDEML reads the answer to an advise start as a BOOL carried in the handle type, so this is not a
// data handle and must not be freed or read.
HDDEDATA Yes() {
  return reinterpret_cast<HDDEDATA>(TRUE);
}

// Data runs from target_, which serves RATES, through a Recorder that serves as MIRROR, to
// client_, which connects to MIRROR. Each test makes its own Recorder.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_.Serve("RATES");
    target_.reply[XTYP_ADVSTART] = [](const Event&) { return Yes(); };
    // DDEML asks for the value through XTYP_ADVREQ after each DdePostAdvise on a linked item.
    // "kick" has a value of its own, so it cannot be mistaken for the data under test.
    target_.reply[XTYP_ADVREQ] = [this](const Event& e) {
      return target_.Text(NameOf(target_.id, e.hsz2) == "kick" ? "k" : value_);
    };
    client_.reply[XTYP_ADVDATA] = [](const Event&) { return reinterpret_cast<HDDEDATA>(DDE_FACK); };
  }

  // The client's advise start on AS; whether it was accepted.
  bool Advise(HCONV conv, const char* item) {
    // A transaction with a timeout, here 1000 ms, is synchronous: DDEML handles messages while it
    // waits, which is how other callbacks can run inside the start.
    DWORD result = 0;
    return DdeClientTransaction(nullptr, 0, conv, client_.Hsz(item), CF_TEXT, XTYP_ADVSTART, 1000,
                                &result) != nullptr;
  }

  std::vector<std::string> ClientData() const {
    std::vector<std::string> values;
    for (const Event& e : client_.Of(XTYP_ADVDATA)) {
      values.push_back(e.data);
    }
    return values;
  }

  // The target's XTYP_ADVREQ reply reads this at the time of the call. Declared before target_, it
  // is destroyed after it.
  std::string value_ = "2.00";
  Peer target_{APPCLASS_STANDARD};
  Peer client_{APPCLASS_STANDARD};
};

TEST_F(RecorderTest, LiveRecordsCarryTheValueOfAdviseDataAndNoneForAConnect) {
  Recorder recorder(RecorderSetup{"MIRROR", "RATES", {"FX"}});
  std::vector<std::string> records;
  // The listener is set before Start so that the connect is seen too. It captures recorder and
  // records by reference, so both must live as long as steps can arrive.
  recorder.OnStep([&](const RecordedStep& step) { records.push_back(StepJson(recorder, step)); });
  // Start returns an empty string on success.
  ASSERT_EQ(recorder.Start(), "");
  HCONV conv = client_.Connect("MIRROR", "FX");
  ASSERT_NE(conv, nullptr);
  ASSERT_TRUE(Advise(conv, "EURUSD"));
  DdePostAdvise(target_.id, target_.Hsz("FX"), target_.Hsz("EURUSD"));
  ddeml_pump();
  // The connect, the advise start and the advise data, in that order.
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].find("\"value\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("\"kind\":\"connect\",\"time\":"), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("\"conversation\":1,\"topic\":\"FX\""), std::string::npos);
  EXPECT_NE(records[2].find("\"kind\":\"advise data\""), std::string::npos) << records[2];
  EXPECT_NE(records[2].find("\"value\":\"2.00\""), std::string::npos) << records[2];
  // The client receives the text with its terminating NUL, hence five bytes for "2.00".
  EXPECT_EQ(ClientData(), std::vector<std::string>{std::string("2.00\0", 5)});
  recorder.Stop();
}

// TARGET answers the advise start and, before the recorder's transaction
// returns, sends the item's value: a helper linked to TARGET's "kick" item
// makes TARGET post while the recorder waits for the start's answer.
TEST_F(RecorderTest, AdviseDataSentInsideTheAdviseStartReachesTheClientOnce) {
  Peer helper{APPCLASS_STANDARD};
  HCONV kick = helper.Connect("RATES", "FX");
  ASSERT_NE(kick, nullptr);
  DWORD result = 0;
  ASSERT_NE(DdeClientTransaction(nullptr, 0, kick, helper.Hsz("kick"), CF_TEXT, XTYP_ADVSTART, 1000,
                                 &result),
            nullptr);
  // Second link of the chain: when the kick data arrives, TARGET posts EURUSD, whose start the
  // recorder is still waiting for.
  helper.reply[XTYP_ADVDATA] = [this](const Event&) {
    DdePostAdvise(target_.id, target_.Hsz("FX"), target_.Hsz("EURUSD"));
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  };
  // First link of the chain: the start of EURUSD posts "kick" to the helper before it returns its
  // answer. Starts of other items are just accepted.
  target_.reply[XTYP_ADVSTART] = [this](const Event& e) {
    if (NameOf(target_.id, e.hsz2) == "EURUSD") {
      DdePostAdvise(target_.id, target_.Hsz("FX"), target_.Hsz("kick"));
    }
    return Yes();
  };
  Recorder recorder(RecorderSetup{"MIRROR", "RATES", {"FX"}});
  ASSERT_EQ(recorder.Start(), "");
  HCONV conv = client_.Connect("MIRROR", "FX");
  ASSERT_NE(conv, nullptr);
  ASSERT_TRUE(Advise(conv, "EURUSD"));
  ddeml_pump();
  // Data that came during the start is held by the recorder until it is delivered here. Pumping
  // and delivering a second time gives a duplicate the chance to appear before the client's data
  // is compared.
  recorder.DeliverHeld();
  ddeml_pump();
  recorder.DeliverHeld();
  ddeml_pump();
  EXPECT_EQ(ClientData(), std::vector<std::string>{std::string("2.00\0", 5)});
  recorder.Stop();
  const std::string script = RecordingScript(recorder);
  // In the script the advise and its "ok" must come before the data, although the data arrived
  // before the start had returned. The search for the wait line therefore begins at this position.
  const std::string expected = "peer c1 advise \"EURUSD\"\nexpect peer c1 ok\n\n# ";
  const size_t advise = script.find(expected);
  ASSERT_NE(advise, std::string::npos) << script;
  EXPECT_NE(script.find("wait peer c1 item \"EURUSD\" timeout 5s\n"
                        "expect peer c1 item \"EURUSD\" number 1 value \"2.00\"\n",
                        advise),
            std::string::npos)
      << script;
}

}  // namespace
}  // namespace ruzid::formhost

// The script formhost watch --record writes: the client's side of each
// conversation with a watched service, which the script language reads.
#include <gtest/gtest.h>

#include <string>

#include "tools/formhost/script/script_parser.h"
#include "tools/formhost/watch/watch_script.h"
#include "watch_fixture.h"

namespace ruzid::formhost::watch {
namespace {

constexpr uint32_t kClient = 0x100;
constexpr uint32_t kServer = 0x201;

class WatchScriptTest : public ::testing::Test {
 protected:
  WatchScriptTest()
      : script_([](uint32_t tick) { return "t" + std::to_string(tick); }),
        decoder_(desktop_, script_, {}) {
    desktop_.Window(kClient, 10);
    desktop_.Window(kServer, 20);
    desktop_.Program(10, "sheet.exe");
  }

  void Take(const RawRecord& record) { decoder_.Take(record.Get()); }
  void Connect() {
    Take(RawRecord(DdeMessage::kInitiate, 0x200, kClient).Sent().At(1, 20).Names("RATES", "FX"));
    Take(RawRecord(DdeMessage::kAck, kClient, kServer).Sent().At(2, 10).Names("RATES", "FX"));
  }
  RawRecord FromClient(DdeMessage message, uint32_t tick) {
    RawRecord record(message, kServer, kClient);
    record.At(tick, 20);
    return record;
  }
  RawRecord FromServer(DdeMessage message, uint32_t tick) {
    RawRecord record(message, kClient, kServer);
    record.At(tick, 10);
    return record;
  }
  std::string Steps() {
    const std::string text = script_.Script();
    return text.substr(text.find("\n\n") + 1);
  }

  FakeDesktop desktop_;
  WatchScript script_;
  Decoder decoder_;
};

TEST_F(WatchScriptTest, WritesTheClientsStepsWithWhatTheServiceAnswered) {
  Connect();
  Take(FromClient(DdeMessage::kRequest, 10).Names("price").Flags(0, 0xC101));
  Take(FromServer(DdeMessage::kAck, 11).Names("price").Flags(0, 0));
  Take(FromClient(DdeMessage::kRequest, 12).Names("price").Flags(0, 4));
  Take(FromServer(DdeMessage::kAck, 13).Names("price").Flags(0, 0));
  Take(FromClient(DdeMessage::kRequest, 14).Names("price").Flags(0, 1));
  Take(FromServer(DdeMessage::kData, 15)
           .Names("price")
           .Flags(kDataResponse, 1)
           .Value(std::string("101.50\0", 7)));
  Take(FromClient(DdeMessage::kAdvise, 16).Names("price").Flags(kAdviseNoData, 1));
  Take(FromServer(DdeMessage::kAck, 17).Names("price").Flags(kAckPositive, 0));
  Take(
      FromClient(DdeMessage::kPoke, 18).Names("price").Flags(0, 1).Value(std::string("9\"9\0", 4)));
  Take(FromServer(DdeMessage::kAck, 19).Names("price").Flags(0, 0));
  Take(FromServer(DdeMessage::kData, 20).Names("price").Flags(0, 1).Value(std::string("102\0", 4)));
  Take(FromClient(DdeMessage::kExecute, 21).Value("[go]"));
  Take(FromServer(DdeMessage::kAck, 22).Flags(kAckPositive, 0));
  Take(FromClient(DdeMessage::kTerminate, 23));
  Take(FromServer(DdeMessage::kTerminate, 24));
  EXPECT_EQ(Steps(),
            "\n# t2 connect\npeer c1 connect \"RATES\" \"FX\"\nexpect peer c1 ok\n"
            "\n# t11 request\npeer c1 request \"price\" format \"XlTable\"\nexpect peer c1 failed\n"
            "\n# t13 request\npeer c1 request \"price\" format 4\nexpect peer c1 failed\n"
            "\n# t15 request\npeer c1 request \"price\"\nexpect peer c1 ok\n"
            "expect peer c1 item \"price\" number 1 value \"101.50\"\n"
            "\n# t17 advise\npeer c1 advise \"price\" nodata\nexpect peer c1 ok\n"
            "\n# t19 poke\npeer c1 poke \"price\" \"9\\\"9\"\nexpect peer c1 failed\n"
            "\n# t20 advise data\nwait peer c1 item \"price\" timeout 5s\n"
            "expect peer c1 item \"price\" number 2 value \"102\"\n"
            "\n# t22 execute\npeer c1 execute \"[go]\"\nexpect peer c1 ok\n"
            "\n# t23 disconnect\npeer c1 disconnect\n");
  // The script language reads it.
  EXPECT_NO_THROW(::ruzid::formhost::ParseScript(script_.Script(), "watched.fh"));
}

TEST_F(WatchScriptTest, AValueSeenOnlyInPartNeverBecomesAnExpectation) {
  Connect();
  Take(FromClient(DdeMessage::kRequest, 10).Names("big").Flags(0, 1));
  Take(FromServer(DdeMessage::kData, 11)
           .Names("big")
           .Flags(kDataResponse, 1)
           .Value(std::string(kValueBytes, 'x'), 30000));
  const std::string steps = Steps();
  EXPECT_NE(steps.find("expect peer c1 ok\n# the value (30000 bytes) is longer than the watch "
                       "saw of it: not expected\n"),
            std::string::npos);
  EXPECT_EQ(steps.find("value \"xxx"), std::string::npos);
}

TEST_F(WatchScriptTest, AServerThatEndsTheConversationIsExpectedToEndIt) {
  Connect();
  Take(FromServer(DdeMessage::kTerminate, 30));
  Take(FromClient(DdeMessage::kTerminate, 31));
  EXPECT_EQ(Steps(),
            "\n# t2 connect\npeer c1 connect \"RATES\" \"FX\"\nexpect peer c1 ok\n"
            "\n# t30 ended\npump\nexpect peer c1 ended\n");
}

TEST_F(WatchScriptTest, LeavesOutConversationsAlreadyRunningAndStepsNeverAnswered) {
  Take(FromServer(DdeMessage::kData, 5).Names("price").Flags(0, 1).Value("1"));
  Connect();
  Take(FromClient(DdeMessage::kExecute, 21).Value("[never]"));
  decoder_.Lost(22, 3);
  const std::string text = script_.Script();
  EXPECT_NE(text.find("# conversation 1 was already running when the watch started: its service "
                      "is not known, so it is left out\n"),
            std::string::npos);
  EXPECT_NE(text.find("# 3 messages were not seen while watching: steps may be missing\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n# no answer was seen to this step, so it is left out:\n# peer c1 "
                      "execute \"[never]\"\n"),
            std::string::npos);
  EXPECT_EQ(text.find("wait peer"), std::string::npos);
}

}  // namespace
}  // namespace ruzid::formhost::watch

// The watch's decoding of raw hook records into conversations and lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch_fixture.h"

namespace ruzid::formhost::watch {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t kSheet = 0x100;       // the client's window, process 10
constexpr uint32_t kQuotes = 0x200;      // the server's instance window, process 20
constexpr uint32_t kQuotesConv = 0x201;  // the server's conversation window
constexpr uint32_t kOther = 0x300;       // another top-level window, process 30

class WatchDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { Describe(watched_.Desk()); }

  static void Describe(FakeDesktop& desk) {
    desk.Window(kSheet, 10);
    desk.Window(kQuotes, 20);
    desk.Window(kQuotesConv, 20);
    desk.Window(kOther, 30);
    desk.Program(10, "sheet.exe");
    desk.Program(20, "quotes.exe");
    desk.Program(30, "other.exe");
  }

  // The client's initiate reaches every top-level window (its own too);
  // the server answers from a conversation window of its own.
  static void Connect(WatchedLines& watched, uint32_t client, const std::string& service,
                      uint32_t tick) {
    watched.Take(
        RawRecord(DdeMessage::kInitiate, kOther, client).Sent().At(tick, 30).Names(service, "FX"));
    watched.Take(
        RawRecord(DdeMessage::kInitiate, client, client).Sent().At(tick, 10).Names(service, "FX"));
    watched.Take(RawRecord(DdeMessage::kInitiate, kQuotes, client)
                     .Sent()
                     .At(tick + 1, 20)
                     .Names(service, "FX"));
    watched.Take(RawRecord(DdeMessage::kAck, client, kQuotesConv)
                     .Sent()
                     .At(tick + 2, 10)
                     .Names("RATES", "FX"));
  }

  // A message of the conversation (sheet, quotes).
  static RawRecord FromClient(DdeMessage message, uint32_t tick = 50) {
    RawRecord record(message, kQuotesConv, kSheet);
    record.At(tick, 20);
    return record;
  }
  static RawRecord FromServer(DdeMessage message, uint32_t tick = 50) {
    RawRecord record(message, kSheet, kQuotesConv);
    record.At(tick, 10);
    return record;
  }

  WatchedLines watched_;
};

TEST_F(WatchDecoderTest, AnInitiateBroadcastIsShownOnceWithTheWindowsThatAnswered) {
  Connect(watched_, kSheet, "RATES", 10);
  watched_.Take(FromClient(DdeMessage::kRequest, 40).Names("price").Flags(0, 1));
  EXPECT_THAT(
      watched_.Output(),
      ElementsAre("t10 initiate by 0x00000100 (sheet.exe, process 10): service \"RATES\" topic "
                  "\"FX\", answered by 1 window (conversation 1)",
                  "t12 conversation 1: client 0x00000100 (sheet.exe, process 10), server "
                  "0x00000201 (quotes.exe, process 20), service \"RATES\" topic \"FX\"",
                  "t40 [1] client request \"price\" CF_TEXT"));
}

TEST_F(WatchDecoderTest, AWildcardInitiateShowsTheMissingNamesAndEveryAnswer) {
  watched_.Take(RawRecord(DdeMessage::kInitiate, kQuotes, kSheet).Sent().At(5, 20));
  watched_.Take(
      RawRecord(DdeMessage::kAck, kSheet, kQuotesConv).Sent().At(6, 10).Names("RATES", "FX"));
  watched_.Take(
      RawRecord(DdeMessage::kAck, kSheet, 0x202).Sent().At(6, 10).Names("RATES", "System"));
  watched_.Decode().Poll(6 + kInitiateSettleMs);
  const std::vector<std::string> lines = watched_.Output();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0],
            "t5 initiate by 0x00000100 (sheet.exe, process 10): service (any) topic (any), "
            "answered by 2 windows (conversations 1,2)");
  EXPECT_NE(lines[2].find("conversation 2: client 0x00000100"), std::string::npos);
  EXPECT_NE(lines[2].find("server 0x00000202 (quotes.exe, process 20), service \"RATES\" topic "
                          "\"System\""),
            std::string::npos);
}

TEST_F(WatchDecoderTest, EachPairOfWindowsIsAConversationOfItsOwn) {
  constexpr uint32_t kSecondClient = 0x110;
  watched_.Desk().Window(kSecondClient, 11);
  Connect(watched_, kSheet, "RATES", 10);
  Connect(watched_, kSecondClient, "RATES", 20);
  watched_.Take(FromClient(DdeMessage::kTerminate, 30));
  watched_.Take(RawRecord(DdeMessage::kTerminate, kQuotesConv, kSecondClient).At(31, 20));
  const std::vector<std::string> lines = watched_.Output();
  EXPECT_THAT(lines, ::testing::Contains("t30 [1] client terminate"));
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("t22 conversation 2: client "
                                                               "0x00000110")));
  EXPECT_EQ(lines.back(), "t31 [2] client terminate");
}

TEST_F(WatchDecoderTest, AConversationAlreadyRunningIsShownFromItsFirstMessage) {
  watched_.Take(FromServer(DdeMessage::kData, 70)
                    .Names("price")
                    .Flags(kDataAckRequested, 1)
                    .Value(std::string("1.09\0", 5)));
  watched_.Take(FromClient(DdeMessage::kAck, 71).Names("price").Flags(kAckPositive, 0));
  EXPECT_THAT(watched_.Output(),
              ElementsAre("t70 conversation 1: client 0x00000100 (sheet.exe, process 10), server "
                          "0x00000201 (quotes.exe, process 20), already running: service and "
                          "topic unknown",
                          "t70 [1] server data \"price\" CF_TEXT ack-requested 5 bytes \"1.09\\0\"",
                          "t71 [1] client ack positive to data \"price\""));
}

struct MessageCase {
  const char* name;
  bool fromClient;
  DdeMessage message;
  uint16_t flags;
  uint16_t format;
  const char* item;
  const char* value;  // null: none
  const char* line;   // what follows "tN [1] "
};

class WatchMessageTest : public WatchDecoderTest,
                         public ::testing::WithParamInterface<MessageCase> {};

TEST_P(WatchMessageTest, ShowsTheMessageWithItsFlagsAndFormat) {
  const MessageCase& c = GetParam();
  Connect(watched_, kSheet, "RATES", 10);
  RawRecord record = c.fromClient ? FromClient(c.message) : FromServer(c.message);
  record.Names(c.item).Flags(c.flags, c.format);
  if (c.value != nullptr) {
    record.Value(c.value);
  }
  watched_.Take(record);
  EXPECT_EQ(watched_.Output().back(), std::string("t50 [1] ") + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, WatchMessageTest,
    ::testing::Values(
        MessageCase{"Request", true, DdeMessage::kRequest, 0, 0xC101, "price", nullptr,
                    "client request \"price\" XlTable"},
        MessageCase{"RequestUnknownFormat", true, DdeMessage::kRequest, 0, 0xC222, "price", nullptr,
                    "client request \"price\" 49698"},
        MessageCase{"DataAnswer", false, DdeMessage::kData,
                    kDataResponse | kDataRelease | kDataAckRequested, 1, "price", "101",
                    "server data \"price\" CF_TEXT response release ack-requested 3 bytes "
                    "\"101\""},
        MessageCase{"WarmNotice", false, DdeMessage::kData, 0, 1, "price", nullptr,
                    "server data \"price\" CF_TEXT"},
        MessageCase{"Poke", true, DdeMessage::kPoke, kDataRelease, 1, "price", "99",
                    "client poke \"price\" CF_TEXT release 2 bytes \"99\""},
        MessageCase{"Execute", true, DdeMessage::kExecute, 0, 0, "", "[go]",
                    "client execute 4 bytes \"[go]\""},
        MessageCase{"HotAdvise", true, DdeMessage::kAdvise, kAdviseAckRequested, 1, "price",
                    nullptr, "client advise \"price\" CF_TEXT hot ack-requested"},
        MessageCase{"WarmAdvise", true, DdeMessage::kAdvise, kAdviseNoData, 4, "price", nullptr,
                    "client advise \"price\" CF_SYLK warm"},
        MessageCase{"Unadvise", true, DdeMessage::kUnadvise, 0, 1, "price", nullptr,
                    "client unadvise \"price\" CF_TEXT"},
        MessageCase{"Terminate", false, DdeMessage::kTerminate, 0, 0, "", nullptr,
                    "server terminate"}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return param.param.name; });

struct AckCase {
  const char* name;
  DdeMessage asked;
  const char* item;
  uint16_t status;
  const char* line;
};

class WatchAckTest : public WatchDecoderTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(WatchAckTest, AnAcknowledgementSaysWhatItAnswers) {
  const AckCase& c = GetParam();
  Connect(watched_, kSheet, "RATES", 10);
  RawRecord asked = FromClient(c.asked, 40);
  asked.Names(c.item).Flags(0, 1);
  if (c.asked == DdeMessage::kExecute || c.asked == DdeMessage::kPoke) {
    asked.Value("x");
  }
  watched_.Take(asked);
  watched_.Take(FromServer(DdeMessage::kAck).Names(c.item).Flags(c.status, 0));
  EXPECT_EQ(watched_.Output().back(), std::string("t50 [1] server ack ") + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    EveryAnswer, WatchAckTest,
    ::testing::Values(AckCase{"RefusedRequest", DdeMessage::kRequest, "price", 0,
                              "negative (status 0x0000) to request \"price\""},
                      AckCase{"BusyPoke", DdeMessage::kPoke, "price", kAckBusy,
                              "busy (status 0x4000) to poke \"price\""},
                      AckCase{"AcceptedAdvise", DdeMessage::kAdvise, "price", kAckPositive,
                              "positive to advise \"price\""},
                      AckCase{"AcceptedExecute", DdeMessage::kExecute, "", kAckPositive,
                              "positive to execute"},
                      AckCase{"RefusedUnadvise", DdeMessage::kUnadvise, "price", 0x0005,
                              "negative (status 0x0005) to unadvise \"price\""}),
    [](const ::testing::TestParamInfo<AckCase>& param) { return param.param.name; });

TEST_F(WatchDecoderTest, AnAckAnswersTheOldestUnansweredMessageOfItsItemOnce) {
  Connect(watched_, kSheet, "RATES", 10);
  watched_.Take(FromClient(DdeMessage::kPoke, 40).Names("a").Flags(0, 1).Value("1"));
  watched_.Take(FromClient(DdeMessage::kRequest, 41).Names("a").Flags(0, 1));
  watched_.Take(FromServer(DdeMessage::kAck, 42).Names("A").Flags(kAckPositive, 0));
  watched_.Take(FromServer(DdeMessage::kAck, 43).Names("a").Flags(0, 0));
  watched_.Take(FromServer(DdeMessage::kAck, 44).Names("a").Flags(kAckPositive, 0));
  const std::vector<std::string> lines = watched_.Output();
  EXPECT_EQ(lines.at(lines.size() - 3), "t42 [1] server ack positive to poke \"A\"");
  EXPECT_EQ(lines.at(lines.size() - 2),
            "t43 [1] server ack negative (status 0x0000) to request "
            "\"a\"");
  // Nothing is left for it to answer.
  EXPECT_EQ(lines.back(), "t44 [1] server ack positive");
}

TEST(WatchValue, IsEscapedAsTheTranscriptDoesAndCutAtTheBytesShown) {
  EXPECT_EQ(ShownValue("a\tb\"c\x01", 6, 64), "\"a\\tb\\\"c\\x01\"");
  EXPECT_EQ(ShownValue("0123456789", 10, 4), "\"0123...\" (10 bytes, the first 4 shown)");
  // The record carries fewer bytes than the message had.
  EXPECT_EQ(ShownValue("0123", 20000, 64), "\"0123...\" (20000 bytes, the first 4 shown)");
}

TEST(WatchJson, CarriesTheWholeRecordValueAndSaysWhenTheMessageHadMore) {
  WatchedLines watched({}, LineStyle::kJson, 4);
  const std::string carried(kValueBytes, 'v');
  watched.Take(RawRecord(DdeMessage::kPoke, 0x201, 0x100)
                   .At(9, 20)
                   .Names("big")
                   .Flags(0, 1)
                   .Value(carried, 20000));
  watched.Take(RawRecord(DdeMessage::kPoke, 0x201, 0x100)
                   .At(9, 20)
                   .Names("small")
                   .Flags(0, 1)
                   .Value("\x01z"));
  const std::vector<std::string> lines = watched.Output();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_NE(lines[1].find("\"length\":20000,\"value\":\"" + carried + "\",\"cut\":true}"),
            std::string::npos);
  EXPECT_NE(lines[2].find("\"item\":\"small\",\"format\":\"CF_TEXT\",\"formatNumber\":1,"
                          "\"flags\":[],\"length\":2,\"value\":\"\\u0001z\",\"cut\":false}"),
            std::string::npos);
}

TEST_F(WatchDecoderTest, LostRecordsAreCountedAndSaid) {
  watched_.Decode().Lost(5, 12);
  watched_.Decode().Lost(6, 0);
  watched_.Decode().Lost(7, 1);
  watched_.Lines().End(false, watched_.Decode().LostTotal());
  EXPECT_THAT(watched_.Output(), ElementsAre("t5 12 messages not seen (the watch's ring was full)",
                                             "t7 1 message not seen (the watch's ring was full)",
                                             "end of watch: 0 messages shown, 13 not seen"));
}

TEST_F(WatchDecoderTest, AConversationEndsWhenBothSidesTerminated) {
  Connect(watched_, kSheet, "RATES", 10);
  watched_.Take(FromClient(DdeMessage::kTerminate, 60));
  watched_.Take(FromServer(DdeMessage::kTerminate, 61));
  EXPECT_EQ(watched_.Output().back(), "t61 conversation 1 ended: terminated");
  // The pair of windows is free again: a later message is a new conversation.
  watched_.Take(FromClient(DdeMessage::kRequest, 62).Names("x").Flags(0, 1));
  EXPECT_EQ(watched_.Output().back(), "t62 [2] client request \"x\" CF_TEXT");
}

TEST_F(WatchDecoderTest, AConversationWhosePartnerWentAwayIsShownEnded) {
  Connect(watched_, kSheet, "RATES", 10);
  watched_.Take(FromClient(DdeMessage::kAdvise, 40).Names("price").Flags(0, 1));
  watched_.Decode().Poll(100);
  const size_t before = watched_.Output().size();
  watched_.Desk().Gone(kSheet);
  watched_.Decode().Poll(300);
  watched_.Decode().Poll(400);
  const std::vector<std::string> lines = watched_.Output();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(),
            "t300 conversation 1 ended: partner gone: the client's window went away without a "
            "terminate");
}

TEST(WatchServices, KeepOnlyTheConversationsOfTheServicesNamed) {
  WatchedLines watched({"rates"});
  watched.Desk().Window(0x100, 10);
  watched.Take(
      RawRecord(DdeMessage::kInitiate, 0x200, 0x100).Sent().At(1, 20).Names("PROGMAN", "PROGMAN"));
  watched.Take(
      RawRecord(DdeMessage::kAck, 0x100, 0x201).Sent().At(2, 10).Names("PROGMAN", "PROGMAN"));
  watched.Take(RawRecord(DdeMessage::kRequest, 0x201, 0x100).At(3, 20).Names("Groups").Flags(0, 1));
  watched.Take(
      RawRecord(DdeMessage::kInitiate, 0x300, 0x110).Sent().At(4, 30).Names("RATES", "FX"));
  watched.Take(RawRecord(DdeMessage::kAck, 0x110, 0x301).Sent().At(5, 11).Names("RATES", "FX"));
  watched.Take(RawRecord(DdeMessage::kRequest, 0x301, 0x110).At(6, 30).Names("price").Flags(0, 1));
  watched.Decode().Service(ShownService{7, true, "PROGMAN", ""});
  watched.Decode().Service(ShownService{8, false, "Rates", "Rates(1)"});
  const std::vector<std::string> lines = watched.Output();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_NE(lines[0].find("initiate by 0x00000110"), std::string::npos);
  EXPECT_NE(lines[1].find("conversation 2:"), std::string::npos);
  EXPECT_EQ(lines[2], "t6 [2] client request \"price\" CF_TEXT");
  EXPECT_EQ(lines[3], "t8 service \"Rates\" unregistered (instance \"Rates(1)\")");
  EXPECT_EQ(watched.Lines().MessagesShown(), 2U);  // --count counts after --service
}

}  // namespace
}  // namespace ruzid::formhost::watch

// The transcript: bytes shown so a person can read them, JSON lines that
// other programs can parse, and --quiet that keeps only failures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "transcript.h"

namespace formhost {
namespace {

TEST(ShowText, EscapesWhatIsNotPrintableAndCountsLongTrailingSpaces) {
  EXPECT_EQ(showText("101.50"), "\"101.50\"");
  EXPECT_EQ(showText(std::string("AB\0", 3) + "       "), "\"AB\\0\" + 7 spaces");
  EXPECT_EQ(showText("AB  "), "\"AB  \"");
  EXPECT_EQ(showText("a\tb\r\n\"\\"), "\"a\\tb\\r\\n\\\"\\\\\"");
  EXPECT_EQ(showText("\xE9"), "\"\\xE9\"");
  EXPECT_EQ(showText("          "), "\"\" + 10 spaces");
  EXPECT_EQ(showText("x "), "\"x \"");
}

TEST(JsonString, KeepsEveryByteAsValidJson) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString(std::string("\0\t\xE9", 3)), "\"\\u0000\\u0009\\u00E9\"");
}

TEST(Transcript, JsonRecordHasKindLineTitleAndNamedFields) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::Json);
  transcript.write(Record{"result",
                          12,
                          "returnCode 0 (success)",
                          {numberField("handle", 2049), numberField("-> status", 0),
                           textField("", "x"), textField("", "y"), wordsField("->", "accept")}});
  EXPECT_EQ(out.str(),
            "{\"kind\":\"result\",\"line\":12,\"title\":\"returnCode 0 (success)\",\"handle\":2049,"
            "\"status\":0,\"value\":\"x\",\"value2\":\"y\",\"answer\":\"accept\"}\n");
}

TEST(Transcript, ReadableLinesNumberActionsAndIndentWhatHappenedInside) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::Readable);
  transcript.write(Record{"action", 7, "quotes srvr", {textField("service", "PRICES")}});
  transcript.write(Record{"host", 0, "21 bind item", {numberField("target", 12)}});
  transcript.write(Record{"item", 7, "entry 1", {unlabelled(textField("name", "price"))}});
  transcript.write(Record{"result", 7, "returnCode 0 (success)", {numberField("handle", 2049)}});
  EXPECT_EQ(out.str(),
            "7     quotes srvr  service \"PRICES\"\n"
            "        host 21 bind item  target 12\n"
            "           entry 1  \"price\"\n"
            "        -> returnCode 0 (success)  handle 2049\n");
}

TEST(Transcript, QuietPrintsOnlyFailuresEachWithTheStepItFailedIn) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::Quiet);
  transcript.beginStep(2);
  transcript.write(Record{"action", 2, "quotes resm", {}});
  transcript.beginStep(3);
  transcript.write(Record{"action", 3, "quotes hold", {}});
  transcript.write(Record{"event", 0, "0 advise data", {}});
  transcript.write(Record{"failure", 4, "t.fh:4: expected count 1, got 0", {}});
  EXPECT_EQ(out.str(),
            "3     quotes hold\n"
            "        event 0 advise data\n"
            "FAILED t.fh:4: expected count 1, got 0\n");
}

TEST(Transcript, JsonRecordOfItsOwnShapeTakesTheStepsLineAndWhereItWasPosted) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::Json);
  transcript.beginStep(57);
  Record record{"peer",
                0,
                "sheet XTYP_REGISTER",
                {textField("", "RATES")},
                Record::Show::Both,
                {textField("peer", "sheet"), textField("transaction", "XTYP_REGISTER"),
                 textField("service", "RATES")}};
  record.postedAt = 55;
  transcript.write(record);
  transcript.write(Record{"note", 57, "readable only", {}, Record::Show::ReadableOnly});
  transcript.write(Record{"end",
                          0,
                          "",
                          {},
                          Record::Show::JsonOnly,
                          {boolField("passed", true), numberField("failed", 0)}});
  EXPECT_EQ(out.str(),
            "{\"kind\":\"peer\",\"line\":57,\"postedAt\":55,\"peer\":\"sheet\","
            "\"transaction\":\"XTYP_REGISTER\",\"service\":\"RATES\"}\n"
            "{\"kind\":\"end\",\"passed\":true,\"failed\":0}\n");
}

TEST(ShowText, CutsALongValueAndSaysHowLongItIs) {
  const std::string value(300, 'a');
  EXPECT_EQ(showText(value),
            "\"" + std::string(200, 'a') + "...\" (300 bytes, the first 200 shown)");
  EXPECT_EQ(showText(std::string(200, 'b')), "\"" + std::string(200, 'b') + "\"");
  EXPECT_EQ(jsonString(value), "\"" + value + "\"");
}

}  // namespace
}  // namespace formhost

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

TEST(Transcript, QuietPrintsOnlyFailures) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::Quiet);
  transcript.write(Record{"action", 3, "quotes hold", {}});
  transcript.write(Record{"event", 0, "0 advise data", {}});
  transcript.write(Record{"failure", 4, "t.fh:4: expected count 1, got 0", {}});
  EXPECT_EQ(out.str(), "FAILED t.fh:4: expected count 1, got 0\n");
}

}  // namespace
}  // namespace formhost

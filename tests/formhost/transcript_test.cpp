// The transcript: bytes shown so a person can read them, JSON lines that
// other programs can parse, and --quiet that keeps only failures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {
namespace {

// Short runs of blanks at the end stay inside the quotes, as the one and two here do, while seven
// or ten are taken out and counted. A value of ten blanks thus shows as an empty text and a count.
// The string with a zero byte is built with its length, or it would end there.
TEST(ShowText, EscapesWhatIsNotPrintableAndCountsLongTrailingSpaces) {
  EXPECT_EQ(ShowText("101.50"), "\"101.50\"");
  EXPECT_EQ(ShowText(std::string("AB\0", 3) + "       "), "\"AB\\0\" + 7 spaces");
  EXPECT_EQ(ShowText("AB  "), "\"AB  \"");
  EXPECT_EQ(ShowText("a\tb\r\n\"\\"), "\"a\\tb\\r\\n\\\"\\\\\"");
  EXPECT_EQ(ShowText("\xE9"), "\"\\xE9\"");
  EXPECT_EQ(ShowText("          "), "\"\" + 10 spaces");
  EXPECT_EQ(ShowText("x "), "\"x \"");
}

// A line shown back names no byte: every one outside printable ASCII is
// \xHH, quotes and backslashes included as they are.
TEST(EscapeLine, WritesEveryUnprintableByteAsHex) {
  // EscapeLine leaves quotes and backslashes alone, unlike ShowText. The last two checks set the
  // two modes of EscapeText side by side on the same input: script text writes \t and \", hex only
  // writes \x09 and a bare quote.
  EXPECT_EQ(EscapeLine("a \"b\"\\"), "a \"b\"\\");
  EXPECT_EQ(EscapeLine(std::string("\t\r\n\0\x1F\x7F\xFF", 7)),
            "\\x09\\x0D\\x0A\\x00\\x1F\\x7F\\xFF");
  EXPECT_EQ(EscapeText("\t\"", Escaping::kScriptText), "\\t\\\"");
  EXPECT_EQ(EscapeText("\t\"", Escaping::kHexOnly), "\\x09\"");
}

TEST(JsonString, KeepsEveryByteAsValidJson) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString(std::string("\0\t\xE9", 3)), "\"\\u0000\\u0009\\u00E9\"");
}

TEST(Transcript, JsonRecordHasKindLineTitleAndNamedFields) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::kJson);
  // Field names are made fit for keys: "-> status" loses its arrow, a bare "->" becomes "answer",
  // and fields without a name become "value" and "value2", so that no key occurs twice.
  transcript.Write(Record{"result",
                          12,
                          "returnCode 0 (success)",
                          {NumberField("handle", 2049), NumberField("-> status", 0),
                           TextField("", "x"), TextField("", "y"), WordsField("->", "accept")}});
  EXPECT_EQ(out.str(),
            "{\"kind\":\"result\",\"line\":12,\"title\":\"returnCode 0 (success)\",\"handle\":2049,"
            "\"status\":0,\"value\":\"x\",\"value2\":\"y\",\"answer\":\"accept\"}\n");
}

TEST(Transcript, ReadableLinesNumberActionsAndIndentWhatHappenedInside) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::kReadable);
  transcript.Write(Record{"action", 7, "quotes srvr", {TextField("service", "PRICES")}});
  transcript.Write(Record{"host", 0, "21 bind item", {NumberField("target", 12)}});
  transcript.Write(Record{"item", 7, "entry 1", {Unlabelled(TextField("name", "price"))}});
  transcript.Write(Record{"result", 7, "returnCode 0 (success)", {NumberField("handle", 2049)}});
  EXPECT_EQ(out.str(),
            "7     quotes srvr  service \"PRICES\"\n"
            "        host 21 bind item  target 12\n"
            "           entry 1  \"price\"\n"
            "        -> returnCode 0 (success)  handle 2049\n");
}

// Quiet holds back the records of the current step, and BeginStep discards them: "quotes resm" of
// step 2 never appears. The failure brings out what step 3 had gathered and then its own line.
TEST(Transcript, QuietPrintsOnlyFailuresEachWithTheStepItFailedIn) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::kQuiet);
  transcript.BeginStep(2);
  transcript.Write(Record{"action", 2, "quotes resm", {}});
  transcript.BeginStep(3);
  transcript.Write(Record{"action", 3, "quotes hold", {}});
  transcript.Write(Record{"event", 0, "0 advise data", {}});
  transcript.Write(Record{"failure", 4, "t.fh:4: expected count 1, got 0", {}});
  EXPECT_EQ(out.str(),
            "3     quotes hold\n"
            "        event 0 advise data\n"
            "FAILED t.fh:4: expected count 1, got 0\n");
}

TEST(Transcript, JsonRecordOfItsOwnShapeTakesTheStepsLineAndWhereItWasPosted) {
  std::ostringstream out;
  Transcript transcript(out, TranscriptStyle::kJson);
  transcript.BeginStep(57);
  Record record{"peer",
                0,
                "sheet XTYP_REGISTER",
                {TextField("", "RATES")},
                Record::Show::kBoth,
                {TextField("peer", "sheet"), TextField("transaction", "XTYP_REGISTER"),
                 TextField("service", "RATES")}};
  record.postedAt = 55;
  transcript.Write(record);
  transcript.Write(Record{"note", 57, "readable only", {}, Record::Show::kReadableOnly});
  transcript.Write(Record{"end",
                          0,
                          "",
                          {},
                          Record::Show::kJsonOnly,
                          {BoolField("passed", true), NumberField("failed", 0)}});
  EXPECT_EQ(out.str(),
            "{\"kind\":\"peer\",\"line\":57,\"postedAt\":55,\"peer\":\"sheet\","
            "\"transaction\":\"XTYP_REGISTER\",\"service\":\"RATES\"}\n"
            "{\"kind\":\"end\",\"passed\":true,\"failed\":0}\n");
}

// Of 300 bytes the first 200 are shown, and a value of exactly 200 is not cut. JsonString keeps
// all 300, because programs need the whole value.
TEST(ShowText, CutsALongValueAndSaysHowLongItIs) {
  const std::string value(300, 'a');
  EXPECT_EQ(ShowText(value),
            "\"" + std::string(200, 'a') + "...\" (300 bytes, the first 200 shown)");
  EXPECT_EQ(ShowText(std::string(200, 'b')), "\"" + std::string(200, 'b') + "\"");
  EXPECT_EQ(JsonString(value), "\"" + value + "\"");
}

}  // namespace
}  // namespace ruzid::formhost

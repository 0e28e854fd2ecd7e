// The script language: what a script line becomes, and how a mistake is
// reported (file, line, what was expected) before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "tools/formhost/script/script_parser.h"

namespace ruzid::formhost {
namespace {

// The name given here is the one the expected error messages start with.
Script Parse(const std::string& text) {
  return ParseScript(text, "t.fh");
}

// Gives the message of the parse error. A script that parses yields "(no error)", which matches
// none of the expected messages, so a missing error fails as a readable comparison.
std::string ErrorOf(const std::string& text) {
  try {
    Parse(text);
  } catch (const ScriptError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ScriptParser, CallCarriesFieldsByNameAndItsItemLines) {
  Script script = Parse(
      "form quotes hostHandle 7 ownerId \"Q1\"\n"
      "call quotes srvr service PRICES topic \"New York\" mode 3 user 0x10 as board\n"
      "  item price target 12   # bound to screen object 12\n"
      "  item \"\" zeros\n"
      "call quotes updt handle board\n"
      "  item price buffer \"1\\t2\\x41\\0\" size 9\n");
  // Item lines belong to the call above them and are not commands, so the six lines make three
  // commands.
  ASSERT_EQ(script.commands.size(), 3u);
  const Command& srvr = script.commands[1];
  EXPECT_EQ(srvr.verb, "call");
  EXPECT_EQ(srvr.line, 2);
  EXPECT_EQ(srvr.args[1].text, "srvr");
  EXPECT_EQ(srvr.Text("topic"), "New York");
  EXPECT_EQ(srvr.Number("mode"), 3u);
  // Numbers may be written in hex: 0x10 is 16.
  EXPECT_EQ(srvr.Number("user"), 16u);
  ASSERT_EQ(srvr.items.size(), 2u);
  EXPECT_EQ(srvr.items[0].name, "price");
  // The number after "target" is stored as the item's value; such a line has no buffer.
  EXPECT_EQ(srvr.items[0].value, 12u);
  EXPECT_FALSE(srvr.items[0].HasBuffer());
  // "zeros" is a flag without a value, and an empty quoted name is allowed.
  EXPECT_TRUE(srvr.items[1].zeroPadded);
  EXPECT_EQ(srvr.items[1].name, "");

  const ItemLine& update = script.commands[2].items.at(0);
  // Each item line keeps its own line number, counted from 1 over the whole script, not the number
  // of its call.
  EXPECT_EQ(update.line, 6);
  // The escapes are decoded by the parser: 1, tab, 2, \x41 as A, and \0 as a NUL, five bytes in
  // all. The size of 9 is kept as written beside them, though it is larger than the buffer text.
  EXPECT_EQ(*update.buffer, std::string("1\t2A\0", 5));
  EXPECT_EQ(update.size, 9u);
  // The handle stays the word "board", the name the first call gave with "as"; parsing does not
  // turn it into a number.
  EXPECT_EQ(script.commands[2].Option("handle").type, Value::Type::kWord);
}

TEST(ScriptParser, RecordingLines) {
  Script script = Parse(
      "record MIRROR RATES into \"r.fh\" topic FX\n"
      "peer c1 connect RATES FX\n"
      "peer c1 request CHART format 49200\n"
      "expect peer c1 item CHART number 2 value \"\\x89\\x00\"\n"
      "expect peer c1 ended\n"
      "record stop\n");
  ASSERT_EQ(script.commands.size(), 6u);
  EXPECT_EQ(script.commands[0].verb, "record");
  EXPECT_EQ(script.commands[0].args[1].text, "RATES");
  EXPECT_EQ(script.commands[0].Text("into"), "r.fh");
  // A format may be a number, as here, or a name, as in the peer line test below.
  EXPECT_EQ(script.commands[2].Option("format").number, 49200u);
  EXPECT_EQ(script.commands[3].Option("number").number, 2u);
  // The NUL is part of the value, so the expected string needs its length to hold both bytes.
  EXPECT_EQ(script.commands[3].Text("value"), std::string("\x89\0", 2));
  EXPECT_TRUE(script.commands[4].Has("ended"));
  // "record stop" is a verb of two words, while in the first line the word after "record" is an
  // argument.
  EXPECT_EQ(script.commands[5].verb, "record stop");
}

TEST(ScriptParser, VerbsOfTwoAndThreeWords) {
  Script script = Parse(
      "form a\n"
      "peer sheet connect PRICES NYSE retry 2s\n"
      "expect peer sheet item price value \"1\"\n"
      "expect no event\n"
      "expect not registered 12\n"
      "call a rqst\n"
      "expect rc 10005\n"
      "wait peer sheet item price timeout 250ms\n");
  ASSERT_EQ(script.commands.size(), 8u);
  // The verb is put together from the words around the peer's name, which becomes the first
  // argument. So "peer sheet connect PRICES NYSE" is "peer connect" with sheet, PRICES and NYSE as
  // arguments 0, 1 and 2.
  EXPECT_EQ(script.commands[1].verb, "peer connect");
  EXPECT_EQ(script.commands[1].args[0].text, "sheet");
  EXPECT_EQ(script.commands[1].args[2].text, "NYSE");
  // Durations stay text in the command and ParseDuration turns them into milliseconds: 2s is 2000
  // and 250ms is 250.
  EXPECT_EQ(ParseDuration(script.commands[1].Text("retry")), 2000u);
  EXPECT_EQ(script.commands[2].verb, "expect peer");
  EXPECT_EQ(script.commands[3].verb, "expect no event");
  EXPECT_EQ(script.commands[4].verb, "expect not registered");
  // "rc" is a short form that is stored under the full verb.
  EXPECT_EQ(script.commands[6].verb, "expect returnCode");
  EXPECT_EQ(ParseDuration(script.commands[7].Text("timeout")), 250u);
}

TEST(ScriptParser, HostReadsOffAndTheTextFormatNamedOnPeerLines) {
  Script script = Parse(
      "host reads off\n"
      "peer p connect S T\n"
      "peer p request X format CF_TEXT\n"
      "peer p advise X format CF_TEXT\n"
      "peer p poke X \"1\" format CF_TEXT\n");
  ASSERT_EQ(script.commands.size(), 5u);
  EXPECT_EQ(script.commands[0].verb, "host reads");
  EXPECT_EQ(script.commands[0].args[0].text, "off");
  for (size_t k = 2; k < 5; ++k) {
    EXPECT_EQ(script.commands[k].Text("format"), "CF_TEXT") << script.commands[k].source;
  }
}

TEST(ScriptParser, DurationsUpToADay) {
  // 24 hours are 86400 seconds or 86400000 ms, and the limit itself is allowed. One millisecond or
  // one second more gives no value; it is not cut down to the limit.
  EXPECT_EQ(ParseDuration("86400s"), 86400000u);
  EXPECT_EQ(ParseDuration("86400001ms"), std::nullopt);
  EXPECT_EQ(ParseDuration("86401s"), std::nullopt);
}

// expect returnCode takes a code's name or its number (older scripts), and
// keeps the name as written for the transcript's echo.
TEST(ScriptParser, ReturnCodesByNameOrNumber) {
  Script script = Parse(
      "form a\n"
      "call a rqst\n"
      "expect returnCode RUZID_UNKNOWN_ITEM\n"
      "expect rc 10005\n"
      "expect returnCode RUZID_DDE_INIT_FAILED+DDESUB_RC_NO_CONVERSATION\n"
      "expect returnCode 0x2715\n");
  ASSERT_EQ(script.commands.size(), 6u);
  // The name in the first line and the plain number in the second mean the same code. Names joined
  // with + are added up, here to 12007, and 0x2715 is 10005 in hex.
  const uint64_t wanted[] = {10005, 10005, 12007, 10005};
  for (size_t i = 0; i < 4; ++i) {
    // The first two commands are the form and the call that "expect returnCode" needs before it.
    const Command& expect = script.commands[2 + i];
    EXPECT_EQ(expect.verbId, Verb::kExpectReturnCode);
    ASSERT_EQ(expect.args.size(), 1u);
    // A code given by name is already a number after parsing, so a check of it need not look the
    // name up again; text still holds the name as written.
    EXPECT_EQ(expect.args[0].type, Value::Type::kNumber);
    EXPECT_EQ(expect.args[0].number, wanted[i]) << expect.source;
  }
  EXPECT_EQ(script.commands[2].args[0].text, "RUZID_UNKNOWN_ITEM");
}

// A script with one mistake and the complete message it must give.
struct BadScript {
  const char* text;
  const char* message;
};

class ScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptErrors, NameTheFileTheLineAndWhatWasExpected) {
  // The whole message is compared, so a change of wording in the parser needs the same change in
  // the table.
  EXPECT_EQ(ErrorOf(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        BadScript{"form a\ncall a clnt mode x\n",
                  "t.fh:2: expected a number after \"mode\", found \"x\""},
        BadScript{"form a\n\ncall b hold\n",
                  "t.fh:3: expected a form defined by an earlier \"form\" line, found \"b\""},
        BadScript{"form a\nform a\n", "t.fh:2: form \"a\" is defined twice"},
        BadScript{"item x\n", "t.fh:1: expected a call before an item line"},
        BadScript{"form a\ncall a hold\nnote \"x\"\n  item p\n",
                  "t.fh:4: expected a call before an item line"},
        BadScript{"form a\ncall a clnts\n",
                  "t.fh:2: expected a function code of 1 to 4 characters, found \"clnts\""},
        BadScript{"form a\ncall a rqst handle quotes\n",
                  "t.fh:2: expected a number or a handle named by \"as\" in an earlier call, found "
                  "\"quotes\""},
        BadScript{"expect returnCode 0\n", "t.fh:1: expected a call before \"expect returnCode\""},
        BadScript{"form a\ncall a rqst\nexpect returnCode RUZID_UNKNOWN\n",
                  "t.fh:3: expected a return code's name or number (return code), found "
                  "\"RUZID_UNKNOWN\""},
        BadScript{"form a\ncall a rqst\nexpect returnCode \"RUZID_OK\"\n",
                  "t.fh:3: expected a return code's name or number (return code), found "
                  "\"RUZID_OK\""},
        BadScript{"form a\ncall a rqst\n  item p size 4\nexpect buffer 2 \"x\"\n",
                  "t.fh:4: expected an entry number from 1 to 1 (the item lines of the last call), "
                  "found 2"},
        BadScript{"form a\ncall a rqst\n  item p target 4\nexpect buffer 1 \"x\"\n",
                  "t.fh:4: expected a buffer on item line 1 of the last call"},
        BadScript{"peer sheet request price\n",
                  "t.fh:1: expected a peer started by an earlier \"peer ... serve\" or \"peer ... "
                  "connect\", found \"sheet\""},
        BadScript{"host updte 12\n",
                  "t.fh:1: expected one of: os, answer, refuse, text, update, term, reads after "
                  "host, found \"updte\""},
        BadScript{"host update 12\n", "t.fh:1: expected \"code\" in \"host update\""},
        BadScript{"host answer 21 status 1 target\n", "t.fh:1: expected a number after \"target\""},
        BadScript{"note \"open\n", "t.fh:1: expected a closing \" before the end of the line"},
        BadScript{
            "note \"\\q\"\n",
            "t.fh:1: expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH), found \\q"},
        BadScript{"form a ownerId \"0123456789\"\n",
                  "t.fh:1: expected an ownerId of at most 9 bytes"},
        BadScript{"set TRACE 3\n",
                  "t.fh:1: expected GXDDESW after set (the only setting), found \"TRACE\""},
        BadScript{"wait event 0 timeout 5\n",
                  "t.fh:1: expected a duration such as 5s or 250ms after \"timeout\", found \"5\""},
        BadScript{"form a\ncall a hold mode 1 mode 2\n", "t.fh:2: \"mode\" given twice"},
        BadScript{
            "wait event 0 timeout ms\n",
            "t.fh:1: expected a duration such as 5s or 250ms after \"timeout\", found \"ms\""},
        BadScript{"wait event 0 timeout 9999999s\n",
                  "t.fh:1: expected a duration of at most 24 hours after \"timeout\", found "
                  "\"9999999s\""},
        BadScript{"note \"\\x4G\"\n", "t.fh:1: expected two hex digits after \\x"},
        BadScript{"host reads maybe\n",
                  "t.fh:1: expected on or off after host reads, found \"maybe\""},
        BadScript{"host \"reads\" off\n",
                  "t.fh:1: expected a command word, found the quoted text \"reads\""},
        BadScript{"peer p connect S T\npeer p \"request\" X\n",
                  "t.fh:2: expected a command word, found the quoted text \"request\""},
        BadScript{"form a\ncall a hold \"mode\" 1\n",
                  "t.fh:2: expected one of: service, topic, mode, user, handle, count, as, text, "
                  "find, replace after \"call\", found \"mode\""},
        BadScript{"peer p connect S T\nexpect peer p number 2\n",
                  "t.fh:2: expected value, ok, failed, ended or pairs in \"expect peer\""},
        BadScript{"peer p connect S T\nexpect peer p number 0 value \"x\"\n",
                  "t.fh:2: expected \"number N\" (from 1) with a value in \"expect peer\""},
        BadScript{"record MIRROR RATES\n", "t.fh:1: expected \"into\" in \"record\""},
        BadScript{"record stop now\n",
                  "t.fh:1: expected the end of the line after \"record stop\", found \"now\""},
        BadScript{"peer p connect S T\npeer p request X format\n",
                  "t.fh:2: expected a name or a quoted text after \"format\""},
        BadScript{"form a\ncall a updt\n  item p length 4000000000 buffer \"x\"\n",
                  "t.fh:3: expected a length of at most 1048576 on an item line with a buffer"},
        BadScript{"form a\ncall a clnt user 70000\n",
                  "t.fh:2: expected a user value from 0 to 65535"},
        BadScript{
            "frm a\n",
            "t.fh:1: expected a command (form, set, note, call, item, host, peer, pump, wait, "
            "expect, record), found \"frm\""}));

TEST(ScriptParser, AMistakeLateInTheScriptRejectsTheWholeScript) {
  // The parser returns nothing at all, so no line of it can have run.
  EXPECT_THROW(Parse("form a\ncall a hold\nexpect returnCode 0\ncall a resm user x\n"),
               ScriptError);
}

TEST(ScriptParser, SevenBufferedItemLinesAreMoreThanARequestHas) {
  std::string text = "form a\ncall a updt handle 2049\n";
  for (int i = 0; i < 7; ++i) text += "  item p" + std::to_string(i) + " buffer \"x\"\n";
  EXPECT_EQ(ErrorOf(text),
            "t.fh:9: expected at most six item lines with buffers (a request has six buffers)");
}

TEST(ScriptParser, NinePeersAreMoreThanFormhostRuns) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "peer p" + std::to_string(i) + " serve S topic T\n";
  EXPECT_EQ(ErrorOf(text), "t.fh:9: expected at most 8 peers in a script");
  // Cuts the text just before the last line. The eight peers that remain are allowed, which shows
  // that the limit is 8 and that nothing else in these lines is wrong.
  EXPECT_NO_THROW(Parse(text.substr(0, text.rfind("peer p9"))));
}

}  // namespace
}  // namespace ruzid::formhost

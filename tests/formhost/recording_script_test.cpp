// What a recording writes of the bytes it saw: a quoted text that the
// script language reads back as exactly those bytes.
#include <gtest/gtest.h>

#include <string>

#include "tools/formhost/recorder/recording_script.h"
#include "tools/formhost/script/script_parser.h"

namespace ruzid::formhost {
namespace {

std::string ReadBack(const std::string& quoted) {
  const Script script = ParseScript("note " + quoted + "\n", "r.fh");
  return script.commands.at(0).args.at(0).text;
}

TEST(ScriptText, EveryByteReadsBackAsItself) {
  std::string every;
  for (int c = 0; c < 256; ++c) {
    every += static_cast<char>(c);
  }
  const std::string quoted = ScriptText(every);
  EXPECT_EQ(ReadBack(quoted), every);
  // One line, whatever the bytes: a recording's value never breaks a line.
  EXPECT_EQ(quoted.find_first_of("\r\n"), std::string::npos);
}

TEST(ScriptText, NamesTheEscapesTheLanguageNamesAndHexForTheRest) {
  EXPECT_EQ(ScriptText("say \"hi\"\\\t\r\n"), "\"say \\\"hi\\\"\\\\\\t\\r\\n\"");
  EXPECT_EQ(ScriptText(std::string("\0\x7F\xE9", 3)), "\"\\x00\\x7F\\xE9\"");
  EXPECT_EQ(ScriptText(""), "\"\"");
}

}  // namespace
}  // namespace ruzid::formhost

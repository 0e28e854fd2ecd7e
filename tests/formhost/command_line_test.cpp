// formhost's DDE command line run in the process of a plain DDEML server
// (the native engine has no other processes): what request, poke, execute
// and advise print, plain and as JSON, and their exit statuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/ddeml/peer.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/formhost/command_line/command_line.h"

namespace ruzid::formhost {
namespace {

// A value with every kind of byte the plain output escapes.
const std::string kAwkward = std::string("a\r\nb\tc\x01\\d\x7F") + "\xC3\xA4";

// DDEML's state belongs to the whole process, so it is reset before the server is created and
// again once the server is gone. server_ is a pointer so that its lifetime can lie between the two
// resets; a plain member would still be alive at the second.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    ddeml_reset();
    server_ = std::make_unique<ruzid::ddeml::test::Peer>();
    server_->Serve("RATES");
    // hsz2 is the item of a request. NOSUCH gets a null handle, which the client sees as
    // DMLERR_NOTPROCESSED; ODD gets the awkward bytes, and other items get 1.0842.
    server_->reply[XTYP_REQUEST] = [this](const ruzid::ddeml::test::Event& event) {
      const std::string item = ruzid::ddeml::test::NameOf(server_->id, event.hsz2);
      return item == "NOSUCH" ? nullptr : server_->Text(item == "ODD" ? kAwkward : "1.0842");
    };
    const auto accept = [](const ruzid::ddeml::test::Event&) {
      return ruzid::ddepeer::FlagReply(DDE_FACK);
    };
    server_->reply[XTYP_POKE] = accept;
    server_->reply[XTYP_EXECUTE] = accept;
    // DDEML takes TRUE or FALSE as the answer to an advise start, where poke and execute are
    // answered with DDE_ flags.
    server_->reply[XTYP_ADVSTART] = [](const ruzid::ddeml::test::Event&) {
      return ruzid::ddepeer::BoolReply(true);
    };
  }
  ~CommandLineTest() override {
    server_.reset();
    ddeml_reset();
  }

  // Empties both streams first, so a test that loops over cases compares only what the latest
  // command line printed. The result is the exit status.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunSubCommand(args, {out_, err_});
  }

  std::unique_ptr<ruzid::ddeml::test::Peer> server_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// The usage comes from the table of sub-commands, in the order and words
// formhost has always printed.
TEST(SubCommands, UsageListsEverySubCommandOnceInOrder) {
  const std::string operations =
      "       formhost list [SERVICE [TOPIC]] [--json]\n"
      "       formhost request SERVICE TOPIC ITEM... [--json]\n"
      "       formhost poke SERVICE TOPIC ITEM VALUE [--json]\n"
      "       formhost execute SERVICE TOPIC COMMAND [--json]\n"
      "       formhost advise SERVICE TOPIC ITEM... [--count N] [--for SECONDS] [--json]\n";
  // The full list is the five DDE operations followed by record and watch, so the second
  // expectation reuses the first text as its start.
  EXPECT_EQ(UsageLines(UsageOf::kDdeOperations), operations);
  EXPECT_EQ(UsageLines(UsageOf::kEvery),
            operations +
                "       formhost record AS TARGET [--topic T]... [--out FILE] [--count N]"
                " [--for SECONDS] [--json]\n"
                "       formhost watch [--service S]... [--for SECONDS] [--count N] [--bytes N]"
                " [--record FILE] [--ring SLOTS] [--json]\n");
  // A word that is no sub-command gives null, and case counts: "List" does not find "list".
  EXPECT_EQ(FindSubCommand("scripts.fh"), nullptr);
  EXPECT_EQ(FindSubCommand("List"), nullptr);
}

TEST(SubCommands, HelpOfEachPrintsItsOwnUsage) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunSubCommand({"record", "--help"}, {out, err}), 0);
  EXPECT_EQ(out.str(),
            "usage: formhost record AS TARGET [--topic T]... [--out FILE] [--count N]"
            " [--for SECONDS] [--json]\n");
  out.str("");
  EXPECT_EQ(RunSubCommand({"poke", "--help"}, {out, err}), 0);
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(out.str().rfind("usage: formhost list [SERVICE [TOPIC]] [--json]\n", 0), 0u);
  // Every sub-command's usage, record's too: one list to find the others in.
  EXPECT_NE(out.str().find("\n       formhost record AS TARGET "), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, PlainOutputEscapesControlBytesAndKeepsTheValueWhole) {
  EXPECT_EQ(Run({"request", "RATES", "FX", "EURUSD", "ODD"}), 0);
  // CR, LF, tab and backslash get short escapes, 0x01 and 0x7F get hex ones, and the bytes 0xC3
  // 0xA4 pass through unchanged.
  EXPECT_EQ(out_.str(), "EURUSD=1.0842\nODD=a\\r\\nb\\tc\\x01\\\\d\\x7F\xC3\xA4\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CommandLineTest, JsonRecordsOfEachOperationEndWithAnEndRecord) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // --json may stand right after the sub-command or at the end. Values are escaped byte by byte,
  // so 0xC3 0xA4 becomes two escapes, not one character. When one of two items fails, the record
  // of the good one is still printed, the end record says false and the status is 1; a usage
  // mistake gives 2. An advise for 0 seconds prints the end record alone.
  const Case cases[] = {
      {{"request", "--json", "RATES", "FX", "ODD"},
       0,
       "{\"kind\":\"request\",\"item\":\"ODD\",\"value\":"
       "\"a\\u000D\\u000Ab\\u0009c\\u0001\\\\d\\u007F\\u00C3\\u00A4\"}\n"
       "{\"kind\":\"end\",\"ok\":true}\n"},
      {{"poke", "RATES", "FX", "EURUSD", "2.5", "--json"},
       0,
       "{\"kind\":\"poke\",\"ok\":true}\n{\"kind\":\"end\",\"ok\":true}\n"},
      {{"execute", "--json", "RATES", "FX", "[refresh]"},
       0,
       "{\"kind\":\"execute\",\"ok\":true}\n{\"kind\":\"end\",\"ok\":true}\n"},
      {{"request", "--json", "RATES", "FX", "EURUSD", "NOSUCH"},
       1,
       "{\"kind\":\"request\",\"item\":\"EURUSD\",\"value\":\"1.0842\"}\n"
       "{\"kind\":\"error\",\"error\":\"DMLERR_NOTPROCESSED\",\"message\":\"request "
       "\\\"NOSUCH\\\"\"}\n{\"kind\":\"end\",\"ok\":false}\n"},
      {{"advise", "--json", "RATES", "FX", "EURUSD", "--for", "0"},
       0,
       "{\"kind\":\"end\",\"ok\":true}\n"},
      {{"request", "--json", "RATES", "NOTOPIC"},
       2,
       "{\"kind\":\"error\",\"error\":\"usage\",\"message\":\"request needs ITEM (request "
       "SERVICE TOPIC ITEM...)\"}\n{\"kind\":\"end\",\"ok\":false}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args[0];
    EXPECT_EQ(out_.str(), c.out) << c.args[0];
  }
}

TEST_F(CommandLineTest, DoubleDashEndsTheOptions) {
  // Behind the double dash, --json is the VALUE to poke and no longer an option, so the answer is
  // the plain "ok".
  EXPECT_EQ(Run({"poke", "RATES", "FX", "--", "EURUSD", "--json"}), 0);
  EXPECT_EQ(out_.str(), "ok\n");
  const std::vector<ruzid::ddeml::test::Event> pokes = server_->Of(XTYP_POKE);
  ASSERT_EQ(pokes.size(), 1u);
  // Six characters and the terminating NUL reach the server. The length is given because a string
  // built from the bare literal would stop at the NUL.
  EXPECT_EQ(pokes[0].data, std::string("--json\0", 7));
}

TEST_F(CommandLineTest, UsageMistakesNameWhatIsMissingOrExtra) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Extra arguments are counted from the first one past the sub-command's limit, and three at most
  // are quoted: poke takes four, so of E to H the first three are named and H is the "1 more". For
  // list, A and the text with a newline fill its two places, which leaves the third argument as
  // the extra one, shown escaped.
  const Case cases[] = {
      {{"request", "RATES"}, "request needs TOPIC and ITEM (request SERVICE TOPIC ITEM...)"},
      {{"poke", "RATES", "FX"}, "poke needs ITEM and VALUE"},
      {{"execute", "A", "B", "C", "D"}, "execute takes 3 arguments"},
      {{"poke", "A", "B", "C", "D", "E", "F", "G", "H"},
       "\"E\", \"F\", \"G\" and 1 more are extra"},
      {{"list", "A", std::string("B\nC", 3), "D\x01"}, "; \"D\\x01\" is extra"},
      {{"list", "--count", "3"}, "unknown option \"--count\" for list"},
      {{"advise", "A", "B", "C", "--for"}, "--for needs a whole number"},
  };
  for (const Case& c : cases) {
    // Without --json a usage mistake writes to the error stream only, with the usage below it;
    // with --json, as tested above, it becomes a record on standard output.
    EXPECT_EQ(Run(c.args), 2) << c.says;
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("usage: formhost list"), std::string::npos);
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(CommandLineTest, HelpGoesToStandardOutput) {
  EXPECT_EQ(Run({"request", "--help"}), 0);
  EXPECT_EQ(out_.str().rfind("usage: formhost list", 0), 0u);
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace ruzid::formhost

// formhost -i typed at a terminal: a prompt before each line, another while
// a call waits for its item lines. (Input from a pipe shows none: the
// command-line cases check that.) The terminal is a pseudo-terminal whose
// echo is off, so the output holds only what formhost wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Runs `formhost -i` on a pseudo-terminal, types `input` and then the end
// of input, and returns everything it printed.
std::string TypeAtTerminal(const std::string& input) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  termios settings{};
  tcgetattr(terminal, &settings);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(terminal, TCSANOW, &settings);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    close(master);
    close(terminal);
    execl(FORMHOST_PATH, FORMHOST_PATH, "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(terminal);
  const std::string typed = input + "\x04";  // end of input at the start of a line
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string out;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got > 0) {
      out.append(chunk, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: formhost has ended and closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

TEST(InteractiveAtTerminal, PromptsForEachLineAndForTheItemLinesOfACall) {
  const std::string out = TypeAtTerminal(
      "form quotes\n"
      "call quotes srvr service PRICES topic NYSE mode 3 user 1\n"
      "  item price target 12\n"
      "\n"
      "expect returnCode 0\n");
  // "formhost> " before the form line, the call, the expect line and the
  // end of input; "    item> " before the item line and the blank line
  // that ends the call.
  EXPECT_EQ(out.rfind("formhost> ", 0), 0u) << out;
  EXPECT_EQ(Occurrences(out, "formhost> "), 4u) << out;
  EXPECT_EQ(Occurrences(out, "    item> "), 2u) << out;
  // The call runs once its item lines are over: its transcript follows the
  // second item prompt.
  EXPECT_GT(out.find("quotes srvr"), out.rfind("    item> ")) << out;
  EXPECT_NE(out.find("expect returnCode 0  met"), std::string::npos) << out;
}

}  // namespace

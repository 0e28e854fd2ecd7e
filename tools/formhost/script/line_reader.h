// One line of a script as the parser reads it: its tokens (words, numbers
// and quoted texts, escapes resolved), and the failure that names the file
// and the line.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_LINE_READER_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_LINE_READER_H_

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/formhost/script/script.h"
#include "tools/formhost/script/script_parser.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

struct Token {
  Value value;
  bool quoted = false;
};

class LineReader {
 public:
  LineReader(const std::string& fileName, int line) : fileName_(fileName), line_(line) {}

  [[noreturn]] void Fail(const std::string& message) const;

  // Splits one line into words, numbers and quoted texts; "#" starts a comment.
  // `used` gets the length of the line before its comment.
  std::vector<Token> Tokenize(std::string_view text, size_t* used = nullptr) const;

 private:
  Token Quoted(std::string_view text, size_t& i) const;

  static Token Bare(const std::string& word);

  const std::string& fileName_;
  int line_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_LINE_READER_H_

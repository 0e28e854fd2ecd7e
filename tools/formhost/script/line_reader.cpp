#include "tools/formhost/script/line_reader.h"

#include <cctype>

#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

void LineReader::Fail(const std::string& message) const {
  throw ScriptError(fileName_, line_, message);
}

std::vector<Token> LineReader::Tokenize(std::string_view text, size_t* used) const {
  std::vector<Token> tokens;
  size_t i = 0;
  if (used != nullptr) {
    *used = text.size();
  }
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      if (used != nullptr) {
        *used = i;
      }
      break;
    } else if (c == '"') {
      tokens.push_back(Quoted(text, i));
    } else {
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
             text[i] != '"' && text[i] != '#') {
        ++i;
      }
      tokens.push_back(Bare(std::string(text.substr(start, i - start))));
    }
  }
  return tokens;
}

Token LineReader::Quoted(std::string_view text, size_t& i) const {
  Token token;
  token.quoted = true;
  token.value.type = Value::Type::kText;
  ++i;
  while (true) {
    if (i >= text.size()) {
      Fail("expected a closing \" before the end of the line");
    }
    char c = text[i++];
    if (c == '"') {
      break;
    }
    if (c != '\\') {
      token.value.text += c;
      continue;
    }
    if (i >= text.size()) {
      Fail("expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH)");
    }
    char e = text[i++];
    switch (e) {
      case '"':
      case '\\':
        token.value.text += e;
        break;
      case 't':
        token.value.text += '\t';
        break;
      case 'r':
        token.value.text += '\r';
        break;
      case 'n':
        token.value.text += '\n';
        break;
      case '0':
        token.value.text += '\0';
        break;
      case 'x': {
        if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
          Fail("expected two hex digits after \\x");
        }
        token.value.text +=
            static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
        i += 2;
        break;
      }
      default:
        Fail(std::string("expected an escape after \\ (\\\" \\\\ \\t \\r \\n \\0 \\xHH), found ") +
             "\\" + EscapeLine(std::string(1, e)));
    }
  }
  return token;
}

Token LineReader::Bare(const std::string& word) {
  Token token;
  token.value.text = word;
  bool decimal = !word.empty() && word.find_first_not_of("0123456789") == std::string::npos &&
                 word.size() <= 10;
  bool hex = word.size() > 2 && word.size() <= 10 && word[0] == '0' &&
             (word[1] == 'x' || word[1] == 'X') &&
             word.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
  if (decimal || hex) {
    uint64_t n = std::stoull(word, nullptr, hex ? 16 : 10);
    if (n <= 0xFFFFFFFFull) {
      token.value.type = Value::Type::kNumber;
      token.value.number = n;
    }
  }
  return token;
}

}  // namespace ruzid::formhost

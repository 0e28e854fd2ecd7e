// Small helpers for the fixed-length, padded text fields of forms and for
// DDE names, which compare without regard to case.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_FIXED_TEXT_H_
#define RUZID_TOOLS_FORMHOST_SHARED_FIXED_TEXT_H_

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace ruzid::formhost {

// The text without its padding (trailing spaces and zero bytes).
inline std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
    text.pop_back();
  }
  return text;
}

inline std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Fills a fixed-length field with `pad` and puts the text at its start, cut
// to the field's width.
inline void PadInto(char* field, size_t width, const std::string& text, char pad) {
  std::memset(field, pad, width);
  std::copy_n(text.data(), std::min(width, text.size()), field);
}

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_FIXED_TEXT_H_

#include "tools/formhost/shared/text_pieces.h"

namespace ruzid::formhost {

std::vector<std::string> TextPieces(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    end = end == std::string::npos ? text.size() : end;
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace ruzid::formhost

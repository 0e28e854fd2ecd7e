// Texts cut at a separator: the lines of a listing, the tab-separated names
// of a System topic item.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_TEXT_PIECES_H_
#define RUZID_TOOLS_FORMHOST_SHARED_TEXT_PIECES_H_

#include <string>
#include <vector>

namespace ruzid::formhost {

// The pieces of `text` between `separator`s, empty ones too; a separator at
// the very end starts no piece, and an empty text has none.
std::vector<std::string> TextPieces(const std::string& text, char separator);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_TEXT_PIECES_H_

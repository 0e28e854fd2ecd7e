#include "tools/formhost/script/clipboard_format.h"

namespace ruzid::formhost {

std::optional<UINT> ParseFormat(const Value& value) {
  if (value.type == Value::Type::kNumber) {
    if (value.number == 0 || value.number > 0xFFFF) {
      return std::nullopt;
    }
    return static_cast<UINT>(value.number);
  }
  if (value.text == "CF_TEXT") {
    return CF_TEXT;
  }
#if defined(_WIN32)
  const UINT registered = RegisterClipboardFormatA(value.text.c_str());
  if (registered != 0) {
    return registered;
  }
#endif
  return std::nullopt;
}

}  // namespace ruzid::formhost

#include "tools/formhost/script/clipboard_format.h"

#include "tools/formhost/shared/platform.h"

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
  return RegisteredFormat(value.text);
}

}  // namespace ruzid::formhost

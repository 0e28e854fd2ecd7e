// Names as DDEML string handles: a handle made for one use and freed when it
// goes, and the text of a handle DDEML passed.
#ifndef RUZID_TOOLS_DDEPEER_STRING_HANDLE_H_
#define RUZID_TOOLS_DDEPEER_STRING_HANDLE_H_

#include <string>
#include <string_view>

#include "ruzid/dde.h"

namespace ruzid::ddepeer {

// A string handle of an instance for `text`, freed when it goes; null (no
// name, and no DDEML call) for "".
class StringHandle {
 public:
  StringHandle(DWORD instance, std::string_view text);
  ~StringHandle();
  StringHandle(const StringHandle&) = delete;
  StringHandle& operator=(const StringHandle&) = delete;
  HSZ Get() const { return hsz_; }

 private:
  DWORD instance_;
  HSZ hsz_;
};

// The text of a string handle; "" for null.
std::string NameText(DWORD instance, HSZ hsz);

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_STRING_HANDLE_H_

/*
 * Turns text into DDEML string handles and back, with the empty string and the null handle
 * standing for each other.
 */
#include "tools/ddepeer/string_handle.h"

#include <algorithm>

namespace ruzid::ddepeer {

namespace {

HSZ MakeStringHandle(DWORD instance, std::string_view text) {
  if (text.empty()) {
    return nullptr;
  }
  // A string_view need not end in a zero byte, which DdeCreateStringHandleA relies on.
  const std::string copy(text);
  return DdeCreateStringHandleA(instance, copy.c_str(), CP_WINANSI);
}

}  // namespace

StringHandle::StringHandle(DWORD instance, std::string_view text)
    : instance_(instance), hsz_(MakeStringHandle(instance, text)) {}

StringHandle::~StringHandle() {
  if (hsz_ != nullptr) {
    DdeFreeStringHandle(instance_, hsz_);
  }
}

std::string NameText(DWORD instance, HSZ hsz) {
  if (hsz == nullptr) {
    return {};
  }
  // A DDE name has at most 255 characters.
  char buffer[256] = {};
  const DWORD length = DdeQueryStringA(instance, hsz, buffer, sizeof buffer, CP_WINANSI);
  // Caps the length at 255, so the copy stays inside the buffer whatever length is returned.
  return std::string(buffer, std::min<size_t>(length, sizeof buffer - 1));
}

}  // namespace ruzid::ddepeer

/*
 * Moves bytes between DDEML data handles and strings, copying in both directions, so a caller
 * keeps no pointer into DDEML's memory.
 */
#include "tools/ddepeer/dde_data.h"

namespace ruzid::ddepeer {

std::string Bytes(HDDEDATA data) {
  if (data == nullptr) {
    return {};
  }
  // A null buffer makes DdeGetData report the size, so the string is allocated once at the exact
  // length.
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::string bytes(size, '\0');
  if (size != 0) {
    DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
  }
  return bytes;
}

std::string ShownText(std::string_view bytes, UINT format) {
  return std::string(format == CF_TEXT ? bytes.substr(0, bytes.find('\0')) : bytes);
}

HDDEDATA MakeData(DWORD instance, std::string_view bytes, DataLabel label) {
  // DDEML copies the bytes; its signature takes them as writable.
  auto* source = reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data()));
  return DdeCreateDataHandle(instance, bytes.empty() ? nullptr : source,
                             static_cast<DWORD>(bytes.size()), 0, label.item, label.format, 0);
}

HDDEDATA MakePairList(DWORD instance, std::vector<HSZPAIR> pairs) {
  // The appended zero pair counts in the size below: two pairs passed in make three sent.
  pairs.push_back(HSZPAIR{});
  return DdeCreateDataHandle(instance, reinterpret_cast<LPBYTE>(pairs.data()),
                             static_cast<DWORD>(pairs.size() * sizeof(HSZPAIR)), 0, nullptr, 0, 0);
}

}  // namespace ruzid::ddepeer

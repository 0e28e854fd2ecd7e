// One form of a test host under Wine, as the host run-time holds it: its
// context, request block, item table and buffers, and the RUZID call on
// them. (start_beside.h starts a helper program placed beside the test.)
#ifndef RUZID_TESTS_WINE_WINE_FORM_H_
#define RUZID_TESTS_WINE_WINE_FORM_H_

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzid/bridge.h"
#include "tests/support/dde_names.h"
#include "tests/wine/start_beside.h"

namespace ruzid::wine {

struct WineForm {
  HostContext host{};
  BridgeRequest request{};
  std::vector<ItemEntry> items;
  std::vector<std::string> buffers;

  WineForm(uint32_t hostHandle, std::string_view ownerId) {
    host.hostHandle = hostHandle;
    test::SetField(host.ownerId, ownerId, '\0');
  }
  // The item table, one entry a (name, value); the count follows it.
  void Entries(const std::vector<std::pair<std::string_view, uint32_t>>& list) {
    items.assign(list.size(), ItemEntry{});
    for (size_t i = 0; i < list.size(); ++i) {
      test::SetField(items[i].itemName, list[i].first);
      items[i].itemValue = list[i].second;
    }
    request.count = static_cast<uint32_t>(list.size());
  }
  // The conversation's service and topic names.
  void Names(std::string_view service, std::string_view topic) {
    test::SetField(request.serviceName, service);
    test::SetField(request.topicName, topic);
  }
  // Calls RUZID with `code` on the request, the items and up to six buffers
  // as they stand.
  void Call(const char* code) {
    std::memcpy(request.functionCode, code, 4);
    void* b[6] = {};
    for (size_t i = 0; i < buffers.size() && i < 6; ++i) b[i] = buffers[i].data();
    RUZID(&host, &request, items.empty() ? nullptr : items.data(), b[0], b[1], b[2], b[3], b[4],
          b[5]);
  }
  // `code` of one item into a buffer of `size` '#'; the bytes delivered.
  std::string Fetch(const char* code, std::string_view item, uint32_t size) {
    Entries({{item, size}});
    buffers = {std::string(size, '#')};
    Call(code);
    return buffers[0].substr(0, items[0].itemValue);
  }
  // `code` of one item with `text` as its data.
  void Put(const char* code, std::string_view item, std::string_view text) {
    Entries({{item, static_cast<uint32_t>(text.size())}});
    buffers = {std::string(text)};
    Call(code);
  }
};

}  // namespace ruzid::wine

#endif  // RUZID_TESTS_WINE_WINE_FORM_H_

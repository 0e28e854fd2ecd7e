// The bridge's record of one open conversation, client or server, with its
// items and the values they hold. Ordinary owned memory: its table entry
// owns the record (live_record.h), and its value blocks are freed with it.
#ifndef RUZID_BRIDGE_CONVERSATION_H_
#define RUZID_BRIDGE_CONVERSATION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "ddesub/handle_value.h"

namespace ruzid::bridge {

// The side of a conversation: which table its record is in, what the record
// holds besides its header, and which DDESUB role its slot has.
enum class Side : uint8_t { kClient, kServer };

// A client conversation's link mode, the "clnt" request's mode: 0 starts an
// advise link on every item (at the open and at every reconnect) and keeps
// and reports the values advised; 1 starts no links and ignores advised
// data; any other value starts no links.
class LinkMode {
 public:
  LinkMode() = default;
  explicit LinkMode(uint16_t mode) : mode_(mode) {}

  bool StartsAdviseLinks() const { return mode_ == kAdviseEveryItem; }
  bool IgnoresAdviseData() const { return mode_ == kIgnoreAdviseData; }

 private:
  static constexpr uint16_t kAdviseEveryItem = 0;
  static constexpr uint16_t kIgnoreAdviseData = 1;
  uint16_t mode_ = kAdviseEveryItem;
};

// A server conversation's mode, the "srvr" request's mode: the bit of value
// 1 lets clients send execute commands, the bit of value 2 lets them poke.
class ServerMode {
 public:
  ServerMode() = default;
  explicit ServerMode(uint16_t mode) : bits_(mode) {}

  bool AcceptsExecutes() const { return (bits_ & kExecuteBit) != 0; }
  bool AcceptsPokes() const { return (bits_ & kPokeBit) != 0; }

 private:
  static constexpr uint16_t kExecuteBit = 1;
  static constexpr uint16_t kPokeBit = 2;
  uint16_t bits_ = 0;
};

// A block of bytes owned by a record, with the length that the record keeps
// for it. `capacity` is the size the block was allocated with; `length` is
// the recorded length (for stored text, its terminating zero included). An
// empty block (no bytes) stands for "no value yet".
struct ValueBlock {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t capacity = 0;
  uint32_t length = 0;

  bool Empty() const { return bytes == nullptr; }
  void Reset() {
    bytes.reset();
    capacity = 0;
    length = 0;
  }
};

// Each name is kept with the length of the text whose string handle DDESUB
// makes of it (ddesub::NameLength), worked out once when the name is stored.

struct ClientItem {
  std::array<uint8_t, 256> itemName{};
  uint8_t itemNameLength = 0;
  ddesub::StringHandle hszItem{};
  uint32_t eventObject = 0;  // host's answer to request 21; 0 if refused
  uint32_t eventTarget = 0;  // 0: no events for the item
  ValueBlock value;          // last advised value, text and zero byte
};

struct ServerItem {
  std::array<uint8_t, 256> itemName{};
  uint8_t itemNameLength = 0;
  ddesub::StringHandle hszItem{};
  uint32_t eventObject = 0;
  uint32_t eventTarget = 0;
  ValueBlock value;  // current value; length == capacity, grows only
  ValueBlock poked;  // last poked value, text and zero byte
};

// What only a client conversation's record holds.
struct ClientPart {
  ddesub::ConversationHandle hConv{};  // the conversation for rqst/poke/xqt
  LinkMode linkMode;
  // Room for the items the opening request asked for; only the first
  // itemCount are registered.
  std::vector<ClientItem> items;
};

// What only a server conversation's record holds.
struct ServerPart {
  ServerMode mode;
  ValueBlock execute;  // last command string, zero byte included
  // Room for the items the opening request asked for; only the first
  // itemCount are registered.
  std::vector<ServerItem> items;
};

// A conversation's record: the header both sides have, and the part of its
// side, which is chosen when the record is made and never changes.
struct ConversationRecord {
  explicit ConversationRecord(Side side)
      : part(side == Side::kClient ? Part(ClientPart{}) : Part(ServerPart{})) {}

  Side Kind() const { return part.index() == 0 ? Side::kClient : Side::kServer; }
  // The record's part; only for a record known to be of that side (the
  // record of a table entry is of the table's side, except where a test
  // puts another one there).
  ClientPart& Client() { return std::get<ClientPart>(part); }
  const ClientPart& Client() const { return std::get<ClientPart>(part); }
  ServerPart& Server() { return std::get<ServerPart>(part); }
  const ServerPart& Server() const { return std::get<ServerPart>(part); }

  // The 256-byte name of registered item `k` (1-based), of either side;
  // null when `k` names no registered item.
  [[gnu::always_inline]] const uint8_t* RegisteredItemName(uint16_t k) const {
    if (k == 0 || k > itemCount) return nullptr;
    const size_t at = k - 1u;
    if (const ClientPart* client = std::get_if<ClientPart>(&part)) {
      return at < client->items.size() ? client->items[at].itemName.data() : nullptr;
    }
    const ServerPart& server = *std::get_if<ServerPart>(&part);
    return at < server.items.size() ? server.items[at].itemName.data() : nullptr;
  }

  ddesub::SlotNumber slotNumber{};  // DDESUB instance slot
  std::array<uint8_t, 9> ownerId{};
  uint32_t hostHandle = 0;
  uint16_t userValue = 0;
  std::array<uint8_t, 32> serviceName{};
  uint8_t serviceNameLength = 0;
  ddesub::StringHandle hszService{};
  std::array<uint8_t, 256> topicName{};
  uint8_t topicNameLength = 0;
  ddesub::StringHandle hszTopic{};
  uint16_t itemCount = 0;  // items registered
  // For each of the six entries a data request can name, the 1-based item
  // its last lookup found (0: none yet). A form calls again with the same
  // table, so that item is compared first; it is only ever a guess.
  std::array<uint16_t, 6> lastFound{};

  // Set while the record is being closed. The host or a DDE event may ask to
  // close it again from inside that close; the nested request leaves the work
  // to the close in progress, so no name handle is given back twice.
  bool closing = false;

  using Part = std::variant<ClientPart, ServerPart>;
  Part part;
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_H_

// The bridge's record of one open conversation, client or server, with its
// items and the values they hold. Ordinary owned memory: its table entry
// owns the record (live_record.h), and its value blocks are freed with it.
#ifndef RUZID_BRIDGE_CONVERSATION_H_
#define RUZID_BRIDGE_CONVERSATION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruzid::bridge {

// The side of a conversation an operation works on.
enum class Side : uint8_t { kClient, kServer };

inline constexpr uint8_t kClientKind = 1;
inline constexpr uint8_t kServerKind = 2;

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
  uint32_t hszItem = 0;
  uint32_t eventObject = 0;  // host's answer to request 21; 0 if refused
  uint32_t eventTarget = 0;  // 0: no events for the item
  ValueBlock value;          // last advised value, text and zero byte
};

struct ServerItem {
  std::array<uint8_t, 256> itemName{};
  uint8_t itemNameLength = 0;
  uint32_t hszItem = 0;
  uint32_t eventObject = 0;
  uint32_t eventTarget = 0;
  ValueBlock value;  // current value; length == capacity, grows only
  ValueBlock poked;  // last poked value, text and zero byte
};

struct ConversationRecord {
  uint32_t slotNumber = 0;  // DDESUB instance slot
  uint32_t hConv = 0;       // client: the conversation for rqst/poke/xqt
  std::array<uint8_t, 9> ownerId{};
  uint32_t hostHandle = 0;
  uint16_t linkMode = 0;
  uint16_t userValue = 0;
  std::array<uint8_t, 32> serviceName{};
  uint8_t serviceNameLength = 0;
  uint32_t hszService = 0;
  std::array<uint8_t, 256> topicName{};
  uint8_t topicNameLength = 0;
  uint32_t hszTopic = 0;
  uint16_t itemCount = 0;  // items registered
  uint8_t kind = 0;        // kClientKind or kServerKind, never changed

  // Set while the record is being closed. The host or a DDE event may ask to
  // close it again from inside that close; the nested request leaves the work
  // to the close in progress, so no name handle is given back twice.
  bool closing = false;

  ValueBlock execute;  // server: last command string, zero byte included

  // Room for the items the opening request asked for; only the first
  // itemCount are registered. Exactly one of the two is used, by kind.
  std::vector<ClientItem> clientItems;
  std::vector<ServerItem> serverItems;
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_H_

// What the watch shows, as the decoder (watch_decoder.h) makes it from the
// hook's raw records: conversations, their messages, services registered
// and unregistered, conversations ended, records lost. The lines and JSON
// (watch_lines.h) and the script of --record (watch_script.h) are written
// from these alone.
#ifndef RUZID_FORMHOST_WATCH_WATCH_EVENTS_H_
#define RUZID_FORMHOST_WATCH_WATCH_EVENTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ruzid::formhost::watch {

// One side of a conversation: its window and the program that owns it.
struct Party {
  uint32_t window = 0;
  uint32_t process = 0;  // 0 when not known
  std::string program;   // the executable's file name; empty when not known
};

enum class MessageType : uint8_t {
  kInitiate,
  kAck,
  kData,
  kPoke,
  kExecute,
  kAdvise,
  kUnadvise,
  kRequest,
  kTerminate,
};
const char* MessageWord(MessageType type);

enum class AckKind : uint8_t { kPositive, kNegative, kBusy };
const char* AckWord(AckKind kind);

struct ShownConversation {
  uint32_t tick = 0;
  size_t number = 0;  // from 1, in the order conversations were first seen
  Party client;
  Party server;
  // The names the initiate asked for (empty: the wildcard) and those the
  // server answered with. A conversation already running when the watch
  // started (known false) has neither.
  std::string askedService;
  std::string askedTopic;
  std::string service;
  std::string topic;
  bool known = true;
};

struct ShownMessage {
  uint32_t tick = 0;
  // The value (data, poke) or command (execute): its length, the bytes the
  // record carries (value), and whether those are fewer than the length
  // (cut).
  uint32_t length = 0;
  size_t conversation = 0;  // 0 for an initiate: it belongs to none yet
  Party from;
  Party to;
  std::string item;        // the item; an initiate's service
  std::string topic;       // an initiate's topic
  std::string formatName;  // "CF_TEXT", a registered name, or the number
  std::string answersItem;
  std::string value;
  // An initiate: the conversations its answers opened.
  std::vector<size_t> answeredBy;
  uint16_t format = 0;
  uint16_t status = 0;  // an acknowledgement's status word
  MessageType type = MessageType::kTerminate;
  // An acknowledgement: its kind and what it answers (when the message it
  // answers was seen: answersKnown).
  AckKind ack = AckKind::kPositive;
  MessageType answers = MessageType::kTerminate;
  bool answersKnown = false;
  bool fromClient = true;
  // data: response, release, ack requested; poke: release; advise: no data
  // (a warm link), ack requested.
  bool response = false;
  bool release = false;
  bool ackRequested = false;
  bool noData = false;
  bool hasValue = false;
  bool cut = false;
};

enum class EndReason : uint8_t {
  kTerminated,  // both sides sent their terminate
  kClientGone,  // the client's window went away without a terminate
  kServerGone,
};

struct ShownEnd {
  uint32_t tick = 0;
  size_t conversation = 0;
  EndReason reason = EndReason::kTerminated;
};

struct ShownService {
  uint32_t tick = 0;
  bool registered = true;
  std::string service;
  std::string instance;  // the instance-specific name DDEML gives it
};

class WatchListener {
 public:
  virtual ~WatchListener() = default;
  virtual void Conversation(const ShownConversation& conversation) = 0;
  virtual void Message(const ShownConversation& conversation, const ShownMessage& message) = 0;
  // An initiate that no conversation belongs to yet.
  virtual void Initiate(const ShownMessage& initiate) = 0;
  virtual void Ended(const ShownConversation& conversation, const ShownEnd& end) = 0;
  virtual void Service(const ShownService& service) = 0;
  // `count` more messages not seen (the ring was full); `total` so far.
  virtual void Lost(uint32_t tick, uint64_t count, uint64_t total) = 0;
};

// What the decoder asks of the desktop (the platform, or a test's fake).
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual uint32_t ProcessOfWindow(uint32_t window) const = 0;  // 0: gone or not known
  virtual std::string ProgramOf(uint32_t process) const = 0;    // empty: not known
  virtual bool WindowExists(uint32_t window) const = 0;
  virtual std::string RegisteredFormatName(uint16_t format) const = 0;  // empty: none
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_EVENTS_H_

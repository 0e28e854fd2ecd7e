// formhost watch --record FILE: the client's side of each conversation with
// a watched service, as a formhost script in the shape formhost record
// writes (one peer per conversation, c1, c2, ...; each step followed by an
// expect of what the service answered; advise data waited for and expected
// in order; a comment with each step's time). A value the watch saw only in
// part never becomes an expectation; the script says so where it was.
// Conversations already running when the watch started, whose service is
// not known, are left out (the header says which).
#ifndef RUZID_FORMHOST_WATCH_WATCH_SCRIPT_H_
#define RUZID_FORMHOST_WATCH_WATCH_SCRIPT_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/formhost/watch/watch_events.h"
#include "tools/formhost/watch/watch_lines.h"

namespace ruzid::formhost::watch {

class WatchScript : public WatchListener {
 public:
  explicit WatchScript(TickClock clock) : clock_(std::move(clock)) {}

  void Conversation(const ShownConversation& conversation) override;
  void Message(const ShownConversation& conversation, const ShownMessage& message) override;
  void Initiate(const ShownMessage&) override {}
  void Ended(const ShownConversation&, const ShownEnd&) override {}
  void Service(const ShownService&) override {}
  void Lost(uint32_t tick, uint64_t count, uint64_t total) override;

  std::string Script() const;

 private:
  struct Peer {
    std::string name;  // c1, c2, ...
    ShownConversation conversation;
    bool clientEnded = false;  // sent its terminate
    bool serverEnded = false;
  };
  // A step waiting for its answer: the peer line, the value it expects.
  struct Waiting {
    MessageType type;
    std::string item;  // lower case
    std::string line;
  };

  void Step(uint32_t tick, const std::string& what, const std::vector<std::string>& lines);
  void Answered(Peer& peer, const ShownMessage& answer);
  std::string Expected(Peer& peer, const std::string& item, const ShownMessage& data);

  TickClock clock_;
  std::vector<Peer> peers_;
  std::map<size_t, size_t> peerOf_;                 // conversation number -> index into peers_
  std::vector<size_t> unknown_;                     // conversations left out
  std::map<size_t, std::vector<Waiting>> waiting_;  // by index into peers_
  std::map<std::pair<size_t, std::string>, size_t> received_;
  std::string steps_;
  uint64_t lost_ = 0;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_SCRIPT_H_

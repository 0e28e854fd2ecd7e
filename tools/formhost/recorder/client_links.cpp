#include "tools/formhost/recorder/client_links.h"

#include <iterator>
#include <tuple>

#include "tools/formhost/shared/platform.h"

namespace ruzid::formhost {

bool LinkKey::operator<(const LinkKey& other) const {
  return std::tie(conversation, item, format) <
         std::tie(other.conversation, other.item, other.format);
}

void ClientLinks::Link(const LinkKey& key, const std::string& item) {
  if (linked_.count(key) != 0) {
    return;
  }
  linked_.emplace(key, HoldAtom(item));
}

void ClientLinks::Unlink(const LinkKey& key) {
  if (auto link = linked_.find(key); link != linked_.end()) {
    ReleaseAtom(link->second);
    linked_.erase(link);
  }
}

void ClientLinks::ForgetConversation(size_t conversation) {
  for (auto it = linked_.begin(); it != linked_.end();) {
    if (it->first.conversation == conversation) {
      ReleaseAtom(it->second);
      it = linked_.erase(it);
    } else {
      it = std::next(it);
    }
  }
  for (auto it = held_.begin(); it != held_.end();) {
    it = it->first.conversation == conversation ? held_.erase(it) : std::next(it);
  }
}

void ClientLinks::Clear() {
  for (const auto& [key, atom] : linked_) {
    ReleaseAtom(atom);
  }
  linked_.clear();
  starting_.clear();
  held_.clear();
}

void ClientLinks::SetStarting(const LinkKey& key, bool starting) {
  if (starting) {
    starting_.insert(key);
  } else {
    starting_.erase(key);
  }
}

bool ClientLinks::Live(const LinkKey& key) const {
  return linked_.count(key) != 0 && starting_.count(key) == 0;
}

std::vector<LinkKey> ClientLinks::Linked() const {
  std::vector<LinkKey> keys;
  for (const auto& [key, atom] : linked_) {
    keys.push_back(key);
  }
  return keys;
}

std::vector<LinkKey> ClientLinks::Due() const {
  std::vector<LinkKey> due;
  for (const auto& [key, values] : held_) {
    if (!values.empty() && Live(key)) {
      due.push_back(key);
    }
  }
  return due;
}

bool ClientLinks::TakeHeld(const LinkKey& key, std::string& value) {
  auto found = held_.find(key);
  if (found == held_.end() || found->second.empty()) {
    return false;
  }
  value = std::move(found->second.front());
  found->second.pop_front();
  return true;
}

}  // namespace ruzid::formhost

// The thread's queue of posted notifications and its delivery.
#include "ddeml/engine.h"

namespace ruzid::ddeml {

void Engine::Post(Message message) {
  ++queuedFor_[message.target];
  queue.push_back(message);
}

void Engine::CountDequeued(InstanceId target) {
  const auto counted = queuedFor_.find(target);
  // The entry is erased at zero, so a count() of 0 on the map means that nothing is queued for
  // that instance.
  if (counted != queuedFor_.end() && --counted->second == 0) queuedFor_.erase(counted);
}

void Engine::ReleaseMessage(const Message& message) {
  strings.Unretain(message.hsz1);
  strings.Unretain(message.hsz2);
  FreeData(message.data);
}

int Engine::Pump() {
  int delivered = 0;
  while (!queue.empty()) {
    const Message m = queue.front();
    queue.pop_front();
    // Counted out before delivery, because the callback may post more or end the instance, and
    // both rely on the counts.
    CountDequeued(m.target);
    if (Deliver(m)) ++delivered;
  }
  return delivered;
}

void Engine::DeliverQueuedFor(uint32_t conv) {
  const Conversation* c = conversations.Find(conv);
  // Most ends find nothing waiting for that instance: the queue stays as it is.
  if (!c || queuedFor_.count(c->owner) == 0) return;
  std::vector<Message> due;
  std::deque<Message> kept;
  for (const Message& m : queue) {
    if (m.conversation == conv)
      due.push_back(m);
    else
      kept.push_back(m);
  }
  // The queue is put back before any delivery, since callbacks may post to it. With conversations
  // 7, 9, 7 waiting, ending 7 leaves 9 queued and delivers the other two in order.
  queue = std::move(kept);
  for (const Message& m : due) {
    CountDequeued(m.target);
    Deliver(m);
  }
}

bool Engine::Deliver(const Message& m) {
  const Instance* target = instances.Find(m.target);
  switch (m.type) {
    case XTYP_REGISTER:
    case XTYP_UNREGISTER: {
      const DWORD skip =
          m.type == XTYP_REGISTER ? CBF_SKIP_REGISTRATIONS : CBF_SKIP_UNREGISTRATIONS;
      const bool run = target && !(target->flags & skip);
      if (run) Call(m.target, m.type, 0, 0, m.hsz1, m.hsz2, 0, 0, 0);
      // Released whether or not the callback ran, and only after it, because the names and data
      // must stay valid during the call.
      ReleaseMessage(m);
      return run;
    }
    case XTYP_ADVDATA: {
      const bool run = target && conversations.Find(m.conversation) != nullptr;
      if (run) Call(m.target, XTYP_ADVDATA, m.format, m.conversation, m.hsz1, m.hsz2, m.data, 0, 0);
      ReleaseMessage(m);
      // Done even when the callback was skipped, so that a dropped message does not leave the link
      // waiting. The link is looked up afresh, since the callback may have removed it.
      if (m.link != kNoLink) {
        // The acknowledgement an XTYPF_ACKREQ link waits for.
        AdviseLink* link = FindLink(m.serverConversation, m.link);
        if (link && link->awaitingAck) {
          link->awaitingAck = false;
          if (link->changed) {
            // Cleared before RunAdvise, which runs a callback that may remove the link and leave
            // this pointer dangling.
            link->changed = false;
            RunAdvise(m.serverConversation, m.link, CADV_LATEACK);
          }
        }
      }
      return run;
    }
    default:
      ReleaseMessage(m);
      return false;
  }
}

}  // namespace ruzid::ddeml

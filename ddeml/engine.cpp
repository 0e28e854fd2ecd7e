#include "engine.h"

#include <algorithm>
#include <utility>

namespace ddeml {

Engine::Engine()
    : instances(kTagInstance),
      conversations(kTagConversation),
      lists(kTagConvList),
      data(kTagData) {}

Engine& engine() {
  // Never destroyed: peers with static storage may still call in at exit.
  static Engine& state = *new Engine();
  return state;
}

void Engine::fail(uint32_t inst, UINT error) {
  if (Instance* i = instances.find(inst)) i->lastError = error;
}

HDDEDATA Engine::call(uint32_t inst, UINT type, UINT format, uint32_t conv, uint32_t hsz1,
                      uint32_t hsz2, uint32_t hdata, ULONG_PTR data1, ULONG_PTR data2) {
  const Instance* i = instances.find(inst);
  if (!i || !i->callback) return nullptr;
  PFNCALLBACK callback = i->callback;
  try {
    return callback(type, format, as<HCONV>(conv), as<HSZ>(hsz1), as<HSZ>(hsz2),
                    as<HDDEDATA>(hdata), data1, data2);
  } catch (...) {
    return nullptr;
  }
}

uint32_t Engine::makeData(uint32_t owner, std::vector<BYTE> bytes, uint32_t item, UINT format,
                          bool appOwned, bool engineHeld) {
  DataObject object;
  object.owner = owner;
  object.bytes = std::move(bytes);
  object.item = strings.valid(item) ? item : 0;
  object.format = format;
  object.appOwned = appOwned;
  object.engineHeld = engineHeld;
  const uint32_t item_ = object.item;
  const uint32_t h = data.insert(std::move(object));
  if (h != 0) strings.retain(item_);
  return h;
}

void Engine::freeData(uint32_t hdata) {
  DataObject* d = data.find(hdata);
  if (!d) return;
  const uint32_t item = d->item;
  data.erase(hdata, d->owner);
  strings.unretain(item);
}

uint32_t Engine::adoptData(uint32_t hdata, uint32_t newOwner, bool engineHeld) {
  DataObject* d = data.find(hdata);
  if (!d) return 0;
  const uint32_t item = d->item;
  const UINT format = d->format;
  const bool givenUp = !d->appOwned && !d->engineHeld;
  std::vector<BYTE> bytes = givenUp ? std::move(d->bytes) : d->bytes;
  const uint32_t h = makeData(newOwner, std::move(bytes), item, format, false, engineHeld);
  if (givenUp) freeData(hdata);
  return h;
}

uint32_t Engine::makeConversation(uint32_t client, uint32_t server, uint32_t service,
                                  uint32_t topic, uint32_t* serverSide) {
  Conversation c;
  c.owner = client;
  c.peerInstance = server;
  c.isClient = true;
  c.service = service;
  c.topic = topic;
  Conversation s = c;
  s.owner = server;
  s.peerInstance = client;
  s.isClient = false;
  const uint32_t ch = conversations.insert(std::move(c));
  if (ch == 0) return 0;
  const uint32_t sh = conversations.insert(std::move(s));
  if (sh == 0) {
    conversations.erase(ch);
    return 0;
  }
  conversations.find(ch)->partner = sh;
  conversations.find(sh)->partner = ch;
  for (int i = 0; i < 2; ++i) {
    strings.retain(service);
    strings.retain(topic);
  }
  *serverSide = sh;
  return ch;
}

void Engine::clearLinks(Conversation& conv) {
  std::vector<AdviseLink> links = std::move(conv.links);
  conv.links.clear();
  for (const AdviseLink& link : links) strings.unretain(link.item);
}

void Engine::clearHeld(Conversation& conv) {
  std::vector<HeldTransaction> held = std::move(conv.held);
  conv.held.clear();
  for (const HeldTransaction& t : held) strings.unretain(t.item);
}

void Engine::freeConversation(uint32_t conv) {
  Conversation* c = conversations.find(conv);
  if (!c) return;
  clearLinks(*c);
  clearHeld(*c);
  const uint32_t service = c->service, topic = c->topic, list = c->list, owner = c->owner;
  conversations.erase(conv, owner);
  strings.unretain(service);
  strings.unretain(topic);
  if (ConvList* l = lists.find(list)) {
    auto& v = l->conversations;
    v.erase(std::remove(v.begin(), v.end(), conv), v.end());
  }
}

uint32_t Engine::cut(uint32_t conv) {
  const Conversation* c = conversations.find(conv);
  if (!c) return 0;
  const uint32_t partner = c->partner;
  freeConversation(conv);
  Conversation* p = conversations.find(partner);
  if (!p || p->terminated) return 0;
  p->terminated = true;
  p->partner = 0;
  clearLinks(*p);
  clearHeld(*p);
  return partner;
}

void Engine::tellDisconnect(uint32_t conv) {
  const Conversation* p = conversations.find(conv);
  if (!p || !p->terminated) return;
  const uint32_t target = p->owner;
  const ULONG_PTR self = p->peerInstance == target ? TRUE : FALSE;
  const Instance* t = instances.find(target);
  if (t && !(t->flags & CBF_SKIP_DISCONNECTS)) {
    // Posted before the end, so it arrives first, as in the side's own queue.
    deliverQueuedFor(conv);
    p = conversations.find(conv);
    t = instances.find(target);
    // The handle is valid during the callback; it goes afterwards.
    if (p && t && !(t->flags & CBF_SKIP_DISCONNECTS))
      call(target, XTYP_DISCONNECT, 0, conv, 0, 0, 0, 0, self);
  }
  freeConversation(conv);
}

void Engine::terminate(uint32_t conv) {
  tellDisconnect(cut(conv));
}

void Engine::broadcast(uint32_t from, UINT type, const Registration& reg) {
  const DWORD skip = type == XTYP_REGISTER ? CBF_SKIP_REGISTRATIONS : CBF_SKIP_UNREGISTRATIONS;
  const std::vector<uint32_t> order = instanceOrder;
  for (uint32_t id : order) {
    const Instance* i = instances.find(id);
    if (id == from || !i || (i->flags & skip)) continue;
    Message m;
    m.target = id;
    m.type = type;
    m.hsz1 = reg.service;
    m.hsz2 = reg.instanceName;
    strings.retain(m.hsz1);
    strings.retain(m.hsz2);
    post(m);
  }
}

void Engine::endInstance(uint32_t inst) {
  // Every conversation ends first and its partner hears of it last, once
  // the instance has gone: the partner's callback may then do anything
  // without meeting a half-ended instance.
  std::vector<uint32_t> partners;
  for (uint32_t conv : conversations.handles()) {
    const Conversation* c = conversations.find(conv);
    if (c && c->owner == inst)
      if (const uint32_t partner = cut(conv)) partners.push_back(partner);
  }
  for (uint32_t list : lists.handles()) {
    const ConvList* l = lists.find(list);
    if (l && l->owner == inst) lists.erase(list, inst);
  }
  if (Instance* i = instances.find(inst)) {
    std::vector<Registration> services = std::move(i->services);
    i->services.clear();
    for (const Registration& reg : services) {
      broadcast(inst, XTYP_UNREGISTER, reg);
      strings.unretain(reg.service);
      strings.unretain(reg.instanceName);
    }
  }
  for (uint32_t h : data.handles()) {
    const DataObject* d = data.find(h);
    if (d && d->owner == inst && !d->engineHeld) freeData(h);
  }
  strings.releaseAll(inst);
  if (queuedFor_.count(inst) != 0) {
    std::deque<Message> kept;
    std::deque<Message> old = std::move(queue);
    queue.clear();
    for (const Message& m : old) {
      if (m.target == inst) {
        countDequeued(m.target);
        releaseMessage(m);
      } else {
        kept.push_back(m);
      }
    }
    // Anything posted while releasing goes after what was already waiting.
    for (Message& m : queue) kept.push_back(std::move(m));
    queue = std::move(kept);
  }
  instances.erase(inst, inst);
  instanceOrder.erase(std::remove(instanceOrder.begin(), instanceOrder.end(), inst),
                      instanceOrder.end());
  for (uint32_t partner : partners) tellDisconnect(partner);
}

void Engine::reset() {
  queue.clear();
  queuedFor_.clear();
  conversations.clear();
  lists.clear();
  data.clear();
  strings.clear();
  instances.clear();
  instanceOrder.clear();
  calls.clear();
  clockMs = 0;
}

}  // namespace ddeml

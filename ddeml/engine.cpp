/*
 * Makes and takes apart the engine's linked records: data objects, the two sides of a
 * conversation, advise links and whole instances. Records name each other by handle, and the
 * string handles they store are backed by engine uses that the matching freeing step gives back.
 * Ending a conversation runs in two halves: Cut frees one side and marks the other without running
 * application code, then TellDisconnect runs the other owner's callback and frees that side.
 * EndInstance relies on this split to finish its own removals before any callback runs.
 */
#include "ddeml/engine.h"

#include <algorithm>
#include <utility>

namespace ruzid::ddeml {

// Each table puts its own tag in the handle's top three bits, so the first instance is 0x20020000
// and the first conversation 0x60020000 (generation 1, slot 0). The string table sets its tag in
// its own constructor.
Engine::Engine()
    : instances(kTagInstance),
      conversations(kTagConversation),
      lists(kTagConvList),
      data(kTagData) {}

Engine& TheEngine() {
  // Never destroyed: peers with static storage may still call in at exit.
  static Engine& state = *new Engine();
  return state;
}

void Engine::Fail(InstanceId inst, UINT error) {
  if (Instance* i = instances.Find(inst)) i->lastError = error;
}

HDDEDATA Engine::Call(InstanceId inst, UINT type, UINT format, uint32_t conv, uint32_t hsz1,
                      uint32_t hsz2, uint32_t hdata, ULONG_PTR data1, ULONG_PTR data2) {
  const Instance* i = instances.Find(inst);
  if (!i || !i->callback) return nullptr;
  PFNCALLBACK callback = i->callback;
  try {
    // Nothing may read i once the callback has started: it can create or end instances, which may
    // move or free the record.
    return callback(type, format, As<HCONV>(conv), As<HSZ>(hsz1), As<HSZ>(hsz2),
                    As<HDDEDATA>(hdata), data1, data2);
  } catch (...) {
    return nullptr;
  }
}

uint32_t Engine::MakeData(DataObject object) {
  if (!strings.Valid(object.item)) object.item = 0;
  const uint32_t keptItem = object.item;
  // The item's use is taken only after the insert has succeeded, so a full table leaves no use to
  // give back.
  const uint32_t h = data.Insert(std::move(object));
  if (h != 0) strings.Retain(keptItem);
  return h;
}

void Engine::FreeData(uint32_t hdata) {
  DataObject* d = data.Find(hdata);
  if (!d) return;
  // Copied first, because Erase destroys the record d points at.
  const uint32_t item = d->item;
  data.Erase(hdata, d->owner);
  strings.Unretain(item);
}

uint32_t Engine::AdoptData(uint32_t hdata, InstanceId newOwner, bool engineHeld) {
  DataObject* d = data.Find(hdata);
  if (!d) return 0;
  const uint32_t item = d->item;
  const UINT format = d->format;
  // A handle neither kept by the application nor lent by the engine has been given up, so its
  // bytes can be moved; otherwise the source stays usable and they are copied. Everything is read
  // from d before MakeData, whose insert may grow the table and move the record.
  const bool givenUp = !d->appOwned && !d->engineHeld;
  std::vector<BYTE> bytes = givenUp ? std::move(d->bytes) : d->bytes;
  const uint32_t h = MakeData(DataObject{.owner = newOwner,
                                         .bytes = std::move(bytes),
                                         .item = item,
                                         .format = format,
                                         .appOwned = false,
                                         .engineHeld = engineHeld});
  // Freed only now, when the new object holds its own use of the item, so the string is not
  // dropped in between. The given-up handle goes even if MakeData returned 0.
  if (givenUp) FreeData(hdata);
  return h;
}

ConvSides Engine::MakeConversation(const ConvParties& parties, const ConvNames& names) {
  Conversation c;
  c.owner = parties.client;
  c.peerInstance = parties.server;
  c.isClient = true;
  c.service = names.service;
  c.topic = names.topic;
  Conversation s = c;
  s.owner = parties.server;
  s.peerInstance = parties.client;
  s.isClient = false;
  const uint32_t ch = conversations.Insert(std::move(c));
  if (ch == 0) return ConvSides{};
  const uint32_t sh = conversations.Insert(std::move(s));
  if (sh == 0) {
    conversations.Erase(ch);
    return ConvSides{};
  }
  // Looked up only after both inserts, since the second may move the first record.
  conversations.Find(ch)->partner = sh;
  conversations.Find(sh)->partner = ch;
  // One use of each name per side, because FreeConversation gives back one of each for every side
  // it frees. The failure returns above come before this and so have nothing to undo.
  for (int i = 0; i < 2; ++i) {
    strings.Retain(names.service);
    strings.Retain(names.topic);
  }
  return ConvSides{ch, sh};
}

namespace {

// Builds the index entry for a link. Adding and removing must produce the same place, so the
// side's owner and topic must still be readable when a link is removed. The mask keeps only the
// slot: 0x60020005 gives 5.
LinkPlace PlaceOf(uint32_t conv, const Conversation& side, const AdviseLink& link) {
  return LinkPlace{side.owner, side.topic, link.item, conv & HandleTable<Conversation>::kIndexMask,
                   link.id,    conv};
}

}  // namespace

void Engine::AddLink(uint32_t conv, const AdviseLink& link) {
  Conversation* c = conversations.Find(conv);
  if (!c) return;
  strings.Retain(link.item);
  c->links.push_back(link);
  adviseIndex_.Add(PlaceOf(conv, *c, link));
}

void Engine::EraseLink(uint32_t conv, const LinkKey& key) {
  Conversation* c = conversations.Find(conv);
  if (!c) return;
  auto& links = c->links;
  const auto it = std::find_if(links.begin(), links.end(), [&](const AdviseLink& l) {
    return l.item == key.item && l.format == key.format;
  });
  if (it == links.end()) return;
  // The index entry and the string use both need the link's fields, so they go before the link
  // itself is erased.
  adviseIndex_.Remove(PlaceOf(conv, *c, *it));
  strings.Unretain(it->item);
  links.erase(it);
}

void Engine::ClearLinks(uint32_t conv) {
  Conversation* c = conversations.Find(conv);
  if (!c) return;
  std::vector<AdviseLink> links = std::move(c->links);
  c->links.clear();
  for (const AdviseLink& link : links) {
    adviseIndex_.Remove(PlaceOf(conv, *c, link));
    strings.Unretain(link.item);
  }
}

AdviseLink* Engine::FindLink(uint32_t conv, LinkId id) {
  Conversation* c = conversations.Find(conv);
  if (!c) return nullptr;
  // Links are appended with growing ids and keep their order.
  auto& links = c->links;
  const auto it = std::lower_bound(links.begin(), links.end(), id,
                                   [](const AdviseLink& l, LinkId v) { return l.id < v; });
  return it != links.end() && it->id == id ? &*it : nullptr;
}

void Engine::ClearHeld(Conversation& conv) {
  std::vector<HeldTransaction> held = std::move(conv.held);
  conv.held.clear();
  for (const HeldTransaction& t : held) strings.Unretain(t.item);
}

void Engine::FreeConversation(uint32_t conv) {
  Conversation* c = conversations.Find(conv);
  if (!c) return;
  ClearLinks(conv);
  ClearHeld(*c);
  // Copied out because Erase destroys the record, while the names and the list still have to be
  // updated. A list of 0 matches no table tag, so the lookup below finds nothing.
  const uint32_t service = c->service, topic = c->topic, list = c->list;
  const InstanceId owner = c->owner;
  conversations.Erase(conv, owner);
  strings.Unretain(service);
  strings.Unretain(topic);
  if (ConvList* l = lists.Find(list)) {
    auto& v = l->conversations;
    v.erase(std::remove(v.begin(), v.end(), conv), v.end());
  }
}

uint32_t Engine::Cut(uint32_t conv) {
  const Conversation* c = conversations.Find(conv);
  if (!c) return 0;
  const uint32_t partner = c->partner;
  FreeConversation(conv);
  Conversation* p = conversations.Find(partner);
  if (!p || p->terminated) return 0;
  p->terminated = true;
  // With partner at 0, a later Cut of this side frees it and finds nobody left to tell.
  p->partner = 0;
  ClearLinks(partner);
  ClearHeld(*p);
  return partner;
}

void Engine::TellDisconnect(uint32_t conv) {
  const Conversation* p = conversations.Find(conv);
  // Also covers the 0 that Cut returns when there is no partner to tell.
  if (!p || !p->terminated) return;
  const InstanceId target = p->owner;
  // The other side is already freed, so the instance recorded at connect time tells whether both
  // ends belonged to the same instance.
  const ULONG_PTR self = p->peerInstance == target ? TRUE : FALSE;
  const Instance* t = instances.Find(target);
  if (t && !(t->flags & CBF_SKIP_DISCONNECTS)) {
    // Posted before the end, so it arrives first, as in the side's own queue.
    DeliverQueuedFor(conv);
    // The deliveries may have run callbacks that freed this side or ended its instance, so both
    // are looked up again.
    p = conversations.Find(conv);
    t = instances.Find(target);
    // The handle is valid during the callback; it goes afterwards.
    if (p && t && !(t->flags & CBF_SKIP_DISCONNECTS))
      Call(target, XTYP_DISCONNECT, 0, conv, 0, 0, 0, 0, self);
  }
  FreeConversation(conv);
}

void Engine::Terminate(uint32_t conv) {
  TellDisconnect(Cut(conv));
}

void Engine::Broadcast(InstanceId from, UINT type, const Registration& reg) {
  const DWORD skip = type == XTYP_REGISTER ? CBF_SKIP_REGISTRATIONS : CBF_SKIP_UNREGISTRATIONS;
  const std::vector<InstanceId> order = instanceOrder;
  for (InstanceId id : order) {
    const Instance* i = instances.Find(id);
    if (id == from || !i || (i->flags & skip)) continue;
    Message m;
    m.target = id;
    m.type = type;
    m.hsz1 = reg.service;
    m.hsz2 = reg.instanceName;
    // Each message takes its own uses, so the names outlive the registration, which EndInstance
    // gives up right after broadcasting.
    strings.Retain(m.hsz1);
    strings.Retain(m.hsz2);
    Post(m);
  }
}

void Engine::EndInstance(InstanceId inst) {
  // Every conversation ends first and its partner hears of it last, once
  // the instance has gone: the partner's callback may then do anything
  // without meeting a half-ended instance.
  std::vector<uint32_t> partners;
  for (uint32_t conv : conversations.Handles()) {
    const Conversation* c = conversations.Find(conv);
    // If inst owns both sides, cutting the first marks the second, and the walk frees that one on
    // its own turn. Its handle may remain in partners, where TellDisconnect finds no record and
    // does nothing.
    if (c && c->owner == inst)
      if (const uint32_t partner = Cut(conv)) partners.push_back(partner);
  }
  for (uint32_t list : lists.Handles()) {
    const ConvList* l = lists.Find(list);
    if (l && l->owner == inst) lists.Erase(list, inst);
  }
  if (Instance* i = instances.Find(inst)) {
    std::vector<Registration> services = std::move(i->services);
    i->services.clear();
    for (const Registration& reg : services) {
      Broadcast(inst, XTYP_UNREGISTER, reg);
      strings.Unretain(reg.service);
      strings.Unretain(reg.instanceName);
    }
  }
  for (uint32_t h : data.Handles()) {
    const DataObject* d = data.Find(h);
    // Engine-held data is left alone, as a queued message may own it; ReleaseMessage frees it.
    if (d && d->owner == inst && !d->engineHeld) FreeData(h);
  }
  strings.ReleaseAll(inst);
  if (queuedFor_.count(inst) != 0) {
    std::deque<Message> kept;
    // The queue is rebuilt without this instance's messages and the rest keep their order: for
    // targets A, B, A, ending A leaves B.
    std::deque<Message> old = std::move(queue);
    queue.clear();
    for (const Message& m : old) {
      if (m.target == inst) {
        CountDequeued(m.target);
        ReleaseMessage(m);
      } else {
        kept.push_back(m);
      }
    }
    // Anything posted while releasing goes after what was already waiting.
    for (const Message& m : queue) kept.push_back(m);
    queue = std::move(kept);
  }
  instances.Erase(inst, inst);
  instanceOrder.erase(std::remove(instanceOrder.begin(), instanceOrder.end(), inst),
                      instanceOrder.end());
  for (uint32_t partner : partners) TellDisconnect(partner);
}

// Drops everything without callbacks or per-record releases, since the strings and data that
// queued messages refer to are cleared as well. The id counters run on.
void Engine::Reset() {
  queue.clear();
  queuedFor_.clear();
  conversations.Clear();
  adviseIndex_.Clear();
  lists.Clear();
  data.Clear();
  strings.Clear();
  instances.Clear();
  instanceOrder.clear();
  calls.Clear();
  clockMs = 0;
}

}  // namespace ruzid::ddeml

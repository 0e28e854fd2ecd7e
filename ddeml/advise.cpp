// Advise loops: one XTYP_ADVREQ on the server and one posted XTYP_ADVDATA
// to the client per link.
#include <map>
#include <tuple>

#include "ddeml/engine.h"

namespace ruzid::ddeml {

void Engine::RunAdvise(uint32_t serverConv, LinkId linkId, DWORD remaining) {
  Conversation* s = conversations.Find(serverConv);
  if (!s || s->terminated) return;
  AdviseLink* link = FindLink(serverConv, linkId);
  if (!link) return;
  if ((link->flags & XTYPF_ACKREQ) && link->awaitingAck) {
    link->changed = true;
    return;
  }
  const UINT format = link->format;
  const uint32_t item = link->item;
  const uint32_t topic = s->topic;
  const InstanceId owner = s->owner;
  // The message takes these two uses; they also outlive the callback.
  strings.Retain(topic);
  strings.Retain(item);
  const HDDEDATA reply = Call(owner, XTYP_ADVREQ, format, serverConv, topic, item, 0, remaining, 0);

  const uint32_t rh = Raw(reply);
  const DataObject* d = reply == CBR_BLOCK ? nullptr : data.Find(rh);
  const bool givenUp = d && !d->appOwned && !d->engineHeld;
  s = conversations.Find(serverConv);
  link = FindLink(serverConv, linkId);
  const Conversation* client = s && !s->terminated ? conversations.Find(s->partner) : nullptr;
  const bool noData = link && (link->flags & XTYPF_NODATA);
  if (!client || !link || (!d && !noData)) {
    if (givenUp) FreeData(rh);
    strings.Unretain(topic);
    strings.Unretain(item);
    return;
  }
  Message m;
  m.target = client->owner;
  m.type = XTYP_ADVDATA;
  m.format = format;
  m.conversation = s->partner;
  m.hsz1 = topic;
  m.hsz2 = item;
  m.serverConversation = serverConv;
  if (noData) {
    if (givenUp) FreeData(rh);
  } else {
    m.data = AdoptData(rh, m.target, true);
  }
  if (link->flags & XTYPF_ACKREQ) {
    link->awaitingAck = true;
    m.link = linkId;
  }
  Post(m);
}

void Engine::PostAdvise(const PostedNames& names) {
  // Taken before any callback runs: each link is found again by handle.
  const std::vector<LinkPlace> due = adviseIndex_.Due(names);
  // XTYP_ADVREQ tells how many more of the same names and format follow,
  // counted from the end.
  std::vector<DWORD> remaining(due.size());
  std::map<std::tuple<uint32_t, uint32_t, UINT>, DWORD> following;
  for (std::size_t i = due.size(); i-- > 0;) {
    const Conversation* c = conversations.Find(due[i].conv);
    const AdviseLink* link = FindLink(due[i].conv, due[i].id);
    if (!c || !link || c->terminated) continue;
    remaining[i] = following[{due[i].topic, due[i].item, link->format}]++;
  }
  for (std::size_t i = 0; i < due.size(); ++i) RunAdvise(due[i].conv, due[i].id, remaining[i]);
}

}  // namespace ruzid::ddeml

// Connecting: single conversations, conversation lists, disconnecting.
#include <algorithm>
#include <cstring>

#include "ddeml/engine.h"

using namespace ruzid::ddeml;

namespace {

// The one list handle of stubbed conversation lists; no table hands it out.
const HCONVLIST kStubList = reinterpret_cast<HCONVLIST>(static_cast<uintptr_t>(1));

// Whom a connect asks: the connecting instance, the service (0: any) and,
// when not 0, the one instance an instance-specific name reaches.
struct Reach {
  InstanceId client = kNoInstance;
  uint32_t service = 0;
  InstanceId only = kNoInstance;
};

// The server instances a connect may reach: those that registered its
// service, in the order they did, then those that hear of every name
// (DNS_FILTEROFF) in creation order.
std::vector<InstanceId> Candidates(Engine& e, const Reach& reach) {
  const InstanceId client = reach.client;
  const uint32_t service = reach.service;
  const InstanceId only = reach.only;
  struct Ranked {
    uint64_t order;
    InstanceId id;
  };
  constexpr uint64_t kUnregistered = ~uint64_t{0};
  std::vector<Ranked> ranked;
  for (InstanceId id : e.instanceOrder) {
    const Instance* s = e.instances.Find(id);
    if (!s || (only != kNoInstance && id != only)) continue;
    if (s->flags & (APPCMD_CLIENTONLY | APPCLASS_MONITOR | CBF_FAIL_CONNECTIONS)) continue;
    if (id == client && (s->flags & CBF_FAIL_SELFCONNECTIONS)) continue;
    uint64_t order = kUnregistered;
    for (const Registration& r : s->services)
      if (service == 0 || r.service == service) order = std::min(order, r.order);
    if (s->filterNames && order == kUnregistered) continue;
    ranked.push_back(Ranked{order, id});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.order < b.order; });
  std::vector<InstanceId> out;
  out.reserve(ranked.size());
  for (const Ranked& r : ranked) out.push_back(r.id);
  return out;
}

// The instance whose instance-specific name hsz is (as `only`), and the
// plain service name it stands for; the reach unchanged when hsz is no such
// name.
Reach InstanceName(const Engine& e, uint32_t hsz, Reach reach) {
  if (hsz == 0) return reach;
  for (InstanceId id : e.instanceOrder)
    if (const Instance* i = e.instances.Find(id))
      for (const Registration& r : i->services)
        if (r.instanceName == hsz) {
          reach.only = id;
          reach.service = r.service;
          return reach;
        }
  return reach;
}

// The pairs a server answered XTYP_WILDCONNECT with, up to the 0 pair, that
// match the names asked (either may be 0); the handle is taken over.
std::vector<ConvNames> WildPairs(Engine& e, HDDEDATA reply, const ConvNames& asked) {
  std::vector<ConvNames> out;
  const uint32_t h = Raw(reply);
  const DataObject* d = reply == CBR_BLOCK ? nullptr : e.data.Find(h);
  if (!d) return out;
  const std::size_t count = d->bytes.size() / sizeof(HSZPAIR);
  for (std::size_t i = 0; i < count; ++i) {
    HSZPAIR pair;
    std::memcpy(&pair, d->bytes.data() + i * sizeof(HSZPAIR), sizeof pair);
    const ConvNames p{Raw(pair.hszSvc), Raw(pair.hszTopic)};
    if (p.service == 0 && p.topic == 0) break;
    if (!e.strings.Valid(p.service) || !e.strings.Valid(p.topic)) continue;
    if ((asked.service != 0 && p.service != asked.service) ||
        (asked.topic != 0 && p.topic != asked.topic))
      continue;
    out.push_back(p);
  }
  if (!d->appOwned && !d->engineHeld) e.FreeData(h);
  return out;
}

// Makes one conversation and confirms it to the server; returns the client
// side if it still stands afterwards.
uint32_t Establish(Engine& e, const ConvParties& parties, const ConvNames& names) {
  const ConvSides sides = e.MakeConversation(parties, names);
  if (sides.client == 0) return 0;
  const Instance* s = e.instances.Find(parties.server);
  if (s && !(s->flags & CBF_SKIP_CONNECT_CONFIRMS))
    e.Call(parties.server, XTYP_CONNECT_CONFIRM, 0, sides.server, names.topic, names.service, 0, 0,
           parties.client == parties.server);
  return e.conversations.Find(sides.client) ? sides.client : 0;
}

// Connects client to every server that accepts the names (either may be 0),
// skipping servers for which skip() says so. When single, as for
// DdeConnect, the first conversation is kept and every later acceptance is
// confirmed and then ended at once, as a client does with the extra
// answers to its initiate. Returns the client sides kept.
template <typename Skip>
std::vector<uint32_t> ConnectAll(Engine& e, InstanceId client, ConvNames names, PCONVCONTEXT pCC,
                                 bool single, Skip skip) {
  CONVCONTEXT defaults{};
  defaults.cb = sizeof defaults;
  defaults.iCodePage = CP_WINANSI;
  const ULONG_PTR context = reinterpret_cast<ULONG_PTR>(pCC ? pCC : &defaults);
  // An instance-specific name reaches that instance only, which is asked
  // with the plain name.
  const Reach reach = InstanceName(e, names.service, Reach{client, names.service, kNoInstance});
  names.service = reach.service;
  std::vector<uint32_t> made;
  const bool wild = names.service == 0 || names.topic == 0;
  for (InstanceId server : Candidates(e, reach)) {
    if (!e.instances.Find(client)) break;
    if (!e.instances.Find(server)) continue;
    const ULONG_PTR self = client == server;
    std::vector<ConvNames> pairs;
    if (wild) {
      const HDDEDATA reply =
          e.Call(server, XTYP_WILDCONNECT, 0, 0, names.topic, names.service, 0, context, self);
      pairs = WildPairs(e, reply, names);
    } else {
      if (skip(server, names)) continue;
      const HDDEDATA reply =
          e.Call(server, XTYP_CONNECT, 0, 0, names.topic, names.service, 0, context, self);
      if (reply != nullptr && reply != CBR_BLOCK) pairs.push_back(names);
    }
    for (const ConvNames& p : pairs) {
      if (!e.instances.Find(client) || !e.instances.Find(server)) break;
      if (wild && skip(server, p)) continue;
      const uint32_t conv = Establish(e, ConvParties{client, server}, p);
      if (conv == 0) continue;
      if (single && !made.empty())
        e.Terminate(conv);
      else
        made.push_back(conv);
    }
  }
  // What a later server's callback did may have ended a kept conversation.
  std::erase_if(made, [&e](uint32_t conv) { return e.conversations.Find(conv) == nullptr; });
  return made;
}

bool ValidName(const Engine& e, uint32_t hsz) {
  return hsz == 0 || e.strings.Valid(hsz);
}

// The checks every connect makes before asking any server: a live
// instance that is no monitor (a monitor only watches: it may not take part
// in conversations), and names that are 0 or live; false, with the error
// recorded where there is an instance, when the connect must fail.
bool MayConnect(Engine& e, InstanceId client, const ConvNames& names) {
  const Instance* i = e.instances.Find(client);
  if (!i) return false;
  if (i->flags & APPCLASS_MONITOR) {
    e.Fail(client, DMLERR_DLL_USAGE);
    return false;
  }
  if (!ValidName(e, names.service) || !ValidName(e, names.topic)) {
    e.Fail(client, DMLERR_INVALIDPARAMETER);
    return false;
  }
  return true;
}

// Counts a call to fn; true when it is made to fail, with the error
// recorded for inst.
bool Refused(Engine& e, Fn fn, InstanceId inst) {
  unsigned error;
  if (!e.calls.Enter(fn, &error)) return false;
  e.Fail(inst, error);
  return true;
}

// Whom a call on list handle h reports its error to: the list's owner, or
// the instance that held the handle last when it is gone.
InstanceId ListOwner(const Engine& e, uint32_t h, const ConvList* list) {
  return list ? list->owner : e.lists.FormerHolder(h);
}

HCONV Connect(InstanceId client, const ConvNames& names, PCONVCONTEXT pCC) {
  Engine& e = TheEngine();
  if (!MayConnect(e, client, names)) return nullptr;
  const auto made =
      ConnectAll(e, client, names, pCC, true, [](InstanceId, const ConvNames&) { return false; });
  if (made.empty()) {
    e.Fail(client, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  return As<HCONV>(made.front());
}

HCONVLIST ConnectList(InstanceId client, const ConvNames& names, uint32_t listHandle,
                      PCONVCONTEXT pCC) {
  Engine& e = TheEngine();
  if (!MayConnect(e, client, names)) return nullptr;
  if (listHandle != 0) {
    ConvList* list = e.lists.Find(listHandle);
    if (!list || list->owner != client) {
      e.Fail(client, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    // Terminated conversations leave the list.
    for (uint32_t conv : std::vector<uint32_t>(list->conversations)) {
      const Conversation* c = e.conversations.Find(conv);
      if (c && c->terminated) e.FreeConversation(conv);
    }
  }
  // A conversation with the same server on the same names is not made twice.
  auto duplicate = [&e, listHandle](InstanceId server, const ConvNames& p) {
    const ConvList* list = e.lists.Find(listHandle);
    if (!list) return false;
    for (uint32_t conv : list->conversations) {
      const Conversation* c = e.conversations.Find(conv);
      if (c && c->peerInstance == server && c->service == p.service && c->topic == p.topic)
        return true;
    }
    return false;
  };
  const auto made = ConnectAll(e, client, names, pCC, false, duplicate);
  if (!e.instances.Find(client)) return nullptr;
  ConvList* list = e.lists.Find(listHandle);
  uint32_t result = listHandle;
  if (!list) {
    ConvList fresh;
    fresh.owner = client;
    result = e.lists.Insert(std::move(fresh));
    list = e.lists.Find(result);
    if (!list) {
      for (uint32_t conv : made) e.Terminate(conv);
      e.Fail(client, DMLERR_MEMORY_ERROR);
      return nullptr;
    }
  }
  for (uint32_t conv : made)
    if (Conversation* c = e.conversations.Find(conv)) {
      c->list = result;
      list->conversations.push_back(conv);
    }
  if (list->conversations.empty()) {
    e.lists.Erase(result, client);
    e.Fail(client, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  return As<HCONVLIST>(result);
}

}  // namespace

extern "C" {

HCONV DdeConnect(DWORD idInst, HSZ hszService, HSZ hszTopic, PCONVCONTEXT pCC) {
  return Guarded<HCONV>(nullptr, [&]() -> HCONV {
    Engine& e = TheEngine();
    if (Refused(e, Fn::kConnect, InstanceOf(idInst))) return nullptr;
    return Connect(InstanceOf(idInst), ConvNames{Raw(hszService), Raw(hszTopic)}, pCC);
  });
}

HCONVLIST DdeConnectList(DWORD idInst, HSZ hszService, HSZ hszTopic, HCONVLIST hConvList,
                         PCONVCONTEXT pCC) {
  return Guarded<HCONVLIST>(nullptr, [&]() -> HCONVLIST {
    Engine& e = TheEngine();
    if (Refused(e, Fn::kConnectList, InstanceOf(idInst))) return nullptr;
    if (e.calls.ListsStubbed()) return kStubList;
    return ConnectList(InstanceOf(idInst), ConvNames{Raw(hszService), Raw(hszTopic)},
                       Raw(hConvList), pCC);
  });
}

HCONV DdeQueryNextServer(HCONVLIST hConvList, HCONV hConvPrev) {
  return Guarded<HCONV>(nullptr, [&]() -> HCONV {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hConvList);
    const ConvList* list = e.lists.Find(h);
    const InstanceId owner = ListOwner(e, h, list);
    if (Refused(e, Fn::kQueryNextServer, owner)) return nullptr;
    if (e.calls.ListsStubbed()) return nullptr;
    if (!list) {
      e.Fail(owner, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    const auto& v = list->conversations;
    if (hConvPrev == nullptr) return v.empty() ? nullptr : As<HCONV>(v.front());
    const auto it = std::find(v.begin(), v.end(), Raw(hConvPrev));
    if (it == v.end() || it + 1 == v.end()) return nullptr;
    return As<HCONV>(*(it + 1));
  });
}

BOOL DdeDisconnect(HCONV hConv) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hConv);
    const Conversation* c = e.conversations.Find(h);
    const InstanceId owner = c ? c->owner : e.conversations.FormerHolder(h);
    if (Refused(e, Fn::kDisconnect, owner)) return FALSE;
    if (!c) {
      e.Fail(owner, DMLERR_NO_CONV_ESTABLISHED);
      return FALSE;
    }
    e.Terminate(h);
    return TRUE;
  });
}

BOOL DdeDisconnectList(HCONVLIST hConvList) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    const uint32_t h = Raw(hConvList);
    const ConvList* list = e.lists.Find(h);
    const InstanceId owner = ListOwner(e, h, list);
    if (Refused(e, Fn::kDisconnectList, owner)) return FALSE;
    if (e.calls.ListsStubbed()) return TRUE;
    if (!list) {
      e.Fail(owner, DMLERR_INVALIDPARAMETER);
      return FALSE;
    }
    const std::vector<uint32_t> convs = list->conversations;
    e.lists.Erase(h, owner);
    // Every conversation ends before any partner hears of it.
    std::vector<uint32_t> partners;
    for (uint32_t conv : convs)
      if (const uint32_t partner = e.Cut(conv)) partners.push_back(partner);
    for (uint32_t partner : partners) e.TellDisconnect(partner);
    return TRUE;
  });
}

void ddeml_stub_conversation_lists(int on) {
  Guarded<int>(0, [on] {
    TheEngine().calls.StubLists(on != 0);
    return 0;
  });
}

void ddeml_refused_pokes_return_true(int on) {
  Guarded<int>(0, [on] {
    TheEngine().calls.RefusedPokesReturnTrue(on != 0);
    return 0;
  });
}

}  // extern "C"

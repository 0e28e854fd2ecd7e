// Synchronous client transactions and the server's advise notices.
#include <algorithm>
#include <cstring>
#include <optional>

#include "ddeml/engine.h"

using namespace ruzid::ddeml;

namespace {

constexpr DWORD kHandleInsteadOfData = 0xFFFFFFFFu;

UINT TimeoutError(UINT type) {
  switch (type) {
    case XTYP_REQUEST:
      return DMLERR_DATAACKTIMEOUT;
    case XTYP_POKE:
      return DMLERR_POKEACKTIMEOUT;
    case XTYP_EXECUTE:
      return DMLERR_EXECACKTIMEOUT;
    case XTYP_ADVSTART:
      return DMLERR_ADVACKTIMEOUT;
    default:
      return DMLERR_UNADVACKTIMEOUT;
  }
}

DWORD RefusingFlag(UINT type) {
  switch (type) {
    case XTYP_REQUEST:
      return CBF_FAIL_REQUESTS;
    case XTYP_POKE:
      return CBF_FAIL_POKES;
    case XTYP_EXECUTE:
      return CBF_FAIL_EXECUTES;
    default:
      return CBF_FAIL_ADVISES;
  }
}

AdviseLink* FindLink(Conversation* server, uint32_t item, UINT format) {
  if (!server) return nullptr;
  for (AdviseLink& link : server->links)
    if (link.item == item && link.format == format) return &link;
  return nullptr;
}

struct Outcome {
  HDDEDATA result = nullptr;
  UINT error = DMLERR_NO_ERROR;
  DWORD status = 0;
};

Outcome Failure(UINT error) {
  Outcome out;
  out.error = error;
  return out;
}

// The server's positive acknowledgement, in pdwResult as for a poke.
Outcome Acknowledged() {
  Outcome out;
  out.result = As<HDDEDATA>(TRUE);
  out.status = DDE_FACK;
  return out;
}

// One client transaction as DdeClientTransaction was asked for it.
struct ClientTransaction {
  LPBYTE data = nullptr;
  DWORD length = 0;
  uint32_t conv = 0;
  uint32_t item = 0;
  UINT format = 0;
  UINT type = 0;       // without the link flags
  UINT linkFlags = 0;  // XTYPF_NODATA, XTYPF_ACKREQ: advise starts only
  DWORD timeout = 0;
};

// The other side of a live conversation, looked up once before the callback.
struct ServerSide {
  InstanceId client = kNoInstance;    // the client's instance
  uint32_t conv = 0;                  // the server's side of the conversation
  InstanceId instance = kNoInstance;  // the server's instance
  uint32_t topic = 0;
  uint32_t item = 0;  // the item the callback gets: 0 for an execute
};

// What the server's callback answered (CBR_BLOCK when it was held), or that
// the server's instance refuses the type without being asked.
struct ServerReply {
  HDDEDATA reply = nullptr;
  bool refused = false;
};

bool CarriesData(UINT type) {
  return type == XTYP_POKE || type == XTYP_EXECUTE;
}

// The data a poke or execute carries, as a handle lent to the server.
uint32_t LendData(Engine& e, const ClientTransaction& t, const ServerSide& side, UINT* error) {
  if (t.length == kHandleInsteadOfData) {
    const uint32_t h = Raw(reinterpret_cast<HDDEDATA>(t.data));
    const uint32_t lent = e.AdoptData(h, side.client, true);
    if (lent == 0) *error = DMLERR_INVALIDPARAMETER;
    return lent;
  }
  if (!t.data && t.length > 0) {
    *error = DMLERR_INVALIDPARAMETER;
    return 0;
  }
  std::vector<BYTE> bytes(t.length);
  if (t.length > 0) std::memcpy(bytes.data(), t.data, t.length);
  const uint32_t h = e.MakeData(DataObject{.owner = side.client,
                                           .bytes = std::move(bytes),
                                           .item = side.item,
                                           .format = t.format,
                                           .appOwned = false,
                                           .engineHeld = true});
  if (h == 0) *error = DMLERR_MEMORY_ERROR;
  return h;
}

// What a server callback's answer does to its conversation's blocking:
// CBR_BLOCK suspends it; any other answer after EC_ENABLEONE suspends it
// again.
void AfterCallback(Engine& e, uint32_t serverConv, HDDEDATA reply) {
  Conversation* sc = e.conversations.Find(serverConv);
  if (!sc || sc->terminated) return;
  if (reply == CBR_BLOCK || sc->blockAfterOne) {
    sc->blocked = true;
    sc->blockAfterOne = false;
  }
}

// Keeps a transaction on its (live) server side until callbacks are
// enabled again; lent is the data of a poke or execute.
void Hold(Engine& e, const ClientTransaction& t, const ServerSide& side, uint32_t lent) {
  Conversation* sc = e.conversations.Find(side.conv);
  if (!sc || sc->terminated) return;
  HeldTransaction held;
  held.id = e.nextHeldId++;
  held.type = t.type;
  held.format = t.format;
  held.linkFlags = t.linkFlags;
  held.item = side.item;
  if (const DataObject* d = e.data.Find(lent)) held.bytes = d->bytes;
  e.strings.Retain(side.item);
  sc->held.push_back(std::move(held));
}

// Runs the first held transaction of serverConv again. Its client timed
// out long ago, so the answer is dropped; CBR_BLOCK holds it once more.
void RunHeld(Engine& e, uint32_t serverConv) {
  Conversation* sc = e.conversations.Find(serverConv);
  if (!sc || sc->terminated || sc->held.empty()) return;
  HeldTransaction t = std::move(sc->held.front());
  sc->held.erase(sc->held.begin());
  const InstanceId owner = sc->owner;
  const uint32_t topic = sc->topic, item = t.item;
  const InstanceId client = e.conversations.Find(sc->partner) ? sc->peerInstance : kNoInstance;
  e.strings.Retain(topic);
  uint32_t lent = 0;
  if (t.type == XTYP_POKE || t.type == XTYP_EXECUTE)
    lent = e.MakeData(DataObject{.owner = client,
                                 .bytes = t.bytes,
                                 .item = item,
                                 .format = t.format,
                                 .appOwned = false,
                                 .engineHeld = true});
  const HDDEDATA reply = e.Call(owner, t.type, t.format, serverConv, topic, item, lent, 0, 0);
  e.FreeData(lent);
  AfterCallback(e, serverConv, reply);
  bool heldAgain = false;
  if (reply == CBR_BLOCK) {
    sc = e.conversations.Find(serverConv);
    if (sc && !sc->terminated) {
      sc->held.insert(sc->held.begin(), std::move(t));  // it keeps the item's use
      heldAgain = true;
    }
  } else if (t.type == XTYP_REQUEST) {
    const DataObject* d = e.data.Find(Raw(reply));
    if (d && !d->appOwned && !d->engineHeld) e.FreeData(Raw(reply));
  }
  if (!heldAgain) e.strings.Unretain(item);
  e.strings.Unretain(topic);
}

// Lets serverConv's callbacks run again (EC_ENABLEALL, or EC_ENABLEONE when
// one) and runs what was held, in order, until it blocks again.
void Enable(Engine& e, uint32_t serverConv, bool one) {
  Conversation* sc = e.conversations.Find(serverConv);
  if (!sc) return;
  sc->blocked = false;
  sc->blockAfterOne = one;
  for (;;) {
    sc = e.conversations.Find(serverConv);
    if (!sc || sc->terminated || sc->blocked || sc->held.empty()) return;
    RunHeld(e, serverConv);
  }
}

bool IsSynchronousType(UINT type) {
  return type == XTYP_REQUEST || type == XTYP_POKE || type == XTYP_EXECUTE ||
         type == XTYP_ADVSTART || type == XTYP_ADVSTOP;
}

// Why the transaction cannot start on client side `c`, or DMLERR_NO_ERROR.
UINT Refusal(Engine& e, const Conversation& c, const ClientTransaction& t) {
  const bool needsItem = t.type != XTYP_EXECUTE;
  if (!c.isClient || t.timeout == TIMEOUT_ASYNC || !IsSynchronousType(t.type) ||
      (t.linkFlags != 0 && t.type != XTYP_ADVSTART) || (needsItem && !e.strings.Valid(t.item))) {
    return DMLERR_INVALIDPARAMETER;
  }
  if (c.terminated || !e.conversations.Find(c.partner)) return DMLERR_NO_CONV_ESTABLISHED;
  return DMLERR_NO_ERROR;
}

ServerSide ServerSideOf(Engine& e, const Conversation& c, const ClientTransaction& t) {
  ServerSide side;
  side.client = c.owner;
  side.conv = c.partner;
  side.instance = e.conversations.Find(c.partner)->owner;
  side.topic = c.topic;
  side.item = t.type != XTYP_EXECUTE ? t.item : 0;
  return side;
}

// The advise starts and stops that the link table answers alone: a second
// start of the same link changes its flags only, a stop of no link fails.
std::optional<Outcome> AnswerFromLinks(Engine& e, const ClientTransaction& t, uint32_t serverConv) {
  AdviseLink* link = FindLink(e.conversations.Find(serverConv), t.item, t.format);
  if (t.type == XTYP_ADVSTART && link != nullptr) {
    link->flags = t.linkFlags;
    return Acknowledged();
  }
  if (t.type == XTYP_ADVSTOP && link == nullptr) return Failure(DMLERR_NOTPROCESSED);
  return std::nullopt;
}

// Runs the server's callback, unless its instance refuses the type or the
// conversation is suspended (then the transaction is held for later).
ServerReply AskServer(Engine& e, const ClientTransaction& t, const ServerSide& side,
                      uint32_t lent) {
  const Instance* s = e.instances.Find(side.instance);
  ServerReply answer;
  answer.refused = !s || (s->flags & (RefusingFlag(t.type) | APPCMD_CLIENTONLY));
  if (answer.refused) return answer;
  // The names must outlive whatever the callback does to the conversation.
  e.strings.Retain(side.topic);
  e.strings.Retain(side.item);
  const Conversation* sc = e.conversations.Find(side.conv);
  if (sc->blocked || !sc->held.empty()) {
    // A suspended conversation keeps the transaction for later unheard.
    answer.reply = CBR_BLOCK;
  } else {
    answer.reply =
        e.Call(side.instance, t.type, t.format, side.conv, side.topic, side.item, lent, 0, 0);
    AfterCallback(e, side.conv, answer.reply);
  }
  if (answer.reply == CBR_BLOCK) Hold(e, t, side, lent);
  return answer;
}

// The client ended itself meanwhile: nothing is left to answer, and a
// request's data goes with it.
Outcome ClientGone(Engine& e, UINT type, HDDEDATA reply) {
  const DataObject* d = reply == CBR_BLOCK ? nullptr : e.data.Find(Raw(reply));
  if (type == XTYP_REQUEST && d && !d->appOwned && !d->engineHeld) e.FreeData(Raw(reply));
  return Failure(DMLERR_NO_CONV_ESTABLISHED);
}

Outcome RequestOutcome(Engine& e, const ServerSide& side, const ServerReply& answer) {
  const uint32_t h = answer.refused ? 0 : e.AdoptData(Raw(answer.reply), side.client, false);
  if (h == 0) return Failure(DMLERR_NOTPROCESSED);
  Outcome out;
  out.result = As<HDDEDATA>(h);
  return out;
}

// A poke's or an execute's outcome: the acknowledgement flags the server
// answered. Where the platform's pokes do so, a refused poke still returns
// TRUE and the refusal is in the result word only.
Outcome SendOutcome(Engine& e, const ClientTransaction& t, const ServerReply& answer) {
  const DWORD flags = static_cast<DWORD>(reinterpret_cast<uintptr_t>(answer.reply)) & 0xFFFFu;
  Outcome out;
  out.status = flags;
  if ((flags & DDE_FACK) != 0 ||
      (t.type == XTYP_POKE && !answer.refused && e.calls.RefusedPokesReturnTrue())) {
    out.result = As<HDDEDATA>(TRUE);
  } else {
    out.error = (flags & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
  }
  return out;
}

// An accepted advise start makes the link, or changes the flags of the one
// the callback made meanwhile.
Outcome AdviseStartOutcome(Engine& e, const ClientTransaction& t, const ServerSide& side,
                           HDDEDATA reply) {
  Conversation* sc = e.conversations.Find(side.conv);
  if (reply == nullptr) return Failure(DMLERR_NOTPROCESSED);
  if (!sc || sc->terminated) return Failure(DMLERR_NO_CONV_ESTABLISHED);
  if (AdviseLink* link = FindLink(sc, t.item, t.format)) {
    link->flags = t.linkFlags;
  } else {
    AdviseLink added;
    added.id = LinkId{e.nextLinkId++};
    added.item = t.item;
    added.format = t.format;
    added.flags = t.linkFlags;
    e.AddLink(side.conv, added);
  }
  return Acknowledged();
}

Outcome AdviseStopOutcome(Engine& e, const ClientTransaction& t, const ServerSide& side,
                          const ServerReply& answer) {
  if (answer.refused) return Failure(DMLERR_NOTPROCESSED);
  e.EraseLink(side.conv, LinkKey{t.item, t.format});
  return Acknowledged();
}

// What the client gets once the server was asked.
Outcome Conclude(Engine& e, const ClientTransaction& t, const ServerSide& side,
                 const ServerReply& answer) {
  if (!e.instances.Find(side.client)) return ClientGone(e, t.type, answer.reply);
  if (answer.reply == CBR_BLOCK) {
    e.clockMs += t.timeout;  // the wait, without waiting
    return Failure(TimeoutError(t.type));
  }
  switch (t.type) {
    case XTYP_REQUEST:
      return RequestOutcome(e, side, answer);
    case XTYP_POKE:
    case XTYP_EXECUTE:
      return SendOutcome(e, t, answer);
    case XTYP_ADVSTART:
      return AdviseStartOutcome(e, t, side, answer.reply);
    default:
      return AdviseStopOutcome(e, t, side, answer);
  }
}

Outcome Transact(Engine& e, const ClientTransaction& t) {
  const Conversation* c = e.conversations.Find(t.conv);
  if (const UINT error = Refusal(e, *c, t); error != DMLERR_NO_ERROR) return Failure(error);
  const ServerSide side = ServerSideOf(e, *c, t);
  if (const std::optional<Outcome> answered = AnswerFromLinks(e, t, side.conv)) return *answered;
  uint32_t lent = 0;
  if (CarriesData(t.type)) {
    UINT error = DMLERR_NO_ERROR;
    lent = LendData(e, t, side, &error);
    if (lent == 0) return Failure(error);
  }
  const ServerReply answer = AskServer(e, t, side, lent);
  e.FreeData(lent);
  const Outcome out = Conclude(e, t, side, answer);
  if (!answer.refused) {
    e.strings.Unretain(side.topic);
    e.strings.Unretain(side.item);
  }
  return out;
}

}  // namespace

extern "C" {

HDDEDATA DdeClientTransaction(LPBYTE pData, DWORD cbData, HCONV hConv, HSZ hszItem, UINT wFmt,
                              UINT wType, DWORD dwTimeout, LPDWORD pdwResult) {
  return Guarded<HDDEDATA>(nullptr, [&]() -> HDDEDATA {
    Engine& e = TheEngine();
    const uint32_t conv = Raw(hConv);
    const Conversation* c = e.conversations.Find(conv);
    const InstanceId client = c ? c->owner : e.conversations.FormerHolder(conv);
    if (pdwResult) *pdwResult = 0;
    unsigned error;
    if (e.calls.Enter(Fn::kClientTransaction, &error)) {
      e.Fail(client, error);
      return nullptr;
    }
    if (!c) {
      e.Fail(client, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    const Instance* owner = e.instances.Find(client);
    if (owner && (owner->flags & APPCLASS_MONITOR)) {
      e.Fail(client, DMLERR_DLL_USAGE);
      return nullptr;
    }
    const UINT linkFlags = wType & UINT{XTYPF_NODATA | XTYPF_ACKREQ};
    const ClientTransaction t{.data = pData,
                              .length = cbData,
                              .conv = conv,
                              .item = Raw(hszItem),
                              .format = wFmt,
                              .type = wType & ~linkFlags,
                              .linkFlags = linkFlags,
                              .timeout = dwTimeout};
    const Outcome out = Transact(e, t);
    if (pdwResult) *pdwResult = out.status;
    if (out.error != DMLERR_INVALIDPARAMETER) {
      // The modal wait: what was posted meanwhile is delivered now.
      e.Pump();
    }
    if (out.error != DMLERR_NO_ERROR) e.Fail(client, out.error);
    return out.result;
  });
}

BOOL DdePostAdvise(DWORD idInst, HSZ hszTopic, HSZ hszItem) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kPostAdvise, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return FALSE;
    const uint32_t topic = Raw(hszTopic), item = Raw(hszItem);
    if (inst->flags & (APPCMD_CLIENTONLY | APPCLASS_MONITOR)) {
      inst->lastError = DMLERR_DLL_USAGE;
      return FALSE;
    }
    if ((topic != 0 && !e.strings.Valid(topic)) || (item != 0 && !e.strings.Valid(item))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    e.PostAdvise(PostedNames{InstanceOf(idInst), topic, item});
    return TRUE;
  });
}

BOOL DdeEnableCallback(DWORD idInst, HCONV hConv, UINT wCmd) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kEnableCallback, &error)) {
      e.Fail(InstanceOf(idInst), error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(InstanceOf(idInst));
    if (!inst) return FALSE;
    if (inst->flags & APPCLASS_MONITOR) {
      inst->lastError = DMLERR_DLL_USAGE;
      return FALSE;
    }
    const uint32_t conv = Raw(hConv);
    const Conversation* c = e.conversations.Find(conv);
    if ((wCmd != EC_ENABLEALL && wCmd != EC_ENABLEONE && wCmd != EC_DISABLE &&
         wCmd != EC_QUERYWAITING) ||
        (conv != 0 && (!c || c->owner != InstanceOf(idInst)))) {
      inst->lastError = DMLERR_INVALIDPARAMETER;
      return FALSE;
    }
    // The server sides it acts on: only their transactions block here.
    std::vector<uint32_t> sides;
    if (conv != 0) {
      if (!c->isClient) sides.push_back(conv);
    } else {
      for (uint32_t h : e.conversations.Handles()) {
        const Conversation* s = e.conversations.Find(h);
        if (s && s->owner == InstanceOf(idInst) && !s->isClient) sides.push_back(h);
      }
    }
    if (wCmd == EC_QUERYWAITING) {
      return std::any_of(sides.begin(), sides.end(), [&e](uint32_t h) {
        const Conversation* s = e.conversations.Find(h);
        return s && !s->held.empty();
      });
    }
    for (uint32_t h : sides) {
      if (wCmd == EC_DISABLE) {
        if (Conversation* s = e.conversations.Find(h)) {
          s->blocked = !s->terminated;
          s->blockAfterOne = false;
        }
      } else {
        Enable(e, h, wCmd == EC_ENABLEONE);
      }
    }
    return TRUE;
  });
}

}  // extern "C"

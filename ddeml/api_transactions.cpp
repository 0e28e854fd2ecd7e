// Synchronous client transactions and the server's advise notices.
#include <algorithm>
#include <cstring>

#include "engine.h"

using namespace ddeml;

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

// The data a poke or execute carries, as a handle lent to the server.
uint32_t LendData(Engine& e, uint32_t client, LPBYTE pData, DWORD cbData, uint32_t item,
                  UINT format, UINT* error) {
  if (cbData == kHandleInsteadOfData) {
    const uint32_t h = Raw(reinterpret_cast<HDDEDATA>(pData));
    const uint32_t lent = e.AdoptData(h, client, true);
    if (lent == 0) *error = DMLERR_INVALIDPARAMETER;
    return lent;
  }
  if (!pData && cbData > 0) {
    *error = DMLERR_INVALIDPARAMETER;
    return 0;
  }
  std::vector<BYTE> bytes(cbData);
  if (cbData > 0) std::memcpy(bytes.data(), pData, cbData);
  const uint32_t h = e.MakeData(client, std::move(bytes), item, format, false, true);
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
void Hold(Engine& e, uint32_t serverConv, UINT type, UINT format, UINT linkFlags, uint32_t item,
          uint32_t lent) {
  Conversation* sc = e.conversations.Find(serverConv);
  if (!sc || sc->terminated) return;
  HeldTransaction t;
  t.id = e.nextHeldId++;
  t.type = type;
  t.format = format;
  t.linkFlags = linkFlags;
  t.item = item;
  if (const DataObject* d = e.data.Find(lent)) t.bytes = d->bytes;
  e.strings.Retain(item);
  sc->held.push_back(std::move(t));
}

// Runs the first held transaction of serverConv again. Its client timed
// out long ago, so the answer is dropped; CBR_BLOCK holds it once more.
void RunHeld(Engine& e, uint32_t serverConv) {
  Conversation* sc = e.conversations.Find(serverConv);
  if (!sc || sc->terminated || sc->held.empty()) return;
  HeldTransaction t = std::move(sc->held.front());
  sc->held.erase(sc->held.begin());
  const uint32_t owner = sc->owner, topic = sc->topic, item = t.item;
  const uint32_t client = e.conversations.Find(sc->partner) ? sc->peerInstance : 0;
  e.strings.Retain(topic);
  uint32_t lent = 0;
  if (t.type == XTYP_POKE || t.type == XTYP_EXECUTE)
    lent = e.MakeData(client, t.bytes, item, t.format, false, true);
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

Outcome Transact(Engine& e, LPBYTE pData, DWORD cbData, uint32_t conv, uint32_t item, UINT format,
                 UINT wType, DWORD timeout) {
  Outcome out;
  const Conversation* c = e.conversations.Find(conv);
  const uint32_t client = c->owner;
  const UINT type = wType & ~UINT{XTYPF_NODATA | XTYPF_ACKREQ};
  const UINT linkFlags = wType & UINT{XTYPF_NODATA | XTYPF_ACKREQ};
  const bool needsItem = type != XTYP_EXECUTE;
  if (!c->isClient || timeout == TIMEOUT_ASYNC ||
      (type != XTYP_REQUEST && type != XTYP_POKE && type != XTYP_EXECUTE && type != XTYP_ADVSTART &&
       type != XTYP_ADVSTOP) ||
      (linkFlags != 0 && type != XTYP_ADVSTART) || (needsItem && !e.strings.Valid(item))) {
    out.error = DMLERR_INVALIDPARAMETER;
    return out;
  }
  if (c->terminated || !e.conversations.Find(c->partner)) {
    out.error = DMLERR_NO_CONV_ESTABLISHED;
    return out;
  }
  const uint32_t serverConv = c->partner;
  const uint32_t topic = c->topic;
  const uint32_t server = e.conversations.Find(serverConv)->owner;
  const uint32_t hszItem = needsItem ? item : 0;

  if (type == XTYP_ADVSTART) {
    if (AdviseLink* link = FindLink(e.conversations.Find(serverConv), item, format)) {
      // A second start of the same link changes its flags only.
      link->flags = linkFlags;
      out.result = As<HDDEDATA>(TRUE);
      out.status = DDE_FACK;
      return out;
    }
  }
  if (type == XTYP_ADVSTOP && !FindLink(e.conversations.Find(serverConv), item, format)) {
    out.error = DMLERR_NOTPROCESSED;
    return out;
  }

  uint32_t lent = 0;
  if (type == XTYP_POKE || type == XTYP_EXECUTE) {
    lent = LendData(e, client, pData, cbData, hszItem, format, &out.error);
    if (lent == 0) return out;
  }

  const Instance* s = e.instances.Find(server);
  HDDEDATA reply = nullptr;
  const bool refused = !s || (s->flags & (RefusingFlag(type) | APPCMD_CLIENTONLY));
  if (!refused) {
    // The names must outlive whatever the callback does to the conversation.
    e.strings.Retain(topic);
    e.strings.Retain(hszItem);
    const Conversation* sc = e.conversations.Find(serverConv);
    if (sc->blocked || !sc->held.empty()) {
      // A suspended conversation keeps the transaction for later unheard.
      reply = CBR_BLOCK;
    } else {
      reply = e.Call(server, type, format, serverConv, topic, hszItem, lent, 0, 0);
      AfterCallback(e, serverConv, reply);
    }
    if (reply == CBR_BLOCK) Hold(e, serverConv, type, format, linkFlags, hszItem, lent);
  }
  e.FreeData(lent);

  if (!e.instances.Find(client)) {
    // The client ended itself meanwhile: nothing is left to answer.
    const DataObject* d = reply == CBR_BLOCK ? nullptr : e.data.Find(Raw(reply));
    if (type == XTYP_REQUEST && d && !d->appOwned && !d->engineHeld) e.FreeData(Raw(reply));
    out.error = DMLERR_NO_CONV_ESTABLISHED;
  } else if (reply == CBR_BLOCK) {
    e.clockMs += timeout;  // the wait, without waiting
    out.error = TimeoutError(type);
  } else if (type == XTYP_REQUEST) {
    const uint32_t h = refused ? 0 : e.AdoptData(Raw(reply), client, false);
    if (h != 0)
      out.result = As<HDDEDATA>(h);
    else
      out.error = DMLERR_NOTPROCESSED;
  } else if (type == XTYP_POKE || type == XTYP_EXECUTE) {
    const DWORD flags = static_cast<DWORD>(reinterpret_cast<uintptr_t>(reply)) & 0xFFFFu;
    out.status = flags;
    // Imitating a platform that returns TRUE for a refused poke: the
    // refusal is then in the result word only.
    const bool trueAnyway = type == XTYP_POKE && !refused && e.calls.RefusedPokesReturnTrue();
    if ((flags & DDE_FACK) || trueAnyway)
      out.result = As<HDDEDATA>(TRUE);
    else
      out.error = (flags & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
  } else if (type == XTYP_ADVSTART) {
    Conversation* sc = e.conversations.Find(serverConv);
    if (reply != nullptr && sc && !sc->terminated) {
      if (AdviseLink* link = FindLink(sc, item, format)) {
        link->flags = linkFlags;
      } else {
        AdviseLink added;
        added.id = e.nextLinkId++;
        added.item = item;
        added.format = format;
        added.flags = linkFlags;
        e.AddLink(serverConv, added);
      }
      // The server's positive acknowledgement, in pdwResult as for a poke.
      out.result = As<HDDEDATA>(TRUE);
      out.status = DDE_FACK;
    } else {
      out.error = reply == nullptr ? DMLERR_NOTPROCESSED : DMLERR_NO_CONV_ESTABLISHED;
    }
  } else {  // XTYP_ADVSTOP
    if (refused) {
      out.error = DMLERR_NOTPROCESSED;
    } else {
      e.EraseLink(serverConv, item, format);
      out.result = As<HDDEDATA>(TRUE);
      out.status = DDE_FACK;
    }
  }
  if (!refused) {
    e.strings.Unretain(topic);
    e.strings.Unretain(hszItem);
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
    const uint32_t client = c ? c->owner : e.conversations.FormerHolder(conv);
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
    const Outcome out = Transact(e, pData, cbData, conv, Raw(hszItem), wFmt, wType, dwTimeout);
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
      e.Fail(idInst, error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(idInst);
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
    e.PostAdvise(PostedNames{idInst, topic, item});
    return TRUE;
  });
}

BOOL DdeEnableCallback(DWORD idInst, HCONV hConv, UINT wCmd) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Engine& e = TheEngine();
    unsigned error;
    if (e.calls.Enter(Fn::kEnableCallback, &error)) {
      e.Fail(idInst, error);
      return FALSE;
    }
    Instance* inst = e.instances.Find(idInst);
    if (!inst) return FALSE;
    if (inst->flags & APPCLASS_MONITOR) {
      inst->lastError = DMLERR_DLL_USAGE;
      return FALSE;
    }
    const uint32_t conv = Raw(hConv);
    const Conversation* c = e.conversations.Find(conv);
    if ((wCmd != EC_ENABLEALL && wCmd != EC_ENABLEONE && wCmd != EC_DISABLE &&
         wCmd != EC_QUERYWAITING) ||
        (conv != 0 && (!c || c->owner != idInst))) {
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
        if (s && s->owner == idInst && !s->isClient) sides.push_back(h);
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

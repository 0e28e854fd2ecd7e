#include "tools/formhost/shared/peers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ddesub/advise_posts.h"
#include "ddesub/trailing_ack.h"
#include "tools/ddepeer/client_transaction.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/ddepeer/string_handle.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

namespace ddepeer = ruzid::ddepeer;

}  // namespace

Peers::Peers(Transcript& transcript)
    : journal_(transcript), answers_(journal_), listing_(journal_) {}

Peers::~Peers() {
  // Each instance ends while every peer is there to hear of its
  // conversations ending.
  for (auto& peer : peers_) {
    if (peer->dde != nullptr) {
      peer->dde->Stop();
    }
  }
}

Peer* Peers::Find(const std::string& name) {
  for (auto& peer : peers_) {
    if (peer->name == name) {
      return peer.get();
    }
  }
  return nullptr;
}

Peer& Peers::Add(const std::string& name) {
  auto made = std::make_unique<Peer>();
  made->name = name;
  Peer* peer = made.get();
  if (peers_.size() < kMaxPeers) {
    peer->dde = std::make_unique<ddepeer::DdeInstance>(
        [this, peer](const DdeCall& call) { return answers_.Callback(*peer, call); });
  }
  peers_.push_back(std::move(made));
  return *peer;
}

Peer& Peers::Start(const std::string& name) {
  Peer* peer = Find(name);
  if (peer == nullptr) {
    peer = &Add(name);
  }
  if (peer->dde != nullptr && !peer->dde->IsStarted()) {
    const UINT result = peer->dde->Start(APPCLASS_STANDARD);
    if (result != DMLERR_NO_ERROR) {
      journal_.Show(*peer, "DdeInitializeA failed", {WordsField("", DdeErrorName(result))});
    }
  }
  return *peer;
}

bool Peers::Serve(const std::string& name, const ServiceTopic& names) {
  const std::string& service = names.service;
  const std::string& topic = names.topic;
  Peer& peer = Start(name);
  ReleaseServedNames(peer);
  peer.service = service;
  peer.topic = topic;
  peer.hszService = DdeCreateStringHandleA(peer.Instance(), service.c_str(), CP_WINANSI);
  peer.hszTopic = DdeCreateStringHandleA(peer.Instance(), topic.c_str(), CP_WINANSI);
  peer.hszSystem = DdeCreateStringHandleA(peer.Instance(), "System", CP_WINANSI);
  HDDEDATA done = DdeNameService(peer.Instance(), peer.hszService, nullptr, DNS_REGISTER);
  peer.serving = done != nullptr;
  peer.lastOk = peer.serving;
  journal_.Outcome(peer.lastOk ? "service registered" : "DdeNameService failed", {});
  return peer.lastOk;
}

void Peers::ReleaseServedNames(Peer& peer) {
  for (HSZ* hsz : {&peer.hszService, &peer.hszTopic, &peer.hszSystem}) {
    if (*hsz != nullptr) {
      DdeFreeStringHandle(peer.Instance(), *hsz);
    }
    *hsz = nullptr;
  }
}

bool Peers::SetValue(const std::string& name, const ServedValue& value) {
  Peer& peer = Start(name);
  peer.values[Lower(value.item)] = value.text;
  peer.valueFormats[Lower(value.item)] = value.format;
  bool posted = false;
  if (peer.serving) {
    const ddepeer::StringHandle topic(peer.Instance(), peer.topic);
    const ddepeer::StringHandle item(peer.Instance(), value.item);
    posted = ruzid::ddesub::PostAdviseToLinks(peer.Instance(), topic.Get(), item.Get()) != 0;
  }
  peer.lastOk = true;
  journal_.Outcome(posted ? "value set, advise links told (DdePostAdvise)" : "value set", {});
  return true;
}

void Peers::SetFormat(const std::string& name, UINT format) {
  Start(name).format = format;
}

void Peers::Refuse(const std::string& name, Refusal what) {
  Peer& peer = Start(name);
  peer.refusals.insert(what);
  journal_.Outcome(std::string("will refuse ") + RefusalWord(what), {});
}

bool Peers::Connect(const std::string& name, const ServiceTopic& names, uint32_t retryMs) {
  const std::string& service = names.service;
  const std::string& topic = names.topic;
  Peer& peer = Start(name);
  peer.service = service;
  peer.topic = topic;
  const ddepeer::StringHandle hszService(peer.Instance(), service);
  const ddepeer::StringHandle hszTopic(peer.Instance(), topic);
  const uint64_t deadline = NowMs() + retryMs;
  unsigned tries = 0;
  HCONV conv = nullptr;
  while (true) {
    ++tries;
    conv = DdeConnect(peer.Instance(), hszService.Get(), hszTopic.Get(), nullptr);
    if (conv != nullptr || NowMs() >= deadline) {
      break;
    }
    ddeml_pump();
    SleepMs(50);
  }
  UINT error = conv == nullptr ? DdeGetLastError(peer.Instance()) : 0;
  peer.conversation = conv;
  peer.ended = false;
  peer.lastOk = conv != nullptr;
  peer.lastError = error;
  std::vector<Field> fields;
  if (tries > 1) {
    fields.push_back(NumberField("tries", tries));
  }
  journal_.Outcome(conv != nullptr ? "connected" : "no conversation, " + DdeErrorName(error),
                   fields);
  return peer.lastOk;
}

bool Peers::Transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                     const std::string& what) {
  const ddepeer::StringHandle hszItem(peer.Instance(), item);
  ddepeer::ClientTransaction transaction;
  transaction.conv = peer.conversation;
  transaction.type = type;
  transaction.item = hszItem.Get();
  transaction.format = peer.format;
  if (data != nullptr) {
    transaction.data = peer.format == CF_TEXT ? *data + '\0' : *data;
  }
  // A late acknowledgement of the partner's is not this transaction's answer
  // (the library's own rule, ddesub/trailing_ack.h).
  ruzid::ddesub::TakeQueuedAcks(peer.conversation);
  const ddepeer::TransactionOutcome outcome = ddepeer::RunClientTransaction(transaction);
  const UINT error = outcome.refusedInResultWord ? DMLERR_NOTPROCESSED
                     : outcome.reply == nullptr  ? DdeGetLastError(peer.Instance())
                                                 : DMLERR_NO_ERROR;
  peer.lastOk = outcome.reply != nullptr;
  peer.lastError = error;
  if (type != XTYP_REQUEST) {
    journal_.Outcome(peer.lastOk ? what + " accepted" : what + " refused, " + DdeErrorName(error),
                     {});
  } else if (outcome.reply == nullptr) {
    journal_.Outcome("no data, " + DdeErrorName(error), {});
  } else {
    TakeRequestReply(peer, {item, what}, outcome.reply);
  }
  return peer.lastOk;
}

// The data a peer's request brought back: kept as its receipt and shown.
void Peers::TakeRequestReply(Peer& peer, const Asked& asked, HDDEDATA reply) {
  // The partner's extra acknowledgement, if it sends one, before the next
  // transaction (the library's own rule, ddesub/trailing_ack.h).
  ruzid::ddesub::TakeTrailingAck(peer.conversation);
  std::string value = ddepeer::ShownText(ddepeer::Bytes(reply), peer.format);
  DdeFreeDataHandle(reply);
  peer.receipts.push_back(PeerReceipt{asked.item, value, "request", peer.format});
  journal_.Outcome(asked.what + " answered", {TextField("", value)});
}

bool Peers::Request(const std::string& name, const std::string& item) {
  return Transact(Start(name), XTYP_REQUEST, item, nullptr, "request");
}

bool Peers::Poke(const std::string& name, const std::string& item, const std::string& text) {
  return Transact(Start(name), XTYP_POKE, item, &text, "poke");
}

bool Peers::Execute(const std::string& name, const std::string& command) {
  return Transact(Start(name), XTYP_EXECUTE, "", &command, "execute");
}

bool Peers::Advise(const std::string& name, const std::string& item, bool noData) {
  return Transact(Start(name), noData ? (XTYP_ADVSTART | XTYPF_NODATA) : XTYP_ADVSTART, item,
                  nullptr, noData ? "advise start (no data)" : "advise start");
}

bool Peers::Unadvise(const std::string& name, const std::string& item) {
  return Transact(Start(name), XTYP_ADVSTOP, item, nullptr, "advise stop");
}

void Peers::Block(const std::string& name) {
  Peer& peer = Start(name);
  peer.blocking = true;
  journal_.Outcome(
      "will answer requests, pokes and executes with CBR_BLOCK (the conversation stalls)", {});
}

bool Peers::Resume(const std::string& name) {
  Peer& peer = Start(name);
  // Answers normally from now on, the late runs of the held transactions
  // included: DDEML runs them inside DdeEnableCallback.
  peer.blocking = false;
  journal_.SetRunningHeld(true);
  peer.lastOk = DdeEnableCallback(peer.Instance(), nullptr, EC_ENABLEALL) != 0;
  journal_.SetRunningHeld(false);
  peer.lastError = peer.lastOk ? 0 : DdeGetLastError(peer.Instance());
  journal_.Outcome(peer.lastOk ? "callbacks enabled again (DdeEnableCallback EC_ENABLEALL)"
                               : "DdeEnableCallback failed",
                   peer.lastOk ? std::vector<Field>{}
                               : std::vector<Field>{WordsField("", DdeErrorName(peer.lastError))});
  return peer.lastOk;
}

bool Peers::List(const std::string& name, const ServiceTopic& names) {
  Peer& peer = Start(name);
  const ServiceListing::Found found = listing_.List(peer, names, peers_);
  const std::string& listing = found.listing;
  peer.receipts.push_back(PeerReceipt{"list", listing, "list"});
  peer.lastOk = true;
  peer.lastError = 0;
  journal_.Outcome(
      std::to_string(found.pairs) +
          (found.pairs == 1 ? " service and topic answered" : " services and topics answered"),
      {TextField("", listing)});
  return true;
}

bool Peers::Disconnect(const std::string& name) {
  Peer& peer = Start(name);
  peer.lastOk = peer.conversation != nullptr && DdeDisconnect(peer.conversation);
  peer.conversation = nullptr;
  journal_.Outcome(peer.lastOk ? "disconnected" : "DdeDisconnect failed", {});
  return peer.lastOk;
}

bool Peers::Unregister(const std::string& name) {
  Peer& peer = Start(name);
  peer.lastOk = peer.serving && DdeNameService(peer.Instance(), peer.hszService, nullptr,
                                               DNS_UNREGISTER) != nullptr;
  ReleaseServedNames(peer);
  peer.serving = false;
  journal_.Outcome(peer.lastOk ? "service unregistered" : "DdeNameService failed", {});
  return peer.lastOk;
}

bool Peers::End(const std::string& name) {
  Peer* peer = Find(name);
  if (peer == nullptr) {
    return false;
  }
  const DWORD instance = peer->Instance();
  peer->lastOk = peer->dde != nullptr && peer->dde->Stop();
  ruzid::ddesub::ForgetAdviseLinks(instance);
  peer->conversation = nullptr;
  peer->serving = false;
  // DdeUninitialize gave back every string handle of the instance.
  peer->hszService = nullptr;
  peer->hszTopic = nullptr;
  peer->hszSystem = nullptr;
  journal_.Outcome(peer->lastOk ? "DDE instance ended" : "DdeUninitialize failed", {});
  return peer->lastOk;
}

}  // namespace ruzid::formhost

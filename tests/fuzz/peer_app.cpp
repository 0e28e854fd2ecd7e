/*
 * Plays the DDE application at the other end of the forms' conversations, steered by a ByteSource.
 * Act reads one operation and carries it out through the wrapped DdePeer: starting, registering,
 * connecting, sending transactions or changing how later events are answered. Those answers live
 * in a few knobs that ApplyKnobs copies into the peer, so a changed knob has no effect until it
 * runs. Events come back through OnEvent, which reads the data received and may run an action from
 * inside the callback.
 */
#include "tests/fuzz/peer_app.h"

#include <algorithm>
#include <array>

#include "tests/fuzz/names.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::fuzz {
namespace {

using Ack = test::DdePeer::AckReply;
using Data = test::DdePeer::DataReply;

constexpr int kMaxCallbackDepth = 4;

// Drains a data handle the way a careful peer reads what it is given.
void ReadAll(HDDEDATA data) {
  if (data == nullptr) return;
  // With no buffer, DdeGetData copies nothing and returns the size of the data.
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  // The size is capped at 1 MiB, and the extra byte keeps the buffer from being empty: 0 bytes of
  // data still give a 1-byte buffer with a valid address. The second call thus asks for one byte
  // more than was reported.
  std::vector<BYTE> bytes(std::min<DWORD>(size, 1u << 20) + 1);
  DdeGetData(data, bytes.data(), static_cast<DWORD>(bytes.size()), 0);
}

}  // namespace

PeerApp::PeerApp() {
  peer_.recording = false;
  peer_.answers.maxDepth = kMaxCallbackDepth;
  // The handler captures this, so it is valid only while the object stays alive at the same
  // address.
  peer_.onEvent = [this](const test::PeerEvent& e) { OnEvent(e); };
  ApplyKnobs();
}

bool PeerApp::Start(const std::string& service) {
  if (!peer_.Start(0)) return false;
  // An empty name starts the peer without registering a service.
  if (!service.empty()) {
    peer_.Register(service);
    // A connect without a topic finds the service's one topic, as it finds
    // a real server's.
    peer_.wildPairs = {{service, std::string(kTopic)}};
  }
  return true;
}

HCONV PeerApp::Connect(const std::string& service, const std::string& topic) {
  return peer_.Ok() ? peer_.Connect(service, topic) : nullptr;
}

void PeerApp::Transact(HCONV conv, UINT type, const std::string& item, const std::string& data) {
  if (!peer_.Ok()) return;
  // The two flags are taken off so that the switch sees the bare type. XTYP_ADVSTART |
  // XTYPF_NODATA, for example, still reaches the XTYP_ADVSTART case, and the flag goes on to
  // StartAdvise.
  const UINT flags = type & (XTYPF_NODATA | XTYPF_ACKREQ);
  switch (type & ~flags) {
    case XTYP_REQUEST:
      peer_.Request(conv, item);
      break;
    case XTYP_POKE:
    case XTYP_EXECUTE: {
      // The two hooks bracket the transaction, so whatever it triggers before returning falls
      // between them. Either hook may be unset.
      if (onSendStart) onSendStart();
      const bool acknowledged =
          type == XTYP_POKE ? peer_.Poke(conv, item, data) : peer_.Execute(conv, data);
      if (onSendEnd) onSendEnd(acknowledged);
      break;
    }
    case XTYP_ADVSTART:
      peer_.StartAdvise(conv, item, flags);
      break;
    case XTYP_ADVSTOP:
      peer_.StopAdvise(conv, item);
      break;
    default:
      break;
  }
}

HCONV PeerApp::PickConversation(ByteSource& src) {
  const auto& convs = peer_.Conversations();
  const unsigned choice = src.Below(8);
  // Choices 0 to 5 take a live conversation, 6 gives null and 7 a made-up handle. With no
  // conversation open, 0 to 5 fall through to the made-up handle too. An exhausted source reads 0
  // and so picks the first conversation.
  if (choice < 6 && !convs.empty()) return convs[src.Below(convs.size())];
  if (choice == 6) return nullptr;
  // A handle that was never given out, or one already gone.
  return ddepeer::HandleFromNumber<HCONV>(src.U16());
}

// The request answer and the acknowledgements from the knobs.
void PeerApp::ApplyKnobs() {
  static const std::array<Data, 5> kRequests = {Data::kValue, Data::kNoData, Data::kBlock,
                                                Data::kValue, Data::kValue};
  static const std::array<Ack, 4> kAcks = {Ack::kAck, Ack::kBusy, Ack::kNotProcessed, Ack::kBlock};
  auto& answers = peer_.answers;
  answers.requests = kRequests[requestReply_ % kRequests.size()];
  // One knob sets the acknowledgement for pokes, executes and advise data alike.
  answers.pokes = answers.executes = answers.adviseData = kAcks[pokeReply_ % kAcks.size()];
  answers.connects = !refuseConnects_;
  answers.advises = !refuseAdvises_;
  // Replies 0, 3 and 4 all answer with a value and differ in the text: 0 sends value_ with a zero
  // byte added, 3 sends 20000 letters and 4 sends value_ without the added zero byte.
  if (requestReply_ == 3) {
    peer_.SetDefaultValue(std::string(20000, 'z'));
  } else if (requestReply_ == 4) {
    peer_.SetDefaultValue(value_);
  } else {
    peer_.SetDefaultValue(value_ + '\0');
  }
}

void PeerApp::Act(ByteSource& src) {
  const unsigned op = src.Below(16);
  // While the peer is not running, an operation other than 0 becomes an even chance of restarting
  // it under the default service, and nothing else happens in that step.
  if (!peer_.Ok() && op != 0) {
    if (src.Chance(2)) Start(std::string(kPeerService));
    return;
  }
  switch (op) {
    case 0:
      Start(src.Chance(2) ? std::string(kPeerService) : PickName(src, NameKind::kService));
      break;
    case 1:
      if (src.Chance(4)) Stop();
      break;
    case 2:  // register a service (again)
      peer_.Register(src.Chance(2) ? std::string(kPeerService) : PickName(src, NameKind::kService));
      break;
    case 3:  // unregister one service, or all of them
      if (!peer_.Services().empty() && src.Chance(2)) {
        // The name is passed as a string of its own, not as a reference into the list of services.
        peer_.Unregister(std::string(peer_.Services()[src.Below(peer_.Services().size())]));
      } else {
        peer_.UnregisterAll();
      }
      break;
    case 4: {
      const std::string service =
          src.Chance(2) ? std::string(kFormService) : PickName(src, NameKind::kService);
      const std::string topic =
          src.Chance(2) ? std::string(kTopic) : PickName(src, NameKind::kTopic);
      Connect(service, topic);
      break;
    }
    case 5:
      peer_.Disconnect(PickConversation(src));
      break;
    case 6:
      Transact(PickConversation(src), XTYP_REQUEST, PickName(src, NameKind::kItem), {});
      break;
    case 7:
    case 8: {
      HCONV conv = PickConversation(src);
      const std::string item = PickName(src, NameKind::kItem);
      const std::string data = PickText(src, PickLength(src, 20000));
      Transact(conv, op == 7 ? XTYP_POKE : XTYP_EXECUTE, item, data);
      break;
    }
    case 9: {
      static const std::array<UINT, 4> kFlags = {0, XTYPF_NODATA, XTYPF_ACKREQ,
                                                 XTYPF_NODATA | XTYPF_ACKREQ};
      Transact(PickConversation(src), XTYP_ADVSTART | kFlags[src.Below(4)],
               PickName(src, NameKind::kItem), {});
      break;
    }
    case 10:
      Transact(PickConversation(src), XTYP_ADVSTOP, PickName(src, NameKind::kItem), {});
      break;
    case 11: {  // an advise storm on one item of the peer's own service
      const std::string topic =
          src.Chance(2) ? std::string(kTopic) : PickName(src, NameKind::kTopic);
      const std::string item = PickName(src, NameKind::kItem);
      // One time in four the storm has 1 to 100 posts, otherwise 1 to 4. The loop tests the peer
      // before each post and stops early once it is no longer running.
      const unsigned times = 1 + src.Below(src.Chance(4) ? 100 : 4);
      for (unsigned i = 0; i < times && peer_.Ok(); ++i) peer_.PostAdvise(topic, item);
      break;
    }
    case 12:
      value_ = PickText(src, PickLength(src, 20000));
      ApplyKnobs();
      break;
    case 13:
      requestReply_ = static_cast<uint8_t>(src.Below(5));
      pokeReply_ = static_cast<uint8_t>(src.Below(4));
      // Chance is true when the byte is a multiple of 6, so a zero byte, as an exhausted source
      // gives, turns refusal on.
      refuseConnects_ = src.Chance(6);
      refuseAdvises_ = src.Chance(6);
      ApplyKnobs();
      break;
    case 14:
      // Action 0 does nothing but still uses up one of the 0 to 3 callbacks counted here.
      callbackAction_ = static_cast<uint8_t>(src.Below(5));
      callbackActionsLeft_ = static_cast<uint8_t>(src.Below(4));
      break;
    default:
      ddeml_pump();
      break;
  }
}

void PeerApp::ActInCallback(HCONV conv) {
  if (callbackActionsLeft_ == 0 || !peer_.Ok()) return;
  // Counted down before the action, because the action may raise further events that come back
  // here. With at most 3 to spend, such nesting ends.
  --callbackActionsLeft_;
  switch (callbackAction_) {
    case 1:
      // Asked to connect there is no conversation yet: the oldest one ends.
      if (conv == nullptr && !peer_.Conversations().empty()) conv = peer_.Conversations().front();
      peer_.Disconnect(conv);
      break;
    case 2:
      peer_.UnregisterAll();
      break;
    case 3:
      peer_.PostAdvise(kTopic, "I1");
      break;
    case 4:
      peer_.Register(kPeerService);
      break;
    default:
      break;
  }
}

// Runs before the peer answers from the knobs.
void PeerApp::OnEvent(const test::PeerEvent& event) {
  switch (event.type) {
    case XTYP_POKE:
    case XTYP_EXECUTE:
    case XTYP_ADVDATA:
      // The data is read before the action, since action 1 may disconnect the very conversation
      // that delivered it.
      ReadAll(event.handle);
      ActInCallback(event.conv);
      break;
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
    case XTYP_CONNECT:
      ActInCallback(event.conv);
      break;
    default:
      break;
  }
}

}  // namespace ruzid::fuzz

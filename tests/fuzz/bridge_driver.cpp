#include "tests/fuzz/bridge_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "ddesub/module_state.h"
#include "ruzid/ddesub.h"
#include "tests/fuzz/failure_injection.h"
#include "tests/fuzz/names.h"
#include "tests/fuzz/trace.h"
#include "tests/support/dde_names.h"

namespace ruzid::fuzz {
namespace {

// FuzzedRequest raises depth_ to 1 for a top-level call, and Reenter still acts at 1, 2 and 3.
// Requests can therefore nest four deep, and a callback from the fourth does nothing.
constexpr int kMaxDepth = 3;
constexpr size_t kMaxBuffer = 20000;
// Bounds the table that is allocated, not the count that is passed: a count of 65539 still comes
// with 40 entries.
constexpr size_t kMaxEntries = 40;

// The order must match enum Code, because Fold casts an index into this array to Code and
// FuzzedRequest indexes it by Code. Shorter codes are filled to four characters, since all four
// are compared.
constexpr std::array<const char*, 15> kCodes = {"clnt", "disc", "recv", "rqst", "poke",
                                                "xqt ", "hold", "resm", "term", "trmc",
                                                "filt", "srvr", "updt", "xrqs", "prqs"};

enum Code {
  kClnt,
  kDisc,
  kRecv,
  kRqst,
  kPoke,
  kXqt,
  kHold,
  kResm,
  kTerm,
  kTrmc,
  kFilt,
  kSrvr,
  kUpdt,
  kXrqs,
  kPrqs,
  kOther
};

// The message is written before the abort, which a fuzzer records as a crash together with the
// input that led to it.
[[noreturn]] void Wrong(const char* what, unsigned a, unsigned b) {
  std::fprintf(stderr, "wrong result: %s (%u, %u)\n", what, a, b);
  std::abort();
}

// Every code the bridge can report, from the one list of each: a code of
// its own, or a "+ r" base plus one of DDESUB's codes (0 among them).
bool KnownReturnCode(uint16_t rc) {
  static constexpr uint16_t kLibraryCodes[] = {
#define RUZID_FUZZ_LIBRARY_CODE(name, value, meaning) value,
      DDESUB_RETURN_CODES(RUZID_FUZZ_LIBRARY_CODE)
#undef RUZID_FUZZ_LIBRARY_CODE
  };
  struct BridgeCode {
    uint16_t value;
    bool added;
  };
  static constexpr BridgeCode kBridgeCodes[] = {
#define RUZID_FUZZ_BRIDGE_CODE(name, value, added, meaning) {value, (added) != 0},
      RUZID_RETURN_CODES(RUZID_FUZZ_BRIDGE_CODE)
#undef RUZID_FUZZ_BRIDGE_CODE
  };
  for (const BridgeCode& code : kBridgeCodes) {
    if (!code.added && rc == code.value) return true;
    // The sum is computed as int, so a base plus r cannot wrap around at 16 bits and match a small
    // code by accident. With base 12000 and r 7, 12007 is accepted.
    if (code.added && std::any_of(std::begin(kLibraryCodes), std::end(kLibraryCodes),
                                  [&](uint16_t r) { return rc == code.value + r; })) {
      return true;
    }
  }
  return false;
}

// Mirrors a lookup that ignores case, so "CLNT" and "cLnt" both give kClnt. All four bytes count:
// "xqt" followed by anything but a space is kOther. The cast to unsigned char is needed because
// tolower is undefined for negative values.
Code Fold(const char (&code)[4]) {
  char folded[4];
  for (int i = 0; i < 4; ++i) {
    folded[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
  }
  for (size_t i = 0; i < kCodes.size(); ++i) {
    if (std::memcmp(folded, kCodes[i], 4) == 0) return static_cast<Code>(i);
  }
  return kOther;
}

// The codes after which FuzzedRequest checks the lengths and the padding in the caller's buffers.
bool IsDelivery(Code c) {
  return c == kRecv || c == kRqst || c == kPrqs || c == kXrqs;
}
// Differs from IsDelivery in two codes: kXrqs is absent because its count is not checked as a
// number of handled entries, and kUpdt is present although it delivers nothing into the buffers.
bool IsDataLoop(Code c) {
  return c == kRecv || c == kRqst || c == kPrqs || c == kUpdt;
}
bool NeedsBuffers(Code c) {
  return IsDelivery(c) || c == kPoke || c == kXqt || c == kUpdt;
}

// One RUZID call with storage of exactly the sizes its fields state.
struct Call {
  // Each part is a heap block of its own, so that a memory checker can notice an access even one
  // byte past its end. A part left null is passed as null, which is how a parameter is omitted.
  std::unique_ptr<BridgeRequest> request = std::make_unique<BridgeRequest>();
  std::unique_ptr<uint8_t[]> table;
  size_t entries = 0;
  std::array<std::unique_ptr<uint8_t[]>, 6> buffers;
  // Kept apart from the table because a delivery overwrites itemValue, and the check afterwards
  // needs the size that was offered.
  std::array<uint32_t, 6> lengths{};  // itemValue of each entry as passed

  ItemEntry* Entry(size_t i) { return reinterpret_cast<ItemEntry*>(table.get()) + i; }

  void Run(HostContext& host) {
    RUZID(&host, request.get(), table.get(), buffers[0].get(), buffers[1].get(), buffers[2].get(),
          buffers[3].get(), buffers[4].get(), buffers[5].get());
  }
};

void PutItem(ItemEntry& entry, std::string_view name, char pad, uint32_t value) {
  entry.itemValue = value;
  test::SetField(entry.itemName, sizeof entry.itemName, name, pad);
}

// An empty text still gives a non-null pointer to a block of no bytes, so a buffer of length 0
// stays distinct from an omitted one.
std::unique_ptr<uint8_t[]> Bytes(const std::string& text) {
  auto bytes = std::make_unique<uint8_t[]>(text.size());
  std::memcpy(bytes.get(), text.data(), text.size());
  return bytes;
}

}  // namespace

BridgeDriver::BridgeDriver(ByteSource& src, BridgeMix mix, Accounting accounting,
                           bool ddemlFailures)
    : src_(src), mix_(mix), accounting_(accounting), ddemlFailures_(ddemlFailures) {
  // The two forms need different handles and owner ids so that they count as separate callers.
  forms_[0].hostHandle = 0x1111;
  std::memcpy(forms_[0].ownerId, "FORMA0001", 9);
  forms_[1].hostHandle = 0x2222;
  std::memcpy(forms_[1].ownerId, "FORMA0002", 9);
  // The callbacks are set before Setup runs, because Setup already calls the bridge and connects
  // the peers.
  host_.SetReentry([this] { Reenter(); });
  for (PeerApp* peer : {&server_, &client_}) {
    peer->onSendStart = [this] { host_.BeginPeerSend(); };
    peer->onSendEnd = [this](bool acknowledged) {
      // EndPeerSend must run even when the send was not acknowledged, since it closes what
      // BeginPeerSend opened; hence it stands first in the condition.
      if (host_.EndPeerSend() && acknowledged) {
        Wrong("a poke or execute whose event the host refused was acknowledged", 0, 0);
      }
    };
  }
  Setup();
}

// The callbacks capture this, so they are removed before the members are destroyed and nothing can
// call into a driver that is half gone.
BridgeDriver::~BridgeDriver() {
  host_.SetReentry(nullptr);
  server_.onSendStart = client_.onSendStart = nullptr;
  server_.onSendEnd = client_.onSendEnd = nullptr;
}

void BridgeDriver::Setup() {
  // The trace level is read at the first call of RUZID.
  static const char* kLevels[] = {"1", "2", "3"};
  // Three values in eight choose a level and the other five remove the variable. Removing it
  // matters because the environment belongs to the process and an earlier driver may have set it.
  const unsigned level = src_.Below(8);
  if (level < 3) {
    setenv("GXDDESW", kLevels[level], 1);
  } else {
    unsetenv("GXDDESW");
  }
  server_.Start(std::string(kPeerService));
  client_.Start("");
  if (mix_ != BridgeMix::kHostilePeer) return;
  // The order counts: the peer's server is already running when the "clnt" requests look for it,
  // and the form's servers are opened before client_ connects to them.
  const std::vector<std::string> items = {"I1", "I2", "I3"};
  Simple(0, "srvr", std::string(kFormService), std::string(kTopic), 3, items);
  Simple(1, "srvr", "FORM2", "T2", static_cast<uint16_t>(src_.Below(4)), {"I1"});
  Simple(0, "clnt", std::string(kPeerService), std::string(kTopic), 0, items);
  Simple(1, "clnt", std::string(kPeerService), std::string(kTopic),
         static_cast<uint16_t>(src_.Below(3)), {"I2"});
  client_.Connect(std::string(kFormService), std::string(kTopic));
  client_.Connect(std::string(kFormService), std::string(kSystemTopic));
}

// Meant for "clnt" and "srvr": the checks after the call treat any code other than "clnt" as a
// server open. Entry values count from 1, so I1, I2 and I3 carry 1, 2 and 3.
uint16_t BridgeDriver::Simple(int form, const char* code, const std::string& service,
                              const std::string& topic, uint16_t mode,
                              const std::vector<std::string>& items) {
  Call call;
  BridgeRequest& r = *call.request;
  std::memcpy(r.functionCode, code, 4);
  r.userValue = static_cast<uint16_t>(0x100 + form);
  test::SetField(r.serviceName, sizeof r.serviceName, service, ' ');
  test::SetField(r.topicName, sizeof r.topicName, topic, ' ');
  r.mode = mode;
  r.count = static_cast<uint32_t>(items.size());
  // At least one entry is allocated, so an empty item list still passes a table.
  call.entries = std::max<size_t>(1, items.size());
  call.table = std::make_unique<uint8_t[]>(call.entries * sizeof(ItemEntry));
  for (size_t i = 0; i < items.size(); ++i) {
    PutItem(*call.Entry(i), items[i], ' ', static_cast<uint32_t>(i + 1));
  }
  call.Run(forms_[form]);
  RUZID_FUZZ_TRACE("setup %s form %d: rc %u handle %u count %u\n", code, form, r.returnCode,
                   r.handle, r.count);
  CheckOpened(std::strncmp(code, "clnt", 4) == 0, r.handle);
  CheckOpenReport(std::strncmp(code, "clnt", 4) == 0, r.handle, r.returnCode);
  Remember(r.handle);
  return r.returnCode;
}

// A handle seen again moves to the end, and beyond 16 the oldest is dropped. Closing a
// conversation removes nothing here, so later requests also try handles that are no longer open.
void BridgeDriver::Remember(uint32_t handle) {
  if (handle == 0) return;
  std::erase(handles_, handle);
  handles_.push_back(handle);
  if (handles_.size() > 16) handles_.erase(handles_.begin());
}

// Reads from hostTiming_ and not from src_, so that a timing decision does not shift the bytes
// behind the driver's later choices.
Reentry BridgeDriver::NextReentry() {
  return hostTiming_ != nullptr ? PickReentry(*hostTiming_) : Reentry::kAfterAnswer;
}

// Roughly two picks in three reuse a remembered handle once there is one. The ranges reach just
// past both ends of the valid ones: 1024 and 1057 surround the client handles 1025 to 1056. Adding
// 65536 gives a handle whose low 16 bits look valid, which a bridge that cut it to 16 bits would
// accept.
uint32_t BridgeDriver::PickConversationHandle() {
  const unsigned choice = src_.Below(16);
  if (choice < 11 && !handles_.empty()) return handles_[src_.Below(handles_.size())];
  switch (choice % 5) {
    case 0:
      return 1024 + src_.Below(34);
    case 1:
      return 2048 + src_.Below(34);
    case 2:
      return 65536 + 1024 + src_.Below(34);
    case 3:
      return src_.U32();
    default:
      return 0;
  }
}

// For items, 24 choices in 32 give 0 to 7, around the limit of six buffers, and seven give 8 to
// 40. A filter's count is a text length instead, and can exceed 16 bits.
uint32_t BridgeDriver::PickCount(bool filter) {
  if (filter)
    return src_.Chance(4) ? static_cast<uint32_t>(src_.U16()) + src_.Below(8) * 1000
                          : src_.Below(40);
  const unsigned choice = src_.Below(32);
  if (choice < 24) return choice % 8;
  if (choice < 31) return 8 + src_.Below(kMaxEntries - 7);
  return 65536u * (1 + src_.Below(2)) + src_.Below(7);  // only the low 16 bits name items
}

// Builds one request, runs it and checks the outcome. With closing set, the code comes from those
// that end conversations; depth indents the trace.
void BridgeDriver::FuzzedRequest(int depth, bool closing) {
  Call call;
  BridgeRequest& r = *call.request;
  const int form = static_cast<int>(src_.Below(2));
  Code code;
  if (closing) {
    static const Code kClosing[] = {kDisc, kDisc, kTerm, kTrmc};
    code = kClosing[src_.Below(4)];
  } else {
    static const Code kWeighted[] = {kClnt, kClnt, kClnt, kSrvr, kSrvr, kSrvr, kDisc, kRecv,
                                     kRqst, kRqst, kPoke, kPoke, kXqt,  kHold, kResm, kTerm,
                                     kTrmc, kFilt, kUpdt, kUpdt, kUpdt, kXrqs, kPrqs, kOther};
    code = kWeighted[src_.Below(24)];
  }
  if (code == kOther) {
    for (char& c : r.functionCode) c = static_cast<char>(src_.Next());
    // Half of these keep the letters of a real code with a random fourth byte, a near miss that
    // pure noise would seldom produce.
    if (src_.Chance(2)) std::memcpy(r.functionCode, "xqt", 3);
  } else {
    std::memcpy(r.functionCode, kCodes[code], 4);
    if (src_.Chance(8)) {
      for (char& c : r.functionCode) {
        if (src_.Chance(2)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
  }
  // Later choices follow the folded code and not the one picked, since random bytes can spell a
  // real code and the bridge would then treat them as one.
  const Code folded = Fold(r.functionCode);

  // Filled in beforehand so that a call that leaves the field unwritten does not read as 0, which
  // is success.
  r.returnCode = 0xBEEF;
  r.userValue = src_.U16();
  r.handle = PickConversationHandle();
  const std::string service = src_.Chance(3)    ? PickName(src_, NameKind::kService)
                              : folded == kSrvr ? std::string(kFormService)
                                                : std::string(kPeerService);
  test::SetField(r.serviceName, sizeof r.serviceName, service, PickPad(src_));
  const std::string topic = src_.Chance(3) ? PickName(src_, NameKind::kTopic) : std::string(kTopic);
  test::SetField(r.topicName, sizeof r.topicName, topic, PickPad(src_));
  static const uint16_t kModes[] = {0, 1, 2, 3, 0, 3, 1, 2};
  r.mode = src_.Chance(8) ? src_.U16() : kModes[src_.Below(8)];
  r.count = PickCount(folded == kFilt);
  // Saved because the data loops overwrite count with the number of entries handled.
  const uint32_t countIn = r.count;

  if (folded == kFilt) {
    // For a filter the table parameter carries a text of count bytes instead of item entries, and
    // the first two buffers hold one byte each.
    if (!src_.Chance(10)) call.table = Bytes(PickText(src_, r.count));
    for (int i = 0; i < 2; ++i) {
      if (!src_.Chance(8)) call.buffers[i] = Bytes(std::string(1, static_cast<char>(src_.Next())));
    }
  } else if (!src_.Chance(10)) {
    const bool opening = folded == kClnt || folded == kSrvr;
    call.entries = std::max<size_t>(1, std::min<size_t>(r.count, kMaxEntries));
    call.table = std::make_unique<uint8_t[]>(call.entries * sizeof(ItemEntry));
    static const uint32_t kTargets[] = {1, 2, 3, 4, 0, 2};
    for (size_t i = 0; i < call.entries; ++i) {
      std::string name = src_.Chance(10) ? std::string() : PickName(src_, NameKind::kItem);
      // itemValue has two meanings: an event target when a conversation is opened, otherwise the
      // length of the entry's buffer.
      const uint32_t value = opening ? (src_.Chance(8) ? src_.U32() : kTargets[src_.Below(6)])
                                     : static_cast<uint32_t>(PickLength(src_, kMaxBuffer));
      PutItem(*call.Entry(i), name, src_.Chance(8) ? '\0' : ' ', value);
      if (i < 6) call.lengths[i] = value;
    }
    if (NeedsBuffers(folded)) {
      // There are six buffer parameters, so entries from the seventh on have none, however many
      // the table holds.
      for (size_t i = 0; i < std::min<size_t>(call.entries, 6); ++i) {
        if (src_.Chance(12)) continue;  // omitted
        call.buffers[i] = Bytes(PickText(src_, call.lengths[i]));
      }
    }
  }

  RUZID_FUZZ_TRACE("%*s> form %d %.4s handle %u count %u mode %u table %s\n", depth * 2, "", form,
                   r.functionCode, r.handle, r.count, r.mode, call.table ? "yes" : "no");
  // Raised around the call alone, so that a Reenter from inside it sees how deep it is.
  ++depth_;
  call.Run(forms_[form]);
  --depth_;
  RUZID_FUZZ_TRACE("%*s< %.4s rc %u handle %u count %u\n", depth * 2, "", r.functionCode,
                   r.returnCode, r.handle, r.count);

  // What every caller may rely on, whatever happened in between.
  if (!KnownReturnCode(r.returnCode)) Wrong("unknown return code", r.returnCode, folded);
  if (folded == kClnt || folded == kSrvr) {
    // A new conversation's handle, or 0 when none was opened. "clnt" refuses
    // a missing item table before it clears the handle, and a refused
    // platform touches nothing; the codes that always mean "not opened"
    // (RUZID_BAD_HANDLE: the conversation was closed before the open
    // returned) are held
    // to a zero handle, and any other handle names an open conversation.
    const uint32_t rc = r.returnCode;
    // Valid handles are base + 1 to base + 32: 1025 to 1056 for clients and 2049 to 2080 for
    // servers. The base itself is out of range.
    const uint32_t base = folded == kClnt ? 1024 : 2048;
    const bool untouched =
        rc == RUZID_UNSUPPORTED_OS || (folded == kClnt && rc == RUZID_MISSING_PARAMETER);
    const bool notOpened =
        rc >= RUZID_DDE_INIT_FAILED || rc == RUZID_BAD_HANDLE ||
        (folded == kClnt
             ? rc == RUZID_NO_FREE_CLIENT
             : rc == RUZID_MISSING_PARAMETER || rc == RUZID_NO_FREE_SERVER ||
                   rc == RUZID_SERVICE_REGISTRATION_FAILED + uint32_t{DDESUB_RC_REGISTER_FAILED} ||
                   rc == RUZID_SERVICE_REGISTRATION_FAILED + uint32_t{DDESUB_RC_BAD_SLOT});
    if (!untouched && !notOpened && r.handle != 0 && (r.handle <= base || r.handle > base + 32)) {
      Wrong("handle out of range", r.handle, folded);
    }
    if (notOpened && r.handle != 0) Wrong("handle of a conversation not opened", rc, folded);
    // An untouched handle is still the caller's random input and says nothing about an open.
    if (!untouched) {
      CheckOpened(folded == kClnt, r.handle);
      CheckOpenReport(folded == kClnt, r.handle, r.returnCode);
    }
    Remember(r.handle);
  }
  // The loop sets count to the entries handled; a request refused before the
  // loop leaves it as it was.
  if (IsDataLoop(folded) && r.count != countIn && r.count > std::min<uint32_t>(countIn, 6)) {
    Wrong("more entries handled than asked for", r.count, countIn);
  }
  if (IsDelivery(folded) && call.table) {
    // The minimum keeps the check inside the table when a refused request leaves a large count.
    // Such entries still hold the lengths passed in, so they pass both checks below. "xrqs" is
    // checked for its first entry alone.
    const size_t handled = folded == kXrqs ? 1 : std::min<size_t>(r.count, call.entries);
    for (size_t i = 0; i < std::min<size_t>(handled, 6); ++i) {
      const uint32_t n = call.Entry(i)->itemValue;
      if (n > call.lengths[i]) Wrong("delivered more than the buffer holds", n, call.lengths[i]);
      if (n == 0 || !call.buffers[i]) continue;
      // With a buffer of 10 bytes and 4 delivered, bytes 4 to 9 must be spaces.
      for (uint32_t k = n; k < call.lengths[i]; ++k) {
        if (call.buffers[i][k] != ' ') Wrong("buffer not padded with spaces", k, n);
      }
    }
  }
}

void BridgeDriver::CallUpdateEntry() {
  auto ref = std::make_unique<uint8_t[]>(4);
  auto length = std::make_unique<uint8_t[]>(2);
  auto change = std::make_unique<uint8_t[]>(1);
  uint32_t target = src_.Below(6);
  const auto& targets = host_.UpdateTargets();
  if (!targets.empty() && src_.Chance(4) == false) {
    auto it = targets.begin();
    std::advance(it, src_.Below(static_cast<unsigned>(std::min<size_t>(targets.size(), 255))));
    target = *it;
  }
  std::memcpy(ref.get(), &target, 4);
  const auto n = static_cast<uint16_t>(src_.Chance(8) ? src_.U16() : PickLength(src_, 20000));
  length[0] = static_cast<uint8_t>(n >> 8);
  length[1] = static_cast<uint8_t>(n & 0xFF);
  static const uint8_t kChanges[] = {2, 12, 2, 12, 5, 0};
  change[0] = kChanges[src_.Below(6)];
  RuzidHostEntry entry = host_.UpdateEntry() ? host_.UpdateEntry() : &RUZID0UPDATE;
  ++depth_;
  entry(ref.get(), length.get(), change.get());
  --depth_;
}

void BridgeDriver::CallTermEntry() {
  auto record = std::make_unique<uint8_t[]>(sizeof(HostContext));
  std::memcpy(record.get(), &forms_[src_.Below(2)], sizeof(HostContext));
  auto last = std::make_unique<uint8_t[]>(1);
  last[0] = src_.Next();
  RuzidHostEntry entry = host_.TermEntry() ? host_.TermEntry() : &RUZID0TERM;
  ++depth_;
  entry(record.get(), nullptr, last.get());
  --depth_;
}

// Half of the callbacks try to close conversations, possibly the very one whose call is still
// running further up the stack.
void BridgeDriver::Reenter() {
  if (depth_ > kMaxDepth) return;
  if (src_.Chance(2)) {
    FuzzedRequest(depth_, true);
  } else {
    Op(depth_);
  }
}

void BridgeDriver::Op(int depth) {
  if (mix_ == BridgeMix::kHostilePeer) {
    HostilePeerOp(depth);
  } else {
    FormsOp(depth);
  }
}

void BridgeDriver::FormsOp(int depth) {
  const unsigned op = src_.Below(16);
  // Requests are left out because FuzzedRequest traces itself.
  if (op >= 9) RUZID_FUZZ_TRACE("%*sop %u\n", depth * 2, "", op);
  if (op < 9) {
    FuzzedRequest(depth, false);
    return;
  }
  switch (op) {
    case 9:
      server_.Act(src_);
      break;
    case 10:
      client_.Act(src_);
      break;
    case 11:
      ddeml_pump();
      break;
    case 12:
      if (src_.Chance(2)) {
        host_.PickAnswers(src_);
      } else {
        static const uint16_t kRequests[] = {0, 21, 1008, 3001, 3155, 3257, 7005, 1};
        host_.Arm(kRequests[src_.Below(8)], 1 + src_.Below(3), NextReentry());
      }
      break;
    case 13:
      CallUpdateEntry();
      break;
    case 14:
      // The random choice is read before the flag is tested, so the same bytes are consumed with
      // or without DDEML failures. When those are off, an allocation failure takes their place.
      if (src_.Chance(2) && ddemlFailures_) {
        InjectDdemlFailure(src_, accounting_);
      } else {
        InjectAllocationFailure(src_);
      }
      break;
    default:
      // Together with the choice of op, this runs about once in 64 operations.
      if (src_.Chance(4)) CallTermEntry();
      break;
  }
}

void BridgeDriver::HostilePeerOp(int depth) {
  const unsigned op = src_.Below(16);
  RUZID_FUZZ_TRACE("%*sop %u\n", depth * 2, "", op);
  switch (op) {
    case 0:
    case 1:
    case 2:
      client_.Act(src_);
      break;
    case 3:
    case 4:
      server_.Act(src_);
      break;
    case 5: {  // data of any length, with or without a zero byte, to the form's server
      const auto& convs = client_.Conversations();
      if (convs.empty()) break;
      HCONV conv = convs[src_.Below(convs.size())];
      std::string data = PickText(src_, src_.Chance(2) ? 20000 : PickLength(src_, 20000));
      if (src_.Chance(2)) data.push_back('\0');
      client_.Transact(conv, src_.Chance(2) ? XTYP_POKE : XTYP_EXECUTE,
                       PickName(src_, NameKind::kItem), data);
      break;
    }
    case 6: {  // an advise storm: links on every item, then updates
      const auto& convs = client_.Conversations();
      for (HCONV conv : std::vector<HCONV>(convs)) {
        for (const char* item : {"I1", "I2", "I3"}) {
          client_.Transact(conv, XTYP_ADVSTART | (src_.Chance(2) ? XTYPF_NODATA : 0), item, {});
        }
      }
      const unsigned times = 1 + src_.Below(20);
      for (unsigned i = 0; i < times; ++i) {
        Call call;
        BridgeRequest& r = *call.request;
        std::memcpy(r.functionCode, "updt", 4);
        r.handle = PickConversationHandle();
        r.count = 1;
        call.entries = 1;
        call.table = std::make_unique<uint8_t[]>(sizeof(ItemEntry));
        const std::string value = PickText(src_, PickLength(src_, 20000));
        PutItem(*call.Entry(0), "I1", ' ', static_cast<uint32_t>(value.size()));
        call.buffers[0] = Bytes(value);
        ++depth_;
        call.Run(forms_[0]);
        --depth_;
      }
      break;
    }
    case 7:
      ddeml_pump();
      break;
    case 8:
      if (src_.Chance(2)) {
        host_.PickAnswers(src_);
      } else {
        static const uint16_t kRequests[] = {0, 21, 1008, 3001, 3155, 3257, 7005, 1};
        host_.Arm(kRequests[src_.Below(8)], 1 + src_.Below(3), NextReentry());
      }
      break;
    case 9:
      CallUpdateEntry();
      break;
    case 10:
    case 11:
      FuzzedRequest(depth, src_.Chance(4));
      break;
    case 12:
      if (src_.Chance(2) && ddemlFailures_) {
        InjectDdemlFailure(src_, accounting_);
      } else {
        InjectAllocationFailure(src_);
      }
      break;
    case 13:  // open again what may have been closed
      if (src_.Chance(2)) {
        Simple(0, "srvr", std::string(kFormService), std::string(kTopic), 3, {"I1", "I2"});
      } else {
        Simple(1, "clnt", std::string(kPeerService), std::string(kTopic), 0, {"I1", "I3"});
      }
      break;
    case 14:
      if (src_.Chance(4)) CallTermEntry();
      break;
    default:  // the peer's service goes and comes back
      server_.Stop();
      if (src_.Chance(2)) server_.Start(std::string(kPeerService));
      break;
  }
}

void BridgeDriver::Step() {
  // The invariants are checked here and not in Op, which also runs from Reenter, while a bridge
  // call is still in progress.
  Op(0);
  CheckBridge(accounting_);
}

void BridgeDriver::Run(unsigned maxOps) {
  // Exhausted turns true after a read past the end, so the operation that runs out of bytes still
  // finishes on zeros. An empty input runs none, because Setup has already read from it.
  for (unsigned i = 0; i < maxOps && !src_.Exhausted(); ++i) Step();
}

void BridgeDriver::CloseDown() {
  // Disarmed first, so that no armed answer or callback interferes with the closing request.
  host_.Disarm();
  Call call;
  std::memcpy(call.request->functionCode, "term", 4);
  call.Run(forms_[0]);
  // "term" fails only on a platform the host refused, when nothing was opened.
  CheckClosedDown(accounting_);
}

void BridgeDriver::EndCheckingPeersHeardTheirEnds() {
  // A failed DdeUninitialize keeps the module's instance, conversations and all.
  if (accounting_ != Accounting::kExact) return;
  // Once no slot is in use, DDESUB holds no instance, or one kept from a
  // client open that found no server, which holds no conversation. So
  // ending that instance here (the input is over) must end no peer's
  // conversation: one that it ends outlived "term" without its peer being
  // told.
  const uint32_t kept = ddesub::Field(ddesub::State().sharedInst);
  if (kept == 0) return;
  const auto listed = [this] {
    return server_.Conversations().size() + client_.Conversations().size();
  };
  const size_t before = listed();
  DdeUninitialize(kept);
  if (listed() != before) Wrong("a peer's conversation with the module outlived term", kept, 0);
}

}  // namespace ruzid::fuzz

/*
 * Turns input bytes into DDESUB calls, peer actions and callback events. Run draws one operation
 * at a time through Op; Call fills a block, makes the call, stores the handles it left in a ring
 * of 16 and checks the return code. Events come back through Handler, which finds the driver
 * through g_driver, and OnEvent may start a further Op from inside the call. depth_ bounds that
 * nesting, and calls_ shows whether a call had others inside it. Both request blocks keep their
 * contents between calls, so later operations build on what earlier ones left.
 */
#include "tests/fuzz/ddesub_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/fuzz/failure_injection.h"
#include "tests/fuzz/names.h"
#include "tests/support/dde_names.h"

namespace ruzid::fuzz {
namespace {

// Handler is static and is given no driver pointer, so it finds the driver here. Only one driver
// can be in use at a time.
DdeSubDriver* g_driver = nullptr;
// A nested event costs two levels, one in Call and one in OnEvent: a top-level call raises events
// at depth 1, a call nested there raises them at depth 3, and an operation nested there has depth
// 4, where Call returns at once.
constexpr int kMaxDepth = 3;

// Repeated codes get more weight: 1 fills three of the 24 places, 5 and 16 two each.
constexpr std::array<uint16_t, 24> kFunctionCodes = {
    1, 1, 1, 2, 3, 4, 5, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 16, 17, 18, 19, 50, 51, 99};

}  // namespace

DdeSubDriver::DdeSubDriver(ByteSource& src)
    : src_(src),
      outer_(std::make_unique<DdeSubRequest>()),
      inner_(std::make_unique<DdeSubRequest>()) {
  // Set before the peers start, so that an event raised while they start finds the driver.
  g_driver = this;
  server_.Start(std::string(kPeerService));
  client_.Start("");
}

DdeSubDriver::~DdeSubDriver() {
  // The peers are members and are destroyed after this body, so an event raised while they go
  // finds no driver and Handler answers 0.
  g_driver = nullptr;
}

void DdeSubDriver::Run(unsigned maxOps) {
  for (unsigned i = 0; i < maxOps && !src_.Exhausted(); ++i) {
    Op(0);
    // accounting_ is passed afresh after each operation, because the operation may have injected a
    // failure that changes it.
    CheckDdeSub(accounting_);
  }
}

void DdeSubDriver::Op(int depth) {
  // Nine of the 16 values make a DDESUB call; the other seven act on the peers, the message pump,
  // failures, the handler's answers or the callback entries.
  const unsigned op = src_.Below(16);
  if (op < 9) {
    // A nested call may take outer_, the very block an enclosing call is still using, so DDESUB
    // also meets a block that changes under it.
    Call(depth == 0 || src_.Chance(2) ? *outer_ : *inner_);
    return;
  }
  switch (op) {
    case 9:
    case 10:
      server_.Act(src_);
      break;
    case 11:
      client_.Act(src_);
      break;
    case 12:
      ddeml_pump();
      break;
    case 13:
      InjectFailure();
      break;
    case 14:
      // These answers hold until this operation is drawn again. nestedLeft_ is 0 to 3, and
      // replySlot_ is 0 to 11, so a reply can also name slot 0.
      replyHandleMode_ = static_cast<uint8_t>(src_.Below(4));
      replyResultMode_ = static_cast<uint8_t>(src_.Below(4));
      nestedLeft_ = static_cast<uint8_t>(src_.Below(4));
      replySlot_ = static_cast<uint8_t>(src_.Below(12));
      break;
    default:
      if (src_.Chance(2)) {
        CallEntry();
      } else {
        Call(*inner_);
      }
      break;
  }
}

// Calls an entry directly instead of through the peers. It does not test depth_ itself, but it
// raises it, so an event delivered to OnEvent from depth 4 arrives at depth 5 and nests nothing
// more.
void DdeSubDriver::CallEntry() {
  // DDEML calling a callback entry with any event: the entry of any slot,
  // in use or not, with handles DDEML gave out or never did.
  static constexpr PFNCALLBACK kEntries[] = {&DDECB01, &DDECB02, &DDECB03, &DDECB04, &DDECB05,
                                             &DDECB06, &DDECB07, &DDECB08, &DDECB09, &DDECB10};
  static constexpr UINT kTypes[] = {
      XTYP_CONNECT,  XTYP_CONNECT_CONFIRM, XTYP_REGISTER,    XTYP_UNREGISTER,   XTYP_REQUEST,
      XTYP_ADVREQ,   XTYP_ADVDATA,         XTYP_POKE,        XTYP_EXECUTE,      XTYP_DISCONNECT,
      XTYP_ADVSTART, XTYP_ADVSTOP,         XTYP_WILDCONNECT, XTYP_XACT_COMPLETE};
  const PFNCALLBACK entry = kEntries[src_.Below(10)];
  const UINT type = src_.Chance(16) ? src_.U16() : kTypes[src_.Below(14)];
  auto handle = [this] { return reinterpret_cast<void*>(static_cast<uintptr_t>(PickHandle())); };
  ++depth_;
  entry(type, CF_TEXT, static_cast<HCONV>(handle()), static_cast<HSZ>(handle()),
        static_cast<HSZ>(handle()), static_cast<HDDEDATA>(handle()), 0, 0);
  --depth_;
}

void DdeSubDriver::InjectFailure() {
  // A change to accounting_ lasts as long as the driver, since nothing here sets it back.
  InjectDdemlFailure(src_, accounting_);
}

// Five of eight choices reuse a stored handle, to reach past the first validity checks; the rest
// give zero, a number below 64 or 32 arbitrary bits. Ring places not filled yet also give zero.
uint32_t DdeSubDriver::PickHandle() {
  const unsigned choice = src_.Below(8);
  if (choice < 5) return handles_[src_.Below(handles_.size())];
  if (choice == 5) return 0;
  if (choice == 6) return src_.Below(64);
  return src_.U32();
}

// Stores distinct nonzero handles in a ring: with 16 places, the 17th new handle overwrites the
// first. Skipping duplicates keeps one handle that comes back often from pushing out the others.
void DdeSubDriver::Keep(uint32_t handle) {
  if (handle == 0) return;
  if (std::find(handles_.begin(), handles_.end(), handle) != handles_.end()) return;
  handles_[nextHandle_++ % handles_.size()] = handle;
}

// Runs whatever the return code was, so handles left over from a failed call or already freed stay
// in play.
void DdeSubDriver::Harvest(const DdeSubRequest& b) {
  for (uint32_t h : {b.hData, b.hszServerService, b.hszServerTopic, b.hszServerItem,
                     b.hszClientService, b.hszClientTopic, b.hszClientItem, b.hConvList, b.hConv}) {
    Keep(h);
  }
}

// Each mask bit changes one group of fields; a group whose bit is clear keeps its value from the
// block's last use. That carry-over lets a slot or a handle returned by one call serve the next.
void DdeSubDriver::FillFields(DdeSubRequest& b) {
  const uint8_t mask = src_.Next();
  if (mask & 0x01) {
    static const std::array<uint8_t, 14> kSlots = {1, 1, 2, 3, 0, 10, 11, 4, 5, 6, 7, 8, 9, 255};
    b.slotNumber = kSlots[src_.Below(kSlots.size())];
    // Both numbers are often equal, but may also name two different slots.
    b.connectSlotNumber = src_.Chance(2) ? b.slotNumber : kSlots[src_.Below(kSlots.size())];
  }
  if (mask & 0x02) {
    static const std::array<uint8_t, 6> kRoles = {1, 2, 1, 2, 0, 3};
    b.role = kRoles[src_.Below(kRoles.size())];
  }
  if (mask & 0x04) {  // one name field
    char* fields[] = {b.serverService, b.serverTopic, b.serverItem,
                      b.clientService, b.clientTopic, b.clientItem};
    const unsigned which = src_.Below(6);
    static const NameKind kKinds[] = {NameKind::kService, NameKind::kTopic, NameKind::kItem};
    if (src_.Chance(6)) {
      std::memset(fields[which], 0, DDESUB_NAME_SIZE);
    } else {
      // The two halves of the table run in the same order, so the remainder gives the kind: 4 is
      // clientTopic, and 4 % 3 = 1 selects kTopic.
      const NameKind kind = kKinds[which % 3];
      std::string name = PickName(src_, kind);
      // Random names would seldom match, so known ones are put in. clientService gets the name
      // server_ was started with; item names stay as picked.
      if (src_.Chance(2)) {
        if (which == 0) name = std::string(kFormService);
        if (which == 3) name = std::string(kPeerService);
        if (which == 1 || which == 4) name = std::string(kTopic);
      }
      test::SetField(fields[which], DDESUB_NAME_SIZE, name, PickPad(src_));
    }
  }
  if (mask & 0x08) {  // one handle field
    const uint32_t h = PickHandle();
    switch (src_.Below(6)) {
      case 0:
        b.hData = h;
        break;
      case 1:
        b.hConv = h;
        break;
      case 2:
        b.hszServerTopic = h;
        break;
      case 3:
        b.hszServerItem = h;
        break;
      case 4:
        b.hszClientItem = h;
        break;
      default:
        b.hConvList = h;
        break;
    }
  }
  if (mask & 0x10) {  // data and its length, the length up to 24 bits
    const std::string text = PickText(src_, PickLength(src_, DDESUB_DATA_SIZE));
    std::memset(b.data, src_.Chance(2) ? ' ' : 0, DDESUB_DATA_SIZE);
    // The copy has no bound of its own: it relies on PickLength and PickText keeping the text
    // within DDESUB_DATA_SIZE.
    std::memcpy(b.data, text.data(), text.size());
    uint32_t length = static_cast<uint32_t>(text.size());
    // The stated length may disagree with the text: 0x12345678 is masked to 0x345678, while data
    // holds only what was copied.
    if (src_.Chance(4)) length = src_.U32() & 0xFFFFFFu;
    ddesub_set_data_length(&b, length);
  }
  if (mask & 0x20) {
    const unsigned choice = src_.Below(4);
    // Two of four choices install Handler; the others give no handler or an arbitrary reference.
    b.eventHandler = choice == 0 ? 0 : choice == 1 ? src_.U32() : ddesub_handler_ref(&Handler);
  }
  if (mask & 0x40) b.serverEnded = b.clientEnded = 0;
}

void DdeSubDriver::Call(DdeSubRequest& b) {
  if (depth_ > kMaxDepth) return;
  uint16_t code = kFunctionCodes[src_.Below(kFunctionCodes.size())];
  if (src_.Chance(32)) code = src_.U16();
  FillFields(b);
  if (b.eventHandler == 0 && code == DDESUB_INITIALIZE && src_.Chance(2)) {
    b.eventHandler = ddesub_handler_ref(&Handler);
  }
  b.functionCode = code;
  std::memcpy(b.callerName, "FUZZ    ", sizeof b.callerName);
  // Counts this call before it is made. If calls_ goes from 7 to 8 here and a handler makes
  // another call, it ends at 9 and the outcome check is skipped.
  const unsigned long before = ++calls_;
  ++depth_;
  DDESUB(&b);
  --depth_;
  Harvest(b);
  // A handler that called DDESUB again may have used this very block.
  if (calls_ == before) CheckOutcome(b, code);
}

void DdeSubDriver::CheckOutcome(const DdeSubRequest& b, uint16_t code) {
  // Aborts, so the checks below may rely on the ones before them.
  auto wrong = [&](const char* what, unsigned value) {
    std::fprintf(stderr, "wrong result of function %u: %s (%u)\n", code, what, value);
    std::abort();
  };
  auto codeIn = [&](std::initializer_list<uint16_t> allowed) {
    for (uint16_t rc : allowed) {
      if (b.returnCode == rc) return;
    }
    wrong("returnCode", b.returnCode);
  };
  switch (code) {
    case DDESUB_INITIALIZE:
      codeIn(
          {DDESUB_RC_OK, DDESUB_RC_NO_SLOT, DDESUB_RC_NO_SERVICE_NAME, DDESUB_RC_NO_CONVERSATION});
      if (b.returnCode == DDESUB_RC_OK && (b.slotNumber < 1 || b.slotNumber > DDESUB_MAX_SLOTS)) {
        wrong("slot taken", b.slotNumber);
      }
      break;
    case DDESUB_ADVISE_START:
    case DDESUB_ADVISE_STOP:
      codeIn({DDESUB_RC_OK, DDESUB_RC_NOT_CLIENT, DDESUB_RC_BAD_SLOT});
      break;
    case DDESUB_REGISTER_SERVICE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_REGISTER_FAILED, DDESUB_RC_BAD_SLOT});
      break;
    case DDESUB_UNREGISTER_AND_UNINITIALIZE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_NO_SLOT, DDESUB_RC_BAD_SLOT});
      break;
    case DDESUB_UNINITIALIZE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_NO_SLOT});
      break;
    case DDESUB_CREATE_ITEM_HANDLE:
    case DDESUB_FREE_SERVICE_HANDLE:
    case DDESUB_FREE_TOPIC_HANDLE:
    case DDESUB_FREE_ITEM_HANDLE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_BAD_ROLE, DDESUB_RC_BAD_SLOT});
      break;
    case DDESUB_POKE:
    case DDESUB_EXECUTE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_BAD_SLOT});
      break;
    case DDESUB_CREATE_DATA_HANDLE:
      codeIn({DDESUB_RC_OK, DDESUB_RC_BAD_SLOT});
      if (b.returnCode == DDESUB_RC_OK && ddesub_data_length(&b) > DDESUB_DATA_SIZE) {
        wrong("dataLength", ddesub_data_length(&b));
      }
      break;
    case DDESUB_REQUEST: {
      codeIn({DDESUB_RC_OK, DDESUB_RC_BAD_SLOT});
      if (b.returnCode != DDESUB_RC_OK) break;
      // Text of dataLength bytes, padded with spaces to the end of the area.
      const uint32_t n = ddesub_data_length(&b);
      if (n > DDESUB_DATA_SIZE) wrong("dataLength", n);
      // With a length of 5, the bytes from index 5 to the end must be spaces; a full area leaves
      // nothing to test.
      for (uint32_t i = n; i < DDESUB_DATA_SIZE; ++i) {
        if (b.data[i] != ' ') wrong("byte after the text is not a space", i);
      }
      break;
    }
    case DDESUB_CONNECT_LIST:
    case DDESUB_POST_ADVISE:
    case DDESUB_QUERY_NEXT_SERVER:
    case DDESUB_DISCONNECT_SLOT:
    case DDESUB_CREATE_PAIR_LIST:
      // Nothing to report but a slot number out of range.
      codeIn({DDESUB_RC_OK, DDESUB_RC_BAD_SLOT});
      break;
    default:
      // GetData, Disconnect and unknown codes report nothing.
      codeIn({DDESUB_RC_OK});
      break;
  }
}

int32_t DdeSubDriver::OnEvent(uint32_t uType, uint32_t hconv, uint32_t hsz1, uint32_t hsz2,
                              uint32_t hdata, uint8_t* serviceRegistered, uint32_t* replyHandle,
                              int32_t* replyResult) {
  // Handles seen in events join the ring, so later operations can use them outside the callback
  // they came with.
  for (uint32_t h : {hconv, hsz1, hsz2, hdata}) Keep(h);
  (void)*serviceRegistered;
  const bool dataRequest = uType == XTYP_REQUEST || uType == XTYP_ADVREQ;
  if (dataRequest) {
    switch (replyHandleMode_) {
      case 1:
        *replyHandle = 0;
        break;
      case 2:
        if (depth_ <= kMaxDepth) {
          // This may be the block of an enclosing call. The fields not set here keep what they
          // held, and counting the call in calls_ makes the enclosing Call skip its check.
          DdeSubRequest& b = *inner_;
          b.functionCode = DDESUB_CREATE_DATA_HANDLE;
          b.slotNumber = replySlot_;
          b.hszServerItem = hsz2;
          ddesub_set_data_length(&b, 5);
          std::memcpy(b.data, "value", 5);
          ++calls_;
          ++depth_;
          DDESUB(&b);
          --depth_;
          *replyHandle = b.hData;
        }
        break;
      case 3:
        // A handle the handler made earlier and may have handed over already.
        *replyHandle = outer_->hData;
        break;
      default:
        break;
    }
  }
  // Unlike the reply handle, this applies to all event types.
  switch (replyResultMode_) {
    case 1:
      *replyResult = 1;
      break;
    case 2:
      *replyResult = DDE_FACK;
      break;
    case 3:
      *replyResult = -1234567890;
      break;
    default:
      break;
  }
  if (nestedLeft_ > 0 && depth_ <= kMaxDepth) {
    // Lowered before Op, so events raised inside see the smaller budget. A nested operation may
    // refill it, which is why depth_ is tested too.
    --nestedLeft_;
    ++depth_;
    Op(depth_);
    --depth_;
  }
  return static_cast<int32_t>(uType);
}

int32_t RUZID_CDECL DdeSubDriver::Handler(uint32_t uType, uint32_t, uint32_t hconv, uint32_t hsz1,
                                          uint32_t hsz2, uint32_t hdata, uint32_t, uint32_t,
                                          uint8_t* serviceRegistered, uint32_t* replyHandle,
                                          int32_t* replyResult) {
  if (g_driver == nullptr) return 0;
  return g_driver->OnEvent(uType, hconv, hsz1, hsz2, hdata, serviceRegistered, replyHandle,
                           replyResult);
}

}  // namespace ruzid::fuzz

// Every call that the bridge makes to the host, one function per purpose.
// This is the only code that touches a HostCallBlock: no caller builds one,
// reads one or passes one on.
//
// Each bridge entry makes its Tessel2 requests in a block of its own depth
// (CallBlocks): an entry that runs nested inside another (a DDE event
// while the outer call waits in DDESUB, RUZID called from a host routine)
// never rewrites the block of the entry it runs in, whose host may still be
// answering in it. Within one depth the block is kept from request to
// request, as the host sees it.
//
// Each Tessel2 request sets hostFunction and the block fields it names and
// leaves every other field of the block as it was. When the host has no
// Tessel2 the request is skipped and the block is left entirely untouched, so
// hostStatus keeps its previous value. When the host has no GxRegisterCd the
// registration is skipped. Every function records the 32-bit result of the
// routine it called, or 0 when it called none, as the bridge's last result
// (last_result.h).
#ifndef RUZID_BRIDGE_HOST_HOST_REQUESTS_H_
#define RUZID_BRIDGE_HOST_HOST_REQUESTS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/depth_stack.h"
#include "ruzid/host.h"

namespace ruzid::host {

// Registration codes of GxRegisterCd.
inline constexpr uint8_t kRegisterTerm = 2;    // value 0, RUZID0TERM
inline constexpr uint8_t kRegisterUpdate = 3;  // value eventTarget, RUZID0UPDATE
inline constexpr uint8_t kWithdrawUpdate = 4;  // value eventTarget, RUZID0UPDATE

// Host request numbers (hostFunction).
inline constexpr uint16_t kRequestRegisterItem = RUZID_HOST_REGISTER_ITEM;
inline constexpr uint16_t kRequestPostEvent = RUZID_HOST_POST_EVENT;
inline constexpr uint16_t kRequestReleaseItem = RUZID_HOST_RELEASE_ITEM;
inline constexpr uint16_t kRequestFetchText = RUZID_HOST_FETCH_TEXT;
inline constexpr uint16_t kRequestFetchTextAlt = RUZID_HOST_FETCH_TEXT_ALT;
inline constexpr uint16_t kRequestShowTrace = RUZID_HOST_SHOW_TRACE;

// What the block holds once the host has answered a request (or as it was,
// when the host has no Tessel2).
struct HostAnswer {
  uint16_t status = 0;  // hostStatus: 0 done, any other value refused
  uint32_t object = 0;  // hostObject
};

// One host object of a conversation: an item's eventTarget and the
// conversation's hostHandle.
struct HostObject {
  uint32_t target = 0;
  uint32_t hostHandle = 0;
};

// A form event for request 1008.
struct FormEvent {
  uint32_t hostHandle = 0;
  uint32_t eventObject = 0;
  uint32_t eventTarget = 0;
  uint16_t userValue = 0;
  uint16_t eventType = 0;
  uint16_t itemNumber = 0;
  uint32_t hszItem = 0;
};

// GxOsInfo: the operating-system type code, or nullopt when the host has no
// such routine.
std::optional<uint8_t> QueryOsType();

// GxRegisterCd(code, value, entry).
void RegisterEntry(uint8_t code, uint32_t value, RuzidHostEntry entry);

// Request 21 for a client item: hostTarget = the object's target,
// hostHandle; no further arguments. On status 0 the host has written the
// object it binds the item to.
HostAnswer RegisterClientItem(HostObject object);

// Request 21 for a server item: as above, with the further arguments the text
// "status " and the block's own hostStatus field.
HostAnswer RegisterServerItem(HostObject object);

// Request 1008, post a form event: hostTarget 0, hostObject = eventObject,
// hostHandle; with the EventAddress and EventRecord built from the event.
HostAnswer PostEvent(const FormEvent& event);

// Request 3001, release an item's binding: hostTarget = the object's target,
// hostHandle, and a 2-byte field holding 0. Status 0 means the binding is
// withdrawn.
HostAnswer ReleaseItem(HostObject object);

// The two requests that fetch an object's text, each its request number.
enum class TextFetch : uint16_t {
  kFetchText = kRequestFetchText,        // 3155: a 34-byte record, `length` at offset 16
  kFetchTextAlt = kRequestFetchTextAlt,  // 3257: a 36-byte record, `length` at offset 14
};

// Request `which`: the host writes the object's text, at most `length`
// bytes, into `value`.
HostAnswer FetchText(TextFetch which, HostObject object, uint16_t length, uint8_t* value);

// Request 7005, show a trace line: hostObject 0, hostHandle = savedHostHandle
// (hostTarget keeps its value), with the 10-byte message parameters (6, 20,
// 64), the 20-character title and the 64-character text.
HostAnswer ShowTrace(uint32_t savedHostHandle, const char (&title)[20], const char (&text)[64]);

// What the running entry's block holds now: the answer of the last request
// made at this depth, or, before the entry made any, what the block of the
// entry it runs in held when it started.
HostAnswer LastAnswer();

// The host call blocks, one per nesting depth of the bridge's entries: an
// entry that starts while another runs works on a block of its depth, which
// starts as a copy of the outer one, until it ends. Entered by the bridge's
// EntryScope.
using CallBlockStack = bridge::DepthStack<HostCallBlock>;
CallBlockStack& CallBlocks();

// The running depth's block, for tests of what the host sees.
HostCallBlock& CallBlockForTesting();

// Every block back to zero, the outermost in use. For tests and fuzzers
// only, between cases.
void ResetCallBlocksForTesting();

}  // namespace ruzid::host

#endif  // RUZID_BRIDGE_HOST_HOST_REQUESTS_H_

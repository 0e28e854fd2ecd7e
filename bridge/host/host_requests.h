// Every call that the bridge makes to the host, one function per purpose, so
// that no caller builds a HostCallBlock or an argument record by hand.
//
// Each Tessel2 request sets hostFunction and the block fields it names and
// leaves every other field of `block` as it was. When the host has no
// Tessel2 the request is skipped and the block is left entirely untouched, so
// hostStatus keeps its previous value. When the host has no GxRegisterCd the
// registration is skipped. Every function returns the 32-bit result of the
// routine it called, or 0 when it called none.
#ifndef RUZID_BRIDGE_HOST_HOST_REQUESTS_H_
#define RUZID_BRIDGE_HOST_HOST_REQUESTS_H_

#include <cstdint>
#include <optional>

#include "ruzid/host.h"

namespace ruzid::host {

// Registration codes of GxRegisterCd.
inline constexpr uint8_t kRegisterTerm = 2;    // value 0, RUZID0TERM
inline constexpr uint8_t kRegisterUpdate = 3;  // value eventTarget, RUZID0UPDATE
inline constexpr uint8_t kWithdrawUpdate = 4;  // value eventTarget, RUZID0UPDATE

// Host request numbers (HostCallBlock::hostFunction).
inline constexpr uint16_t kRequestRegisterItem = RUZID_HOST_REGISTER_ITEM;
inline constexpr uint16_t kRequestPostEvent = RUZID_HOST_POST_EVENT;
inline constexpr uint16_t kRequestReleaseItem = RUZID_HOST_RELEASE_ITEM;
inline constexpr uint16_t kRequestFetchText = RUZID_HOST_FETCH_TEXT;
inline constexpr uint16_t kRequestFetchTextAlt = RUZID_HOST_FETCH_TEXT_ALT;
inline constexpr uint16_t kRequestShowTrace = RUZID_HOST_SHOW_TRACE;

// GxOsInfo: the operating-system type code, or nullopt when the host has no
// such routine. *result receives the routine's result (0 when not called).
std::optional<uint8_t> QueryOsType(int32_t* result);

// GxRegisterCd(code, value, entry).
int32_t RegisterEntry(uint8_t code, uint32_t value, RuzidHostEntry entry);

// Request 21 for a client item: hostTarget = target, hostHandle; no further
// arguments. On hostStatus 0 the host has written hostObject.
int32_t RegisterClientItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle);

// Request 21 for a server item: as above, with the further arguments the text
// "status " and the block's own hostStatus field.
int32_t RegisterServerItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle);

// Request 1008, post a form event: hostTarget 0, hostObject = eventObject,
// hostHandle; with the EventAddress and EventRecord built from the values.
int32_t PostEvent(HostCallBlock& block, uint32_t hostHandle, uint32_t eventObject,
                  uint32_t eventTarget, uint16_t userValue, uint16_t eventType, uint16_t itemNumber,
                  uint32_t hszItem);

// Request 3001, release an item's binding: hostTarget = target, hostHandle,
// and a 2-byte field holding 0. hostStatus 0 means the binding is withdrawn.
int32_t ReleaseItem(HostCallBlock& block, uint32_t target, uint32_t hostHandle);

// Requests 3155 (changeCode 2: a 34-byte record with `length` at offset 16)
// and 3257 (changeCode 12: a 36-byte record with `length` at offset 14): the
// host writes the object's text, at most `length` bytes, into `value`.
int32_t FetchText(HostCallBlock& block, uint16_t request, uint32_t target, uint32_t hostHandle,
                  uint16_t length, uint8_t* value);

// Request 7005, show a trace line: hostObject 0, hostHandle = savedHostHandle
// (hostTarget keeps its value), with the 10-byte message parameters (6, 20,
// 64), the 20-character title and the 64-character text.
int32_t ShowTrace(HostCallBlock& block, uint32_t savedHostHandle, const char (&title)[20],
                  const char (&text)[64]);

}  // namespace ruzid::host

#endif  // RUZID_BRIDGE_HOST_HOST_REQUESTS_H_

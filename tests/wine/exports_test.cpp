// ruzid.dll as a host loads it: its export table, what it imports, and the
// calling convention of every entry, checked by what each call leaves on the
// stack.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"
#include "tests/wine/measured_call.h"
#include "tests/wine/pe_image.h"

namespace ruzid::wine {
namespace {

const std::vector<std::string>& ExpectedExports() {
  static const std::vector<std::string> kNames = {
      "RUZID",   "RUZID0CLIENT", "RUZID0SERVER",    "RUZID0TERM",        "RUZID0UPDATE",
      "DDESUB",  "ddesub",       "DDECB01",         "DDECB02",           "DDECB03",
      "DDECB04", "DDECB05",      "DDECB06",         "DDECB07",           "DDECB08",
      "DDECB09", "DDECB10",      "ruzid_bind_host", "ddesub_handler_ref"};
  return kNames;
}

class RuzidDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_module = LoadLibraryA("ruzid.dll"); }
  void SetUp() override {
    ASSERT_NE(g_module, nullptr) << "LoadLibrary failed: " << GetLastError();
  }

  static const void* Entry(const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(g_module, name));
  }

  static HMODULE g_module;
};

HMODULE RuzidDll::g_module = nullptr;

TEST_F(RuzidDll, EveryEntryIsFoundByName) {
  for (const std::string& name : ExpectedExports()) {
    EXPECT_NE(Entry(name.c_str()), nullptr) << name;
  }
}

TEST_F(RuzidDll, ExportTableHoldsExactlyTheEntries) {
  std::vector<std::string> actual = ExportedNames(g_module);
  std::vector<std::string> expected = ExpectedExports();
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
  // No export by ordinal only: every address slot in use has its name.
  EXPECT_EQ(ExportedAddressCount(g_module), expected.size());
}

TEST_F(RuzidDll, BothDdesubNamesAreOneEntry) {
  EXPECT_EQ(Entry("DDESUB"), Entry("ddesub"));
}

TEST_F(RuzidDll, CallbackEntriesAreDistinct) {
  std::set<const void*> addresses;
  for (int n = 1; n <= 10; ++n) {
    // Exactly enough room: five letters, two digits and the terminator, as in "DDECB01".
    char name[8];
    std::snprintf(name, sizeof name, "DDECB%02d", n);
    addresses.insert(Entry(name));
  }
  // The set drops repeats, so two entries sharing an address would give 9. A single failed lookup
  // would still count as one of the ten, which is why null is checked separately.
  EXPECT_EQ(addresses.size(), 10u);
  EXPECT_EQ(addresses.count(nullptr), 0u);
}

TEST_F(RuzidDll, ImportsOnlySystemLibraries) {
  // No runtime DLL of the compiler may be needed beside ruzid.dll.
  static const std::set<std::string> kSystem = {"kernel32.dll", "user32.dll", "msvcrt.dll",
                                                "advapi32.dll", "ntdll.dll"};
  for (std::string name : ImportedModules(g_module)) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(kSystem.count(name) == 1 || name.rfind("api-ms-win-", 0) == 0) << name;
  }
}

TEST_F(RuzidDll, HandlerReferenceIsTheHandlerAddress) {
  // Any address would do as the argument; a real handler is used, and the entry must hand the same
  // value back. The casts to uint32_t keep the whole pointer only in a 32-bit build.
  const void* handler = Entry("RUZID0SERVER");
  const MeasuredCall call =
      CallMeasuringStack(Entry("ddesub_handler_ref"), {reinterpret_cast<uint32_t>(handler)});
  EXPECT_EQ(call.result, reinterpret_cast<uint32_t>(handler));
  EXPECT_EQ(call.bytesLeftOnStack, 4u) << "ddesub_handler_ref is cdecl";
}

// ---- calling conventions: cdecl leaves its arguments, stdcall removes them.

TEST_F(RuzidDll, RuzidIsCdeclAndAnswersThroughTheBlock) {
  HostContext host{};
  BridgeRequest request{};
  std::memcpy(request.functionCode, "zzzz", 4);  // no such function
  // RUZID takes nine pointers. The seven not set below stay null but still have to be passed,
  // since they count towards the 36 bytes a cdecl callee leaves.
  std::vector<uint32_t> args(9, 0);
  args[0] = reinterpret_cast<uint32_t>(&host);
  args[1] = reinterpret_cast<uint32_t>(&request);
  const MeasuredCall call = CallMeasuringStack(Entry("RUZID"), args);
  EXPECT_EQ(call.bytesLeftOnStack, 9u * 4u);
  EXPECT_EQ(request.returnCode, RUZID_UNKNOWN_FUNCTION);
}

TEST_F(RuzidDll, DdesubIsStdcallUnderBothNames) {
  for (const char* name : {"DDESUB", "ddesub"}) {
    // A new request for each name, so the second pass cannot succeed on fields the first call
    // cleared.
    auto request = std::make_unique<DdeSubRequest>();
    request->functionCode = 7;  // a code that does nothing
    // Nonzero start values make the checks below meaningful: in a zeroed request they would pass
    // even if the call wrote nothing.
    request->returnCode = 77;   // cleared by every call
    request->ddeError = 78;
    const MeasuredCall call =
        CallMeasuringStack(Entry(name), {reinterpret_cast<uint32_t>(request.get())});
    EXPECT_EQ(call.bytesLeftOnStack, 0u) << name;
    EXPECT_EQ(request->returnCode, DDESUB_RC_OK) << name;
    EXPECT_EQ(request->ddeError, 0) << name;
  }
}

TEST_F(RuzidDll, CallbackEntriesAreStdcall) {
  for (int n = 1; n <= 10; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "DDECB%02d", n);
    // XTYP_ADVSTOP is a notification: with no slot in use nothing answers it.
    const std::vector<uint32_t> args = {XTYP_ADVSTOP, CF_TEXT, 0, 0, 0, 0, 0, 0};
    // Eight words go in, 32 bytes, and a stdcall entry must have removed them all on return.
    const MeasuredCall call = CallMeasuringStack(Entry(name), args);
    EXPECT_EQ(call.bytesLeftOnStack, 0u) << name;
    EXPECT_EQ(call.result, 0u) << name;
  }
}

TEST_F(RuzidDll, EventHandlersAreCdecl) {
  for (const char* name : {"RUZID0CLIENT", "RUZID0SERVER"}) {
    uint8_t serviceRegistered = 0;
    uint32_t replyHandle = 0;
    int32_t replyResult = 0;
    // XTYP_ADVSTOP touches no table and no reply field.
    const std::vector<uint32_t> args = {XTYP_ADVSTOP,
                                        CF_TEXT,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        reinterpret_cast<uint32_t>(&serviceRegistered),
                                        reinterpret_cast<uint32_t>(&replyHandle),
                                        reinterpret_cast<uint32_t>(&replyResult)};
    // The first eight words are those of a callback entry; the three reply pointers make eleven,
    // so 44 bytes must remain.
    const MeasuredCall call = CallMeasuringStack(Entry(name), args);
    EXPECT_EQ(call.bytesLeftOnStack, 11u * 4u) << name;
  }
}

TEST_F(RuzidDll, HostEntriesAreCdecl) {
  // RUZID0TERM writes the form's identity into bytes 29..37 of the record.
  HostContext record{};
  // Eight bytes without a terminator; the ninth byte of the identity comes from lastByte through
  // the third argument.
  std::memcpy(record.reserved4, "FORMID01", 8);
  uint8_t lastByte = 'Z';
  MeasuredCall call = CallMeasuringStack(
      Entry("RUZID0TERM"),
      {reinterpret_cast<uint32_t>(&record), 0, reinterpret_cast<uint32_t>(&lastByte)});
  EXPECT_EQ(call.bytesLeftOnStack, 3u * 4u);
  // The length is given explicitly because the nine bytes are not followed by a terminator that
  // could be relied on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.ownerId), 9), "FORMID01Z");

  // RUZID0UPDATE with a change code it ignores.
  uint32_t object = 0x1234;
  const uint8_t length[2] = {0, 4};
  uint8_t changeCode = 5;
  call = CallMeasuringStack(Entry("RUZID0UPDATE"), {reinterpret_cast<uint32_t>(&object),
                                                    reinterpret_cast<uint32_t>(length),
                                                    reinterpret_cast<uint32_t>(&changeCode)});
  EXPECT_EQ(call.bytesLeftOnStack, 3u * 4u);

  call = CallMeasuringStack(Entry("ruzid_bind_host"), {0});
  EXPECT_EQ(call.bytesLeftOnStack, 4u);
}

// ---- the same entries through pointers of the public headers' types: the
// stack pointer is the same before and after each call. (This file is built
// with -fno-defer-pop, so the compiler removes a cdecl call's arguments
// right after the call, before the second reading.)

#define RUZID_READ_ESP(var) asm volatile("movl %%esp, %0" : "=r"(var)::"memory")

template <typename Function>
Function Typed(const void* entry) {
  return reinterpret_cast<Function>(const_cast<void*>(entry));
}

// Returns 0 when header and entry agree. If the type says stdcall but the entry leaves its 4
// bytes, the result is 4; if the type says cdecl but the entry removes them too, the unsigned
// difference wraps to 0xFFFFFFFC. The request is allocated before the first reading and freed
// after the second, so only the call lies between them.
__attribute__((noinline)) uint32_t StackDriftOfDdesub(const void* entry) {
  const auto fn = Typed<int32_t(DDESUB_CALL*)(DdeSubRequest*)>(entry);
  auto request = std::make_unique<DdeSubRequest>();
  request->functionCode = 7;
  uint32_t before, after;
  RUZID_READ_ESP(before);
  fn(request.get());
  RUZID_READ_ESP(after);
  return before - after;
}

__attribute__((noinline)) uint32_t StackDriftOfRuzid(const void* entry) {
  // decltype takes the signature and convention from the public header without evaluating RUZID,
  // so the call still goes to the address passed in.
  const auto fn = Typed<decltype(&RUZID)>(entry);
  HostContext host{};
  BridgeRequest request{};
  std::memcpy(request.functionCode, "zzzz", 4);
  uint32_t before, after;
  RUZID_READ_ESP(before);
  fn(&host, &request, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  RUZID_READ_ESP(after);
  return before - after;
}

__attribute__((noinline)) uint32_t StackDriftOfCallback(const void* entry) {
  const auto fn = Typed<PFNCALLBACK>(entry);
  uint32_t before, after;
  RUZID_READ_ESP(before);
  fn(XTYP_ADVSTOP, CF_TEXT, nullptr, nullptr, nullptr, nullptr, 0, 0);
  RUZID_READ_ESP(after);
  return before - after;
}

__attribute__((noinline)) uint32_t StackDriftOfHandler(const void* entry) {
  const auto fn = Typed<DdeSubEventHandler>(entry);
  // The handler type takes three reply pointers, so they get real variables, set up before the
  // first reading.
  uint8_t serviceRegistered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 0;
  uint32_t before, after;
  RUZID_READ_ESP(before);
  fn(XTYP_ADVSTOP, CF_TEXT, 0, 0, 0, 0, 0, 0, &serviceRegistered, &replyHandle, &replyResult);
  RUZID_READ_ESP(after);
  return before - after;
}

__attribute__((noinline)) uint32_t StackDriftOfHostEntry(const void* entry) {
  const auto fn = Typed<RuzidHostEntry>(entry);
  uint32_t object = 0x1234;
  const uint8_t length[2] = {0, 4};
  uint8_t changeCode = 5;  // ignored
  uint32_t before, after;
  RUZID_READ_ESP(before);
  // The entry's type takes a non-const pointer, hence the const_cast on the length bytes.
  fn(&object, const_cast<uint8_t*>(length), &changeCode);
  RUZID_READ_ESP(after);
  return before - after;
}

// Only the first and last callback entries are called this way; CallbackEntriesAreStdcall measures
// all ten with raw words.
TEST_F(RuzidDll, TypedCallsKeepTheStackBalanced) {
  EXPECT_EQ(StackDriftOfDdesub(Entry("DDESUB")), 0u);
  EXPECT_EQ(StackDriftOfDdesub(Entry("ddesub")), 0u);
  EXPECT_EQ(StackDriftOfRuzid(Entry("RUZID")), 0u);
  EXPECT_EQ(StackDriftOfCallback(Entry("DDECB01")), 0u);
  EXPECT_EQ(StackDriftOfCallback(Entry("DDECB10")), 0u);
  EXPECT_EQ(StackDriftOfHandler(Entry("RUZID0CLIENT")), 0u);
  EXPECT_EQ(StackDriftOfHandler(Entry("RUZID0SERVER")), 0u);
  EXPECT_EQ(StackDriftOfHostEntry(Entry("RUZID0UPDATE")), 0u);
}

}  // namespace
}  // namespace ruzid::wine

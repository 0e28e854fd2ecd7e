// The common ground of the DDESUB tests: a clean engine and module state per
// test, request blocks, and short ways to take slots.
#ifndef RUZID_TESTS_DDESUB_DDESUB_FIXTURE_H_
#define RUZID_TESTS_DDESUB_DDESUB_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ddesub/module_state.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub::test {

// The block is packed, so most of its numeric fields are misaligned: checks
// read them as `+request->field`, a copy, since gtest takes its arguments
// by reference.

// A zero-filled block with the caller's name set, as the bridge sends it.
std::unique_ptr<DdeSubRequest> NewRequest();

// Writes `text` into a name field, padded with `pad`.
void SetName(char (&field)[DDESUB_NAME_SIZE], const std::string& text, char pad = ' ');

// The text of the DDEML string handle `hsz` (asked of instance `inst`).
std::string HszText(uint32_t inst, uint32_t hsz);

// Calls of every DDEML function since the last ddeml_reset().
unsigned long TotalDdemlCalls();

class DdeSubTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets functionCode and calls DDESUB; returns returnCode.
  static uint16_t Call(DdeSubRequest& request, uint16_t code);

  // Initialize a server slot for service/topic with `handler` and register
  // the service; returns the slot number (0 on failure).
  static uint8_t OpenServer(DdeSubRequest& request, const std::string& service,
                            const std::string& topic, uint32_t handler = 0);
  // Initialize a client slot connected to service/topic; returns the slot
  // number (0 on failure).
  static uint8_t OpenClient(DdeSubRequest& request, const std::string& service,
                            const std::string& topic, uint32_t handler = 0);

  // Makes slot `number` current with a call that changes nothing else.
  static void MakeCurrent(DdeSubRequest& request, uint8_t number);

  static const InstanceSlot& Slot(uint8_t number) { return State().slots[number - 1]; }
};

}  // namespace ruzid::ddesub::test

#endif  // RUZID_TESTS_DDESUB_DDESUB_FIXTURE_H_

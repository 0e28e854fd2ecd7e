// A form's requests through DDESUB to a server whose acknowledgement after
// a request comes 80 ms after its data, later than the first wait: the
// acknowledgement is delivered before the next transaction, never taken for
// its answer, and from then on waited for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "late_ack_scenario.h"
#include "message_wait.h"
#include "ruzid/ddesub.h"
#include "start_beside.h"
#include "tests/support/dde_peer.h"

namespace ruzid::wine::test {
namespace {

using namespace late_ack;

constexpr char kReadyEvent[] = "RuzidLateAckReady";
constexpr DWORD kReadyWaitMs = 10000;
constexpr DWORD kExitWaitMs = 10000;

class WineLateAck : public ::testing::Test {
 protected:
  void SetUp() override {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, kReadyEvent);
    ASSERT_NE(ready_, nullptr);
    server_ = StartBeside("wine_late_ack_server_peer.exe",
                          std::string(kReadyEvent) + " " + std::to_string(kAckDelayMs));
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(WaitForSingleObject(ready_, kReadyWaitMs), WAIT_OBJECT_0);
    ASSERT_TRUE(client_.Start(APPCMD_CLIENTONLY));
    conv_ = client_.Connect(kService, kTopic);
    ASSERT_NE(conv_, nullptr);
    block_->slotNumber = 1;
    block_->hConv = reinterpret_cast<uint32_t>(conv_);
    block_->hszClientItem = reinterpret_cast<uint32_t>(client_.Hsz(kItem));
  }
  void TearDown() override {
    if (conv_ != nullptr) client_.Disconnect(conv_);
    if (server_ != nullptr) {
      PumpUntil([this] { return WaitForSingleObject(server_, 0) == WAIT_OBJECT_0; }, kExitWaitMs);
      TerminateProcess(server_, 1);
      CloseHandle(server_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
  }

  // A request through DDESUB; the text that came, "" when none did.
  std::string Request() {
    block_->hData = 0;
    block_->functionCode = DDESUB_REQUEST;
    DDESUB(block_.get());
    if (block_->returnCode != DDESUB_RC_OK || block_->hData == 0) return {};
    return std::string(reinterpret_cast<const char*>(block_->data),
                       ddesub_data_length(block_.get()));
  }

  bool Poke(const std::string& text) {
    std::memset(block_->data, ' ', sizeof block_->data);
    std::memcpy(block_->data, text.data(), text.size());
    ddesub_set_data_length(block_.get(), static_cast<uint32_t>(text.size()));
    block_->functionCode = DDESUB_POKE;
    DDESUB(block_.get());
    return block_->returnCode == DDESUB_RC_OK && block_->ddeError == 0;
  }

  HANDLE ready_ = nullptr;
  HANDLE server_ = nullptr;
  ruzid::test::DdePeer client_;
  HCONV conv_ = nullptr;
  std::unique_ptr<DdeSubRequest> block_ = std::make_unique<DdeSubRequest>();
};

TEST_F(WineLateAck, TheNextTransactionsSucceed) {
  ASSERT_EQ(Request(), kValue);
  // No message is delivered meanwhile: the acknowledgement waits in the
  // queue for the next transaction, as it does behind a busy form.
  Sleep(kAckDelayMs * 2);
  EXPECT_EQ(Request(), kValue) << "the late acknowledgement was taken for the answer";
  EXPECT_EQ(Request(), kValue);
  Sleep(kAckDelayMs * 2);
  EXPECT_TRUE(Poke("43"));
  EXPECT_EQ(Request(), kValue);
}

}  // namespace
}  // namespace ruzid::wine::test

// formhost's peers against the DDEML stand-in: what a peer's server holds
// of DDEML's shared string handles while it serves and after it stops.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tools/formhost/shared/peers.h"

namespace ruzid::formhost {
namespace {

HDDEDATA CALLBACK Quiet(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

class PeersTest : public ::testing::Test {
 protected:
  PeersTest() : transcript_(out_, TranscriptStyle::kSilent) {
    ddeml_reset();
    peers_ = std::make_unique<Peers>(transcript_);
    EXPECT_EQ(DdeInitializeA(&client_, Quiet, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  }
  ~PeersTest() override {
    peers_.reset();
    ddeml_reset();
  }

  // A connect with no topic, which the server answers as a wildcard connect.
  void WildcardConnect(const std::string& service) {
    HSZ hszService = DdeCreateStringHandleA(client_, service.c_str(), CP_WINANSI);
    HCONV conv = DdeConnect(client_, hszService, nullptr, nullptr);
    EXPECT_NE(conv, nullptr);
    DdeDisconnect(conv);
    DdeFreeStringHandle(client_, hszService);
  }

  // How many uses of the string `text` instance holds (given back while counting).
  unsigned UsesHeld(DWORD instance, const std::string& text) {
    HSZ hsz = DdeCreateStringHandleA(client_, text.c_str(), CP_WINANSI);
    unsigned uses = 0;
    while (uses < 100 && DdeFreeStringHandle(instance, hsz)) {
      ++uses;
    }
    DdeFreeStringHandle(client_, hsz);
    return uses;
  }

  std::ostringstream out_;
  Transcript transcript_;
  std::unique_ptr<Peers> peers_;
  DWORD client_ = 0;
};

TEST_F(PeersTest, WildcardAnswersLeaveNoStringHandleBehind) {
  ASSERT_TRUE(peers_->Serve("sheet", {"RATES", "FX"}));
  for (int i = 0; i < 3; ++i) {
    WildcardConnect("RATES");
  }
  const DWORD server = peers_->Find("sheet")->Instance();
  ASSERT_TRUE(peers_->Unregister("sheet"));
  EXPECT_EQ(UsesHeld(server, "FX"), 0u);
  EXPECT_EQ(UsesHeld(server, "System"), 0u);
  EXPECT_EQ(UsesHeld(server, "RATES"), 0u);
}

TEST_F(PeersTest, WhileServingThePeerHoldsOneUseOfEachNameHowEverManyConnectsCame) {
  ASSERT_TRUE(peers_->Serve("sheet", {"RATES", "FX"}));
  for (int i = 0; i < 3; ++i) {
    WildcardConnect("RATES");
  }
  const DWORD server = peers_->Find("sheet")->Instance();
  EXPECT_EQ(UsesHeld(server, "FX"), 1u);
  EXPECT_EQ(UsesHeld(server, "System"), 1u);
}

// Where DDEML returns TRUE for a refused poke, the refusal is in the result
// word only: the peer reports the poke refused all the same.
TEST_F(PeersTest, APokeRefusedInTheResultWordIsRefused) {
  ASSERT_TRUE(peers_->Serve("sheet", {"RATES", "FX"}));
  peers_->Refuse("sheet", Refusal::kPoke);
  ASSERT_TRUE(peers_->Connect("client", {"RATES", "FX"}, 0));
  ddeml_refused_pokes_return_true(1);
  EXPECT_FALSE(peers_->Poke("client", "rate", "1.25"));
  EXPECT_EQ(peers_->Find("client")->lastError, UINT{DMLERR_NOTPROCESSED});
  ASSERT_TRUE(peers_->Serve("desk", {"PRICES", "FX"}));
  ASSERT_TRUE(peers_->Connect("client", {"PRICES", "FX"}, 0));
  EXPECT_TRUE(peers_->Poke("client", "rate", "1.25")) << "a server that takes it";
}

}  // namespace
}  // namespace ruzid::formhost

// Every engine test starts and ends with an empty engine.
#ifndef TESTS_DDEML_FIXTURE_H_
#define TESTS_DDEML_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>

#include "tests/ddeml/peer.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddeml::test {

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { ddeml_reset(); }
  void TearDown() override { ddeml_reset(); }
};

// A server peer that serves "Svc" and a client peer, made in that order;
// both end before the engine is reset again.
class ServerAndClient : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    server_ = std::make_unique<Peer>();
    client_ = std::make_unique<Peer>();
    server_->Serve("Svc");
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
    Engine::TearDown();
  }

  std::unique_ptr<Peer> server_, client_;
};

// A callback's flag and yes-or-no answers, as every peer of the repository
// makes them.
using ruzid::ddepeer::BoolReply;
using ruzid::ddepeer::FlagReply;

}  // namespace ruzid::ddeml::test

#endif  // TESTS_DDEML_FIXTURE_H_

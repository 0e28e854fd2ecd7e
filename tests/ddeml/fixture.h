// Every engine test starts and ends with an empty engine.
#ifndef TESTS_DDEML_FIXTURE_H_
#define TESTS_DDEML_FIXTURE_H_

#include <gtest/gtest.h>

#include "peer.h"

namespace ddeml_test {

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { ddeml_reset(); }
  void TearDown() override { ddeml_reset(); }
};

inline HDDEDATA flag(uintptr_t value) {
  return reinterpret_cast<HDDEDATA>(value);
}

}  // namespace ddeml_test

#endif  // TESTS_DDEML_FIXTURE_H_

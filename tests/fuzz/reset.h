// Puts the DDEML engine and both modules back as they are at load, between
// fuzz inputs and between soak rounds.
#ifndef RUZID_TESTS_FUZZ_RESET_H_
#define RUZID_TESTS_FUZZ_RESET_H_

namespace ruzid::fuzz {

void ResetAllModules();

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_RESET_H_

// The names the drivers use: a small dictionary that the peers and the forms
// share, so that fuzzed requests meet each other often, plus random and
// over-long names.
#ifndef RUZID_TESTS_FUZZ_NAMES_H_
#define RUZID_TESTS_FUZZ_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/fuzz/byte_source.h"

namespace ruzid::fuzz {

enum class NameKind { kService, kTopic, kItem };

// The dictionary: index 0 of each kind is the name the peers serve and the
// forms use by default ("PEER"/"FORM", "TOPIC", "I1").
inline constexpr std::string_view kPeerService = "PEER";
inline constexpr std::string_view kFormService = "FORM";
inline constexpr std::string_view kTopic = "TOPIC";
inline constexpr std::string_view kSystemTopic = "System";

// A name of `kind`: mostly from the dictionary, sometimes empty, random bytes
// (zeros and control bytes included) or longer than any field.
std::string PickName(ByteSource& src, NameKind kind);

// Space (mostly) or zero byte: the two paddings a name field may have.
char PickPad(ByteSource& src);

// Text of `length` bytes for values, pokes and commands: letters, with a zero
// byte or trailing spaces where `src` says so.
std::string PickText(ByteSource& src, size_t length);

// A length biased to the edges that matter: 0, 1, small, 255/256, 16383 to
// 16385, 20000, or anything up to `max`.
size_t PickLength(ByteSource& src, size_t max);

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_NAMES_H_

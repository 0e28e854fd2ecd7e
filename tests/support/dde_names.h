// Fixed-length text fields for tests: the records of the bridge and of DDESUB
// hold names and values as fixed-length fields padded with spaces (names may
// also be padded with zero bytes). These make such a field from a string and
// read one back without its padding.
#ifndef RUZID_TESTS_SUPPORT_DDE_NAMES_H_
#define RUZID_TESTS_SUPPORT_DDE_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ruzid::test {

// Writes `text` into the n bytes at `field`, cut to n, the rest filled with
// `pad`.
inline void SetField(void* field, size_t n, std::string_view text, char pad = ' ') {
  auto* p = static_cast<char*>(field);
  const size_t k = text.size() < n ? text.size() : n;
  std::memcpy(p, text.data(), k);
  std::memset(p + k, pad, n - k);
}

template <size_t N>
void SetField(char (&field)[N], std::string_view text, char pad = ' ') {
  SetField(field, N, text, pad);
}

template <size_t N>
void SetField(uint8_t (&field)[N], std::string_view text, char pad = ' ') {
  SetField(field, N, text, pad);
}

// A padded field as a value, for buffers and expected records.
template <size_t N>
std::array<char, N> Field(std::string_view text, char pad = ' ') {
  std::array<char, N> out;
  SetField(out.data(), N, text, pad);
  return out;
}

// The n bytes at `field` as a string, exactly (padding kept).
inline std::string RawField(const void* field, size_t n) {
  return std::string(static_cast<const char*>(field), n);
}

// The n bytes at `field` without trailing spaces and zero bytes.
inline std::string TrimmedField(const void* field, size_t n) {
  const auto* p = static_cast<const char*>(field);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(p, n);
}

template <size_t N>
std::string TrimmedField(const char (&field)[N]) {
  return TrimmedField(field, N);
}

template <size_t N>
std::string TrimmedField(const uint8_t (&field)[N]) {
  return TrimmedField(field, N);
}

// The text of a zero-terminated field of at most n bytes (a DDESUB name or
// data area): everything before the first zero byte.
inline std::string ZeroTerminated(const void* field, size_t n) {
  const auto* p = static_cast<const char*>(field);
  const void* zero = std::memchr(p, '\0', n);
  return std::string(p, zero != nullptr ? static_cast<const char*>(zero) - p : n);
}

}  // namespace ruzid::test

#endif  // RUZID_TESTS_SUPPORT_DDE_NAMES_H_

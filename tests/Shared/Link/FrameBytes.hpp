/*
 * Lays out link frames as raw bytes: a four-byte length with the high byte first, a type byte,
 * then the payload. The length counts the type byte too, so "abc" carries length 4. The pieces
 * join with + into longer streams, and header accepts lengths that no valid frame may have.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelmora::test {

using Bytes = std::vector<std::uint8_t>;

// Frame bytes built by hand, independent of the codec under test.
inline Bytes header(std::uint32_t length, std::uint8_t type) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), type};
}

inline Bytes lengthOnly(std::uint32_t length) {
  auto bytes = header(length, 0);
  bytes.pop_back();
  return bytes;
}

inline Bytes frame(std::uint8_t type, std::string_view payload) {
  Bytes bytes(payload.size() + 5);
  const auto head = header(static_cast<std::uint32_t>(payload.size() + 1), type);
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(payload.begin(), payload.end(), bytes.begin() + 5);
  return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace kelmora::test

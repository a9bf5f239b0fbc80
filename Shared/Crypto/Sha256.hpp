#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kelmora {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 over data fed in pieces. Not thread-safe; one instance per computation. After finish() the
// hasher starts over, ready for new input.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text);
  Sha256Digest finish();

  // One-shot forms.
  static Sha256Digest digest(std::span<const std::uint8_t> bytes);
  static Sha256Digest digest(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora

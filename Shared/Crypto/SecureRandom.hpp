#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora {

// Fills `out` from OpenSSL's CSPRNG. Callable from any thread. Returns false, with `out` zeroed, when
// the generator cannot produce bytes: keys, tokens and nonces drawn then would be predictable, so the
// caller gives up what it was making and reports its own error.
[[nodiscard]] bool fillSecureRandom(std::span<std::uint8_t> out);

// `count` fresh random bytes, or none when the generator fails (as fillSecureRandom).
std::optional<std::vector<std::uint8_t>> secureRandomBytes(std::size_t count);

}  // namespace kelmora

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelmora {

// Fills `out` from OpenSSL's CSPRNG. Callable from any thread. A generator that cannot produce bytes
// is not something to continue past (keys and tokens would be predictable), so it aborts the process.
void fillSecureRandom(std::span<std::uint8_t> out);

// `count` fresh random bytes; same contract as fillSecureRandom.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

}  // namespace kelmora

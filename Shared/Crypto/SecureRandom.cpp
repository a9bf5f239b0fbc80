#include "Shared/Crypto/SecureRandom.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "Shared/Crypto/SecureRandomFaults.hpp"

namespace kelmora {

bool fillSecureRandom(std::span<std::uint8_t> out) {
  const std::span<std::uint8_t> all = out;
  while (!out.empty()) {
    const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    if (SecureRandomFaults::failing() || RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      // Nothing half drawn may be taken for random.
      OPENSSL_cleanse(all.data(), all.size());
      return false;
    }
    out = out.subspan(chunk);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> secureRandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (!fillSecureRandom(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace kelmora

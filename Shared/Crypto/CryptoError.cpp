#include "Shared/Crypto/CryptoError.hpp"

namespace kelmora {

std::string_view toString(CryptoError error) noexcept {
  switch (error) {
    case CryptoError::invalidKey:
      return "invalidKey";
    case CryptoError::unsupportedKey:
      return "unsupportedKey";
    case CryptoError::operationFailed:
      return "operationFailed";
  }
  return "operationFailed";
}

}  // namespace kelmora

#pragma once

#include <string_view>

namespace kelmora {

// Why a key or certificate operation failed.
enum class CryptoError {
  invalidKey,       // bytes that are no key (or no certificate) in any form the call reads
  unsupportedKey,   // a readable key of another type or curve than the call needs
  operationFailed,  // OpenSSL refused the operation (signing, generation)
};

std::string_view toString(CryptoError error) noexcept;

}  // namespace kelmora

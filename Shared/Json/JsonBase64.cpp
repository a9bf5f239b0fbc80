/*
 * Reads an optional text member through the object reader and turns its Base64 text into bytes.
 */
#include "Shared/Json/JsonBase64.hpp"

#include <string>

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

std::optional<std::vector<std::uint8_t>> optionalBase64(const JsonObjectReader& reader,
                                                        std::string_view key) {
  std::optional<std::string> text;
  reader.optional(key, text);
  if (!text) return std::nullopt;
  auto bytes = base64Decode(*text);
  // The key becomes the error's path, and enclosing readers can prepend their own keys to it.
  if (!bytes) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64", std::string(key));
  return bytes;
}

}  // namespace kelmora

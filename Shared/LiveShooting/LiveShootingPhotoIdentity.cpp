/*
 * Builds bounded text keys for photos from the shooting, device and identity. Both public
 * functions start from the same plain join; one hashes only when that is too long, the other
 * always adds a hash. The results depend on the arguments alone, so a resend yields the same key.
 */
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"

#include <fmt/format.h>

#include "Shared/Crypto/Sha256.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::LiveShootingPhotoIdentity {

namespace {

constexpr std::size_t kHashHexDigits = 16;

// Two digits per byte, so 8 digest bytes give 16; the zero padding keeps the length fixed (byte 10
// gives "0a").
std::string hexPrefix(const Sha256Digest& digest) {
  std::string hex;
  for (std::size_t i = 0; i < kHashHexDigits / 2; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string plainKey(const UUID& sessionID, std::string_view device, std::string_view identity) {
  std::string key = sessionID.lowercaseString();
  key.push_back('-');
  key.append(trimmingWhitespaceAndNewlines(device));
  key.push_back('-');
  key.append(trimmingWhitespaceAndNewlines(identity));
  return key;
}

// `key` cut so that it and "-" + `suffix` fit the bound together.
std::string withSuffix(std::string_view key, std::string_view suffix) {
  // For a 16-digit suffix this is 200 - 1 - 16 = 183 bytes. The subtraction is unsigned, so a
  // suffix must stay below 200 bytes.
  const std::size_t room = maxPhotoIDBytes - 1 - suffix.size();
  const std::string_view kept = prefixUtf8Bytes(key, room);
  std::string result;
  result.reserve(kept.size() + 1 + suffix.size());
  result.append(kept);
  result.push_back('-');
  result.append(suffix);
  return result;
}

}  // namespace

std::string photoID(const UUID& sessionID, std::string_view sourceDeviceID, std::string_view sourceIdentity) {
  std::string key = plainKey(sessionID, sourceDeviceID, sourceIdentity);
  if (key.size() <= maxPhotoIDBytes) return key;
  // Hashes the uncut key, so long keys that share their first 183 bytes still get different
  // endings.
  return withSuffix(key, hexPrefix(Sha256::digest(key)));
}

std::string distinctPhotoID(const UUID& sessionID, std::string_view sourceDeviceID,
                            std::string_view sourceIdentity, int attempt) {
  const std::string device = trimmingWhitespaceAndNewlines(sourceDeviceID);
  const std::string identity = trimmingWhitespaceAndNewlines(sourceIdentity);
  // Length prefixes keep the parts apart, which the plain "-" join does not.
  const std::string exact = fmt::format("{}|{}:{}|{}:{}|{}", sessionID.string(), device.size(), device,
                                        identity.size(), identity, attempt);
  // The "k" stands where a shortened photoID has its "-", 17 bytes from the end, so the two forms
  // cannot coincide.
  std::string suffix = "k";
  suffix.append(hexPrefix(Sha256::digest(exact)));
  return withSuffix(plainKey(sessionID, device, identity), suffix);
}

}  // namespace kelmora::LiveShootingPhotoIdentity

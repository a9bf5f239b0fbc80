/*
 * Builds a thumbnail file name from a photo ID by walking its UTF-8 code points, replacing
 * disallowed ones, and appending a hash of the entire ID.
 */
#include "Shared/Overview/OverviewThumbnailFileName.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include <fmt/format.h>

namespace kelmora::ShootingStorageEngine {
namespace {

bool isAllowed(UChar32 c) {
  if (c == '-' || c == '_') return true;
  const auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The cast to an unsigned byte matters where char is signed: bytes from 0x80 up would otherwise
// sign-extend and change the hash. The multiplication wraps modulo 2^32 by design of FNV.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const char byte : bytes) {
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::string overviewThumbnailFileName(std::string_view photoID) {
  std::string base;
  std::size_t characters = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(photoID.data());
  const auto length = static_cast<int32_t>(photoID.size());
  // U8_NEXT advances i, so the loop has no increment. The limit counts code points, not bytes.
  for (int32_t i = 0; i < length && characters < kOverviewThumbnailBaseLimit;) {
    const int32_t start = i;
    UChar32 c = 0;
    // Ill-formed UTF-8 yields a negative c, which becomes "_".
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && isAllowed(c)) {
      base.append(photoID.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      base.push_back('_');
    }
    ++characters;
  }
  if (base.empty()) base = "photo";
  // Hashing the uncut ID distinguishes long IDs that share their first 72 characters. An empty ID
  // gives "photo-811c9dc5.jpg".
  return fmt::format("{}-{:x}.jpg", base, fnv1a(photoID));
}

}  // namespace kelmora::ShootingStorageEngine

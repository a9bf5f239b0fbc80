/*
 * Derives a six-digit comparison code from a secret, reduces a typed code to its numeric
 * characters, and hashes and compares public key fingerprints. `sasDigits` stretches its input
 * with `expandIfNeeded`, reads it as 32-bit windows and reduces the first usable one; its result
 * depends on nothing but the input, so equal secrets give equal codes.
 */
#include "Shared/Pairing/KelmoraTLS.hpp"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace kelmora::KelmoraTLS {

namespace {

// The largest multiple of 10^6 not above 2^32: windows at or above it would make low codes likelier.
constexpr std::uint32_t sasWindowLimit = 4'294'000'000u;

// Needs at least 4 bytes; the fixed byte order makes the value the same on every machine.
std::uint32_t readBigEndian32(std::span<const std::uint8_t> bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace

Fingerprint publicKeyFingerprint(std::span<const std::uint8_t> publicKeyRepresentation) {
  return Sha256::digest(publicKeyRepresentation);
}

bool fingerprintsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A short secret is replaced by SHA-256 blocks over the secret followed by a big-endian counter
// starting at 1. Whole blocks are appended, so asking for 64 bytes gives two blocks of 32, and
// asking for 40 would also give 64.
std::vector<std::uint8_t> expandIfNeeded(std::span<const std::uint8_t> secret, std::size_t minBytes) {
  if (secret.size() >= minBytes) return {secret.begin(), secret.end()};
  std::vector<std::uint8_t> output;
  std::uint32_t counter = 1;
  while (output.size() < minBytes) {
    Sha256 hasher;
    hasher.update(secret);
    const std::uint8_t counterBytes[4] = {
        static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
        static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
    hasher.update(counterBytes);
    const auto block = hasher.finish();
    output.insert(output.end(), block.begin(), block.end());
    ++counter;
  }
  return output;
}

std::string sasDigits(std::span<const std::uint8_t> fromExporterSecret) {
  const auto x = expandIfNeeded(fromExporterSecret, 64);
  std::optional<std::uint32_t> chosen;
  for (std::size_t offset = 0; offset + 4 <= x.size(); offset += 4) {
    const auto v = readBigEndian32(std::span(x).subspan(offset, 4));
    if (v < sasWindowLimit) {
      chosen = v;
      break;
    }
  }
  // Reached only if each window was at or above the limit; this last value is taken without that
  // check, so a code always results.
  if (!chosen) chosen = readBigEndian32(Sha256::digest(x));
  // A window of 1000007 leaves 7, shown as "000 007".
  const std::uint32_t n = *chosen % 1'000'000u;
  return fmt::format("{:03d} {:03d}", n / 1000, n % 1000);
}

std::string normalizeSAS(std::string_view typed) {
  const auto text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), static_cast<std::int32_t>(typed.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString kept;
  if (U_FAILURE(status) || !characters) return {};
  characters->setText(text);
  // A character counts as numeric by its first scalar, as the companion's platform decides it; the
  // whole character (a digit with its combining marks) is kept.
  for (std::int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
       start = end, end = characters->next()) {
    // Spaces and dashes have no numeric value and drop out, so "012 345" and "012-345" both become
    // "012345".
    if (u_getNumericValue(text.char32At(start)) != U_NO_NUMERIC_VALUE) kept.append(text, start, end - start);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

}  // namespace kelmora::KelmoraTLS

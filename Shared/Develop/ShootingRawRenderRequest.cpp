/*
 * Builds render requests and derives their cache keys. `make` brings balance and develop settings
 * into normal form before storing them, so inputs that mean the same render lead to the same key.
 * `cacheKey` extends `whiteBalanceCacheKey`, which leaves out the develop settings so that edits
 * to them can reuse one decode.
 */
#include "Shared/Develop/ShootingRawRenderRequest.hpp"

#include "Shared/Media/ShootingMediaRules.hpp"

#include <fmt/format.h>

#include <cmath>

namespace kelmora {

namespace {

// Halves away from zero; values outside the integer range cannot arise from a normalised balance,
// but are clamped rather than left to undefined conversion.
long long roundedForKey(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::round(value);
  // The bound lies just under the `long long` limit of about 9.22e18, which keeps the cast below
  // in range.
  if (r >= 9.0e18) return 9'000'000'000'000'000'000LL;
  if (r <= -9.0e18) return -9'000'000'000'000'000'000LL;
  return static_cast<long long>(r);
}

}  // namespace

std::optional<ShootingRawRenderRequest> ShootingRawRenderRequest::make(
    std::string_view filename, const ShootingWhiteBalance& balance, int maxPixel, bool draft,
    bool nativeResolution, const std::optional<ShootingDevelopSettings>& develop) {
  if (!ShootingMediaRules::isRawExtension(ShootingMediaRules::lowercasedExtension(filename))) {
    return std::nullopt;
  }
  ShootingRawRenderRequest request;
  // Any other balance leaves `neutral` at the file default, which is keyed as "asShot".
  if (balance.isManual()) {
    const auto normal = balance.normalized();
    request.neutral = Manual{normal.temperatureKelvin.value_or(ShootingWhiteBalance::manualTemperature),
                             normal.tint.value_or(ShootingWhiteBalance::manualTint)};
  }
  if (develop) {
    auto normal = develop->normalized();
    // Token and settings are set together or not at all; an identity keeps "dev0" and no settings.
    // The token has to be read before `normal` is moved from.
    if (!normal.isIdentity()) {
      request.developCacheToken = normal.cacheToken();
      request.develop = std::move(normal);
    }
  }
  request.maxPixel = maxPixel;
  request.draft = draft;
  request.nativeResolution = nativeResolution;
  return request;
}

std::string ShootingRawRenderRequest::whiteBalanceCacheKey(std::string_view fileIdentity) const {
  std::string key(fileIdentity);
  if (const auto* manual = std::get_if<Manual>(&neutral)) {
    // Rounding lets nearly equal balances share a key: 5499.6 and 5500.4 Kelvin both give 5500.
    key +=
        fmt::format("|manual|{}|{}|", roundedForKey(manual->temperatureKelvin), roundedForKey(manual->tint));
  } else {
    key += "|asShot|";
  }
  // A native request leaves `maxPixel` out, so native requests that differ only in it share a key.
  key += nativeResolution ? std::string("native") : fmt::format("px{}", maxPixel);
  key += draft ? "|d1" : "|d0";
  return key;
}

std::string ShootingRawRenderRequest::cacheKey(std::string_view fileIdentity) const {
  auto key = whiteBalanceCacheKey(fileIdentity);
  // An empty token and "dev0" both mean no develop change, so the key then equals the
  // white-balance key.
  if (!developCacheToken.empty() && developCacheToken != "dev0") key += "|" + developCacheToken;
  return key;
}

}  // namespace kelmora

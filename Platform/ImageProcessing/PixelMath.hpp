#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kelmora {

// Branch-free forms of the transcendental functions the per-pixel passes need, written so that the
// compiler can vectorise a loop that calls them (no library calls, selects instead of branches). Each
// is within about 1e-6 (relative) of the exact function over the range a photo's values take, far below
// one 8-bit code or a visible colour difference; callers that need the exact curve use SrgbTransfer.
// Deterministic: the same input gives the same bits on every thread.
namespace PixelMath {

// log2(x) for x > 0 (0 and subnormals give about -127; negative input is not meaningful).
inline float log2Positive(float x) {
  // Split x = m · 2^e with m in [√½, √2), then log2(m) from the atanh series in t = (m − 1)/(m + 1),
  // |t| ≤ 0.172, whose fifth term is already below float precision.
  const std::int32_t bits = std::bit_cast<std::int32_t>(x);
  const std::int32_t offset = bits - 0x3f3504f3;  // the bits of √½
  const std::int32_t exponent = offset >> 23;
  const float m =
      std::bit_cast<float>(bits - static_cast<std::int32_t>(static_cast<std::uint32_t>(exponent) << 23));
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float series =
      t * (2.8853900817779268f +
           t2 * (0.9617966939259756f +
                 t2 * (0.5770780163555854f + t2 * (0.4121985831111324f + t2 * 0.3205988979753252f))));
  return static_cast<float>(exponent) + series;
}

// 2^y, y limited to −126…127 (the normal floats).
inline float exp2Limited(float y) {
  y = y < -126.0f ? -126.0f : y;
  y = y > 127.0f ? 127.0f : y;
  // floor through truncation of a positive value; the fraction then is exact.
  const std::int32_t whole = static_cast<std::int32_t>(y + 128.0f) - 128;
  const float g = (y - static_cast<float>(whole)) - 0.5f;  // −0.5 ≤ g < 0.5
  // 2^g by its Taylor series in g·ln 2 to the seventh power (error below 1e-8), times √2 for the 0.5.
  const float p =
      1.0f + g * (0.6931471805599453f +
                  g * (0.2402265069591007f +
                       g * (0.05550410866482158f +
                            g * (0.009618129107628477f +
                                 g * (0.0013333558146428443f +
                                      g * (0.00015403530393381606f + g * 1.525273380405984e-05f))))));
  const float scale =
      std::bit_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(whole + 127) << 23));
  return p * 1.4142135623730951f * scale;
}

// x^p for x > 0.
inline float powPositive(float x, float p) {
  return exp2Limited(p * log2Positive(x));
}

// The extended sRGB curve (odd below 0, continued above 1), as SrgbTransfer::toEncoded.
inline float toEncoded(float linear) {
  const float a = std::fabs(linear);
  const float curved = 1.055f * powPositive(a, 1.0f / 2.4f) - 0.055f;
  const float straight = a * 12.92f;
  const float encoded = a <= 0.0031308f ? straight : curved;
  return std::copysign(encoded, linear);
}

// Its inverse, as SrgbTransfer::toLinear.
inline float toLinear(float encoded) {
  const float a = std::fabs(encoded);
  const float curved = powPositive((a + 0.055f) / 1.055f, 2.4f);
  const float straight = a * (1.0f / 12.92f);
  const float linear = a <= 0.04045f ? straight : curved;
  return std::copysign(linear, encoded);
}

}  // namespace PixelMath

}  // namespace kelmora

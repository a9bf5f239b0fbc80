#pragma once

#include <array>
#include <cstdint>

namespace kelmora {

// The sRGB transfer curve (IEC 61966-2-1) between encoded and linear values. Extended: negative
// values mirror the curve and values above one continue it, so out-of-gamut light survives a round
// trip. The 8-bit entry points go through tables built once (thread-safe); pure and any thread.
namespace SrgbTransfer {

float toLinear(float encoded);
float toEncoded(float linear);

namespace detail {
inline constexpr int encodeSteps = 65535;
struct Tables {
  std::array<float, 256> decode;
  std::array<std::uint8_t, encodeSteps + 1> encode;
};
// The tables, built on the first call. Always the same tables, so the compiler may call it once for a
// whole loop (gnu::const) and the per-pixel loops of the develop and conversion passes index them
// inline instead of calling out per channel.
[[gnu::const]] const Tables& tables();
}  // namespace detail

// The linear value of an 8-bit encoded sample (exact for every code).
inline float linearFrom8(std::uint8_t code) {
  return detail::tables().decode[code];
}

// The nearest 8-bit code of a linear value clamped to 0…1 (65,536-step table: within 0.03 of a code
// of the exact curve).
inline std::uint8_t encodedTo8(float linear) {
  // NaN fails both comparisons and lands on black rather than indexing out of the table.
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  return detail::tables().encode[static_cast<std::size_t>(linear * detail::encodeSteps + 0.5f)];
}

}  // namespace SrgbTransfer

}  // namespace kelmora

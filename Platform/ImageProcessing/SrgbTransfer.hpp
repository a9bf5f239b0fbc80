#pragma once

#include <cstdint>

namespace kelmora {

// The sRGB transfer curve (IEC 61966-2-1) between encoded and linear values. Extended: negative
// values mirror the curve and values above one continue it, so out-of-gamut light survives a round
// trip. The 8-bit entry points go through tables built once (thread-safe); pure and any thread.
namespace SrgbTransfer {

float toLinear(float encoded);
float toEncoded(float linear);

// The linear value of an 8-bit encoded sample (exact for every code).
float linearFrom8(std::uint8_t code);
// The nearest 8-bit code of a linear value clamped to 0…1 (65,536-step table: within 0.03 of a code
// of the exact curve).
std::uint8_t encodedTo8(float linear);

}  // namespace SrgbTransfer

}  // namespace kelmora

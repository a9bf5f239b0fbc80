/*
 * Evaluates the sRGB curve in both directions on the magnitude of a value and then restores the
 * sign. tables() samples both functions once, on its first call, into the arrays that the header's
 * 8-bit functions index.
 */
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::SrgbTransfer {

float toLinear(float encoded) {
  const float a = std::fabs(encoded);
  const float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return std::copysign(linear, encoded);
}

float toEncoded(float linear) {
  const float a = std::fabs(linear);
  const float encoded = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
  return std::copysign(encoded, linear);
}

namespace detail {

const Tables& tables() {
  // Never destroyed: work on pool threads may still read it while the process exits.
  static const Tables* const tables = [] {
    auto* t = new Tables{};
    for (int i = 0; i < 256; ++i)
      t->decode[static_cast<std::size_t>(i)] = toLinear(static_cast<float>(i) / 255.0f);
    for (int i = 0; i <= encodeSteps; ++i) {
      // Index i stands for linear i / 65535: 199 is 0.003037, encodes to 0.0392 and is stored as
      // code 10.
      const double encoded = toEncoded(static_cast<float>(static_cast<double>(i) / encodeSteps));
      t->encode[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    }
    return t;
  }();
  return *tables;
}

}  // namespace detail

}  // namespace kelmora::SrgbTransfer

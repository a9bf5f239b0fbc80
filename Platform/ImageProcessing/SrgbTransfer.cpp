#include "Platform/ImageProcessing/SrgbTransfer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kelmora::SrgbTransfer {
namespace {

constexpr int encodeSteps = 65535;

const std::array<float, 256>& decodeTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = toLinear(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return table;
}

const std::vector<std::uint8_t>& encodeTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(encodeSteps + 1);
    for (int i = 0; i <= encodeSteps; ++i) {
      const double encoded = toEncoded(static_cast<float>(static_cast<double>(i) / encodeSteps));
      t[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    }
    return t;
  }();
  return table;
}

}  // namespace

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

float linearFrom8(std::uint8_t code) {
  return decodeTable()[code];
}

std::uint8_t encodedTo8(float linear) {
  // NaN fails both comparisons and lands on black rather than indexing out of the table.
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  return encodeTable()[static_cast<std::size_t>(linear * encodeSteps + 0.5f)];
}

}  // namespace kelmora::SrgbTransfer

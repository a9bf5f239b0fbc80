#include "Mac/Develop/ShootingRawBaseLook.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora::ShootingRawBaseLook {

namespace {

constexpr int tableSteps = 65536;

// Linear 0…1 in 65,536 steps to the curved 8-bit code: built once, read by every render.
const std::vector<std::uint8_t>& outputTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> codes(tableSteps);
    for (int i = 0; i < tableSteps; ++i) {
      const double encoded = SrgbTransfer::toEncoded(float(double(i) / (tableSteps - 1)));
      codes[std::size_t(i)] = std::uint8_t(std::lround(curve(encoded) * 255));
    }
    return codes;
  }();
  return table;
}

}  // namespace

const std::array<ShootingDevelopRender::Plan::Point, 5>& curvePoints() {
  static const std::array<ShootingDevelopRender::Plan::Point, 5> points{
      {{0, 0}, {0.25, 0.22}, {0.5, 0.5}, {0.75, 0.78}, {1, 1}}};
  return points;
}

double curve(double encoded) {
  static const ShootingDevelopToneCurve tone(curvePoints());
  return std::clamp(tone.value(std::clamp(encoded, 0.0, 1.0)), 0.0, 1.0);
}

double baselineGain(double ev) {
  return std::exp2(ev);
}

ImageBitmapRef opaqueBitmap(const FloatImage& image, ComputePool& pool, const CancelCheck& cancel) {
  return FloatBitmapConversion::opaqueBitmap(image, outputTable(), pool, cancel);
}

}  // namespace kelmora::ShootingRawBaseLook

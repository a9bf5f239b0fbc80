#include "Mac/Develop/ShootingRawBaseLook.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Mac/Develop/ShootingDevelopToneCurve.hpp"
#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"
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

// The square root of linear 0…1 in 65,536 steps to the curved 16-bit code.
const std::vector<std::uint16_t>& outputTable16() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> codes(tableSteps);
    for (int i = 0; i < tableSteps; ++i) {
      const double root = double(i) / (tableSteps - 1);
      const double encoded = SrgbTransfer::toEncoded(float(root * root));
      codes[std::size_t(i)] = std::uint16_t(std::lround(curve(encoded) * 65535));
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
  if (image.empty() || image.channels() < 3) return nullptr;
  // Rendered straight into a buffer the image resource manager knows, so the viewers' leases on the
  // picture reach the RAW cache's entry and keep it from being evicted while it is shown.
  bool written = false;
  auto made = ShootingCALayerContentsBitmap::renderIntoOwnBuffer(
      image.width(), image.height(),
      [&](std::span<std::uint8_t> buffer, std::size_t rowBytes) {
        written = FloatBitmapConversion::writeOpaque(image, outputTable(), buffer, rowBytes, pool, cancel);
      },
      {}, false);
  // A cancelled render's buffer goes back (and is reported released) as the bitmap is dropped here.
  return made && written ? *made : nullptr;
}

std::span<const std::uint8_t> outputCodes() {
  return outputTable();
}

std::span<const std::uint16_t> outputCodes16() {
  return outputTable16();
}

Rgb16ImageRef deepImage(const FloatImage& image, ComputePool& pool, const CancelCheck& cancel) {
  if (image.empty() || image.channels() < 3 || image.width() > ImageBitmap::maxSide ||
      image.height() > ImageBitmap::maxSide) {
    return nullptr;
  }
  const std::size_t rowSamples = static_cast<std::size_t>(image.width()) * 3;
  Rgb16Samples samples;
  try {
    samples.resize(rowSamples * static_cast<std::size_t>(image.height()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const auto codes = outputCodes16();
  const int channels = image.channels();
  const bool done = pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const float* s = image.row(y);
          std::uint16_t* d = samples.data() + static_cast<std::size_t>(y) * rowSamples;
          for (int x = 0; x < image.width(); ++x, s += channels, d += 3) {
            for (int c = 0; c < 3; ++c) d[c] = outputCode16(codes, s[c]);
          }
        }
      },
      cancel);
  if (!done) return nullptr;
  auto made = Rgb16Image::make(image.width(), image.height(), std::move(samples));
  return made ? *made : nullptr;
}

}  // namespace kelmora::ShootingRawBaseLook

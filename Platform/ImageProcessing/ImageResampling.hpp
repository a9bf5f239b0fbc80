#pragma once

#include <optional>
#include <vector>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// Resampling of float images to an exact size, pixel centres aligned (the corners of the source map
// onto the corners of the result), edges clamped. Every channel is filtered alike, so callers with
// alpha pass premultiplied values. Runs on `pool` over fixed bands; nothing when `cancel` answers
// true between bands, when the source is empty or a side is below 1.
namespace ImageResampling {

// Two-tap interpolation: cheap, for enlarging back a pass made at a smaller size and for proxies
// where sharpness does not matter. Reductions below one half alias.
std::optional<FloatImage> bilinear(const FloatImage& source, int width, int height,
                                   ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// Separable Lanczos, three lobes, widened by the reduction factor so a reduction is low-passed. The
// ringing of the kernel can overshoot 0…1 at hard edges; values are not clamped.
std::optional<FloatImage> lanczos3(const FloatImage& source, int width, int height,
                                   ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// Writes the bilinear resampling of `source` into `destination`, whose size and channel count it
// keeps (every sample is written, so `destination` may come uninitialised). False when cancelled or
// when the channel counts differ.
bool bilinearInto(const FloatImage& source, FloatImage& destination,
                  ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// The two passes of `lanczos3` apart, for a caller that makes each source row itself and need not
// keep the whole source: `across` filters one source row (`sourceWidth` pixels) into one row of the
// intermediate image (`width` pixels, `sourceHeight` rows), `down` filters that image into the result.
// Together they give exactly what `lanczos3` gives. Read-only after construction: any thread.
class Lanczos3Passes {
 public:
  Lanczos3Passes(int sourceWidth, int sourceHeight, int width, int height, int channels);
  int width() const { return width_; }
  int height() const { return height_; }
  void across(const float* sourceRow, float* row) const;
  std::optional<FloatImage> down(const FloatImage& intermediate, ComputePool& pool = ComputePool::shared(),
                                 const CancelCheck& cancel = {}) const;

 private:
  struct Taps {
    int first = 0;
    int count = 0;
    int offset = 0;  // into weights_
  };
  static std::vector<Taps> taps(int source, int destination, std::vector<float>& weights);
  template <int Channels>
  void acrossLanes(const float* sourceRow, float* row) const;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 3;
  std::vector<Taps> across_;
  std::vector<Taps> down_;
  std::vector<float> acrossWeights_;
  std::vector<float> downWeights_;
};

}  // namespace ImageResampling

}  // namespace kelmora

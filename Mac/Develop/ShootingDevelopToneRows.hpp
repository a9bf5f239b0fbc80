#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"

namespace kelmora {

// The per-pixel steps of the develop chain — exposure, highlights and shadows, contrast and
// saturation, tone curve, vibrance — fused into one pass over each row, so a full record reads and
// writes the image once instead of once per step. With AVX2 the steps run eight pixels at a time over
// blocks of the row that stay in the first-level cache; otherwise the row is split into colour planes
// and each step runs as a plain loop over them, the same values either way. The formulas are
// docs/develop-chain.md's; where the chain's time went (eight sRGB curve evaluations and one pass
// per step for every pixel):
// - the tone curve (decode ∘ curve ∘ encode) and the contrast's luminance curve are functions of one
//   linear value, tabulated per render in steps of 1/128 of an octave from 2^−24 up to 64 (beyond
//   which they hold their last value), placed by a value's float bits, read with linear interpolation
//   within a small relative error of the exact curves;
// - the highlight/shadow neighbourhood is wide (σ = long edge / 150), so its blurred luminance is made
//   at a reduced size with σ reduced alike, turned into the step's gain there, and the gain read back
//   bilinearly: the same smooth mask within a fraction of a percent. Small images keep the full size.
//
// Made once per render (the mask on the pool, cancellable), then read from any thread; results do not
// depend on which thread runs a row.
class ShootingDevelopToneRows {
 public:
  // The steps of `plan` (exposure to vibrance; its HSL flag is not used here) for `image` of three or
  // four channels (four: colour premultiplied by alpha, worked on straight). Nothing when cancelled
  // while the mask is made.
  static std::optional<ShootingDevelopToneRows> make(const FloatImage& image,
                                                     const ShootingDevelopRender::Plan& plan,
                                                     ComputePool& pool, const CancelCheck& cancel);

  // The mask goes back to ScratchImages for the next render.
  ~ShootingDevelopToneRows();
  ShootingDevelopToneRows(ShootingDevelopToneRows&&) = default;
  ShootingDevelopToneRows& operator=(ShootingDevelopToneRows&&) = default;

  // Whether any of the steps runs; when none does, `row` copies.
  bool active() const { return active_; }

  // Working planes of one row; one per thread, reused across rows.
  struct Scratch {
    std::vector<float> r, g, b, a, mask;
  };
  // Row `y` of the image given to `make`, through the steps, into `out` (one row of that image's
  // layout; may not alias the source row).
  void row(const FloatImage& image, int y, float* out, Scratch& scratch) const;
  // The same row left apart in `scratch.r`, `.g` and `.b` (the first `width` samples of each; for four
  // channels colour times coverage, the coverage in `.a`): what `row` interleaves. With no step
  // active, three channels come back split as they are.
  void planes(const FloatImage& image, int y, Scratch& scratch) const;

  // The size reduction of the highlight/shadow mask for an image of this size (1: full size).
  static int maskReduction(int width, int height);

  // Whether the steps may run eight pixels at a time where the processor has AVX2 (the default);
  // false leaves the plain loops alone. The values are the same either way: for tests that show it.
  static void allowWideRows(bool allowed);
  // Whether they do: AVX2 present and allowed. The chain's HSL pass follows the same switch.
  static bool wideRowsInUse();

 private:
  ShootingDevelopToneRows() = default;
  // The highlight/shadow step's gain mask into `rows`; false when cancelled.
  static bool makeHighlightShadowGain(ShootingDevelopToneRows& rows, const FloatImage& image,
                                      const ShootingDevelopRender::Plan& plan, ComputePool& pool,
                                      const CancelCheck& cancel);
  void sampleGain(int y, float* gain) const;

  bool active_ = false;
  int width_ = 0;
  int channels_ = 3;
  std::optional<float> exposureGain_;
  // Highlights/shadows: the step's gain at 1/reduction of the height, read across to the full width.
  bool highlightShadow_ = false;
  int reduction_ = 1;
  FloatImage gain_;
  std::optional<std::array<float, 2>> colorControls_;  // contrast, saturation
  std::vector<float> contrastTable_;                   // Y' of Y ≥ 0, over √Y
  std::vector<float> toneTable_;                       // v ≥ 0, then −v, over √v
  std::optional<float> vibrance_;
};

}  // namespace kelmora

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Depth/KelmoraDepthGather.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// What the reference renderer draws: the refocused photo, the cached photo itself, or one of its
// diagnostic views.
enum class KelmoraDepthAwareView {
  refocused,
  original,
  disparity,
  coc,
  nearCoc,
  farCoc,
  alignment,
  focusBand
};

// The reference view that answers a debug overlay; none for the overlays drawn from the mattes and the
// protection map.
std::optional<KelmoraDepthAwareView> depthAwareView(KelmoraDepthDebugOverlay overlay);

// One render: the image at the working size (none when nothing could be drawn), the lines of this
// render in order, and the milliseconds from the start to the finished image.
struct KelmoraDepthAwareProduct {
  ImageBitmapRef image;
  std::vector<std::string> logs;
  std::int64_t elapsedMs = 0;
};

// The reference refocus on the CPU: a 17-tap gather that refuses samples from the wrong depth and a
// near-field spill, from the photo's colour and nearness at a working size of at most 1600 pixels,
// cached for one photo. Its bytes are the same on every run and any number of cores: the gather runs
// over fixed row bands of `pool` and reads only the unchanged cache; the spill is summed per band of
// target rows from the near pixels in row order, as one pass over the whole image would sum it.
//
// Not thread-safe: its owner (the bokeh renderer) calls it from one render queue at a time. Writes no
// log of its own; its lines travel in each product.
class KelmoraDepthAwareRenderer {
 public:
  explicit KelmoraDepthAwareRenderer(ComputePool& pool = ComputePool::shared());

  // Synchronous. A source of at most 320 pixels on its longer side, or one that cannot be decoded,
  // gives no image; so does a view other than `original` or `alignment` without an edit.
  KelmoraDepthAwareProduct render(const std::string& photoID, const ImageBitmapRef& source,
                                  const KelmoraDisparityMap& map, const std::optional<KelmoraDepthEdit>& edit,
                                  KelmoraDepthAwareView view);

  // Fills the cache for the photo or keeps it when its key (id, source, working and map sizes) is
  // unchanged; true when the cache holds the photo afterwards. A failed decode keeps the old photo.
  bool ensureCache(const std::string& photoID, const ImageBitmapRef& source, const KelmoraDisparityMap& map);

  // The cached photo: RGBA premultiplied bytes and nearness (larger = nearer), upright, at the working size.
  std::span<const std::uint8_t> color() const { return color_; }
  std::span<const float> nearness() const { return nearness_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& cacheKey() const { return cacheKey_; }

  // Half-width of the in-focus band in map units: three times the median absolute deviation of the
  // 11 × 11 samples around the focus, kept between 0.05 and 0.12 of the span (at least 0.02).
  static float focusTolerance(const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit);
  // f, tol, S and R of an edit on a map, as every refocus path computes them.
  static KelmoraDepthBlurParams blurParams(const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit);
  // The cache key "<id>|<source w>x<h>|<work w>x<h>|<map w>x<h>".
  static std::string cacheKeyFor(const std::string& photoID, int sourceWidth, int sourceHeight, int width,
                                 int height, const KelmoraDisparityMap& map);
  // RGBA premultiplied bytes (rows of width × 4) to a bitmap; none for a size that does not fit them.
  static ImageBitmapRef image(std::span<const std::uint8_t> rgba, int width, int height);
  // The same, its rows converted over the bands of `pool`.
  static ImageBitmapRef image(std::span<const std::uint8_t> rgba, int width, int height, ComputePool& pool);
  // A bitmap scaled to width × height as RGBA premultiplied bytes (area average when shrinking).
  static std::optional<std::vector<std::uint8_t>> decode(const ImageBitmap& image, int width, int height);
  // The determinism line on the first call of an instance, none afterwards.
  std::optional<std::string> syntheticDeterminismLog();
  static bool orientationInverseHolds();

 private:
  void composite(std::span<const float> radius, std::span<const std::int8_t> kind, bool anyNear,
                 float largestRadius, float tolerance, std::vector<std::uint8_t>& out);

  ComputePool& pool_;
  std::string cacheKey_;
  std::vector<std::uint8_t> color_;
  std::vector<float> nearness_;
  // color_'s red, green and blue planes as floats: the first colorPlanesSize_ of colorPlanesCapacity_.
  std::unique_ptr<float[]> colorPlanes_;
  std::size_t colorPlanesSize_ = 0, colorPlanesCapacity_ = 0;
  KelmoraDepthGather::NearnessTiles nearnessTiles_;
  int width_ = 0;
  int height_ = 0;
  bool didProveDeterminism_ = false;
  // Working planes of one render, kept from render to render at the working size: fresh memory costs
  // more than the refocus itself.
  std::vector<float> radius_;
  std::vector<std::int8_t> kind_;
  std::vector<std::uint8_t> bytes_;
  std::vector<float> spillR_, spillG_, spillB_, spillW_;
};

}  // namespace kelmora

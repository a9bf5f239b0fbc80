/*
 * Turns a photo and its depth or disparity map into a refocused picture or one of several
 * diagnostic views, together with log lines. A render first brings the cache up to date (the
 * colour at working size as bytes and as float planes, plus one nearness value per pixel that
 * grows towards the viewer). It then derives the blur settings from the edit and gives each pixel
 * a radius and a side: far, sharp or near. The refocused view gathers each pixel's blur from the
 * cache and then lays the spill of near pixels over the result. Cache, radius, spill and output
 * buffers are members reused from call to call, so two renders on one renderer must not overlap.
 * Rows are shared out to the pool in bands that write only their own rows or tallies.
 */
#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Mac/Depth/KelmoraDepthAwareViews.hpp"
#include "Shared/Depth/KelmoraDepthApertureCurve.hpp"
#include "Shared/Depth/KelmoraDepthSizing.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {

namespace {

using Clock = std::chrono::steady_clock;

// Besides sizing the work, this is the unit by which classifyBlur finds a band's tally, so the
// value handed to parallelFor and the divisor there must stay the same.
constexpr int kGatherBandRows = 16;
constexpr int kSpillBandRows = 128;

// Counts whole milliseconds and drops the fraction, so 0.9 ms reads as 0.
std::int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The pattern must take exactly one double. Text beyond 63 characters is cut off by snprintf.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Decides the sign convention: where this is true larger map values lie farther away, so the cache
// and the focus value are both negated.
bool holdsDepth(const KelmoraDisparityMap& map) {
  return map.isDepth();
}

// A flat map would give a span near zero. The floor of 0.02 keeps the lower tolerance bound in
// focusTolerance at 0.05 * 0.02 = 0.001 or more.
float spanOf(const KelmoraDisparityMap& map) {
  return map.span <= 0.02f ? 0.02f : map.span;
}

// The source pixels [first, first + count) of one output pixel and their shares of it.
struct AreaWeights {
  // first, count and offset hold one entry per output pixel; weights holds the shares of all
  // output pixels one after another.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  // Where an output pixel's shares begin in weights; its share number k is weights[offset + k].
  std::vector<std::size_t> offset;
};

// Works along one axis; both counts must be at least 1. Example for 5 pixels to 2: the scale is
// 2.5, output 0 covers [0, 2.5) and takes pixels 0, 1, 2 with shares 0.4, 0.4, 0.2, and output 1
// takes pixels 2, 3, 4 with 0.2, 0.4, 0.4. When enlarging, an interval that falls inside one
// source pixel just takes that pixel with share 1.
AreaWeights areaWeights(int sourceCount, int targetCount) {
  AreaWeights table;
  const double scale = static_cast<double>(sourceCount) / targetCount;
  for (int t = 0; t < targetCount; ++t) {
    // The cap stops rounding in (t + 1) * scale from pushing the last interval past the source.
    const double begin = t * scale, end = std::min((t + 1) * scale, static_cast<double>(sourceCount));
    const int first = std::clamp(static_cast<int>(std::floor(begin)), 0, sourceCount - 1);
    // The interval's end is exclusive, hence ceil minus 1: an end of 2.5 gives pixel 2, an end of
    // 2.0 gives pixel 1. The clamp to first leaves every output pixel with at least one source
    // pixel.
    const int last = std::clamp(static_cast<int>(std::ceil(end)) - 1, first, sourceCount - 1);
    table.first.push_back(first);
    table.count.push_back(last - first + 1);
    table.offset.push_back(table.weights.size());
    const double total = end - begin;
    for (int s = first; s <= last; ++s) {
      const double covered = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
      // Rounding can make the overlap slightly negative at an interval's edge; it then counts as
      // zero. Dividing by the covered length makes the shares add up to about 1.
      table.weights.push_back(static_cast<float>(std::max(covered, 0.0) / total));
    }
  }
  return table;
}

// Per band of rows, or summed over all of them: the counts of far, sharp and near pixels and the
// largest radius.
struct BlurTally {
  std::size_t counts[3] = {0, 0, 0};  // far, sharp, near
  float largest = 0;
};

// Each pixel's blur radius and side into `radius` and `kind`; the bands' tallies are summed in band
// order, so the totals do not depend on which thread ran which band.
BlurTally classifyBlur(ComputePool& pool, std::span<const float> nearness, int w, int h,
                       const KelmoraDepthBlurParams& params, std::span<float> radius,
                       std::span<std::int8_t> kind) {
  // One tally per band, rounded up so that a short last band has its own: 100 rows give 7 tallies.
  std::vector<BlurTally> tallies((h + kGatherBandRows - 1) / kGatherBandRows);
  pool.parallelFor(
      h,
      [&](int begin, int end) {
        // Each band writes only to its own tally, so the counting needs no lock. This relies on
        // bands starting at multiples of kGatherBandRows.
        BlurTally& tally = tallies[begin / kGatherBandRows];
        for (std::size_t i = static_cast<std::size_t>(begin) * w; i < static_cast<std::size_t>(end) * w;
             ++i) {
          const auto blur = KelmoraDepthGather::blurOf(nearness[i], params);
          radius[i] = blur.radius;
          kind[i] = blur.kind;
          // The side runs from -1 (far) over 0 (sharp) to 1 (near), so adding 1 gives the index
          // into counts.
          ++tally.counts[blur.kind + 1];
          tally.largest = std::max(tally.largest, blur.radius);
        }
      },
      {}, kGatherBandRows);
  BlurTally total;
  for (const BlurTally& tally : tallies) {
    for (int k = 0; k < 3; ++k) total.counts[k] += tally.counts[k];
    total.largest = std::max(total.largest, tally.largest);
  }
  return total;
}

// Records how the raw map values are to be read; nearDelta is the sign of their change towards the
// viewer, before any negation.
std::string conventionLine(const KelmoraDisparityMap& map) {
  const bool isDepth = holdsDepth(map);
  return "MAC DEPTH AWARE CONVENTION type=" + map.typeFourCC +
         " higherValueIsNearer=" + (isDepth ? "false" : "true") +
         " nearDelta=" + (isDepth ? "negative" : "positive");
}

// The focus value is logged in the map's own convention, not in the negated form that the blur
// settings hold for depth maps. The time is taken when the line is built, so renderMs leaves out
// the later conversion to a bitmap, which the product's elapsedMs includes.
std::string refocusLine(const std::string& photoID, const KelmoraDisparityMap& map,
                        const KelmoraDepthEdit& edit, const KelmoraDepthBlurParams& params,
                        const BlurTally& tally, std::size_t pixels, Clock::time_point start) {
  const auto& counts = tally.counts;
  // At least 1, so that an empty picture gives coverages of 0 and not a division by zero.
  const double total = static_cast<double>(std::max<std::size_t>(pixels, 1));
  return "MAC DEPTH AWARE photoID=" + photoID + " focusDisparity=" + format("%.4f", edit.focusDisparity) +
         " aperture=" + format("%.1f", edit.aperture) + " p05=" + format("%.4f", map.percentileLow) +
         " p50=" + format("%.4f", map.percentileMid) + " p95=" + format("%.4f", map.percentileHigh) +
         " focusTolerance=" + format("%.4f", params.tolerance) +
         " nearCoverage=" + format("%.3f", counts[2] / total) +
         " sharpCoverage=" + format("%.3f", counts[1] / total) +
         " farCoverage=" + format("%.3f", counts[0] / total) +
         " maxBlurRadius=" + format("%.2f", tally.largest) +
         " sampleCount=" + std::to_string(KelmoraDepthGather::tapCount) +
         " renderMs=" + std::to_string(millisecondsSince(start));
}

// The 64-bit FNV-1a hash: each byte is xored in before the multiplication, so the order of bytes
// matters. Unsigned overflow wraps, as the hash expects.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

// Maps a debug overlay to the view that draws it; no overlay means the refocused picture.
std::optional<KelmoraDepthAwareView> depthAwareView(KelmoraDepthDebugOverlay overlay) {
  switch (overlay) {
    case KelmoraDepthDebugOverlay::none:
      return KelmoraDepthAwareView::refocused;
    case KelmoraDepthDebugOverlay::original:
      return KelmoraDepthAwareView::original;
    case KelmoraDepthDebugOverlay::disparity:
      return KelmoraDepthAwareView::disparity;
    case KelmoraDepthDebugOverlay::coc:
      return KelmoraDepthAwareView::coc;
    case KelmoraDepthDebugOverlay::nearCoc:
      return KelmoraDepthAwareView::nearCoc;
    case KelmoraDepthDebugOverlay::farCoc:
      return KelmoraDepthAwareView::farCoc;
    case KelmoraDepthDebugOverlay::focusBand:
      return KelmoraDepthAwareView::focusBand;
    case KelmoraDepthDebugOverlay::alignment:
      return KelmoraDepthAwareView::alignment;
    // Overlays without a view of their own here give nullopt, which leaves it to the caller to
    // handle them.
    default:
      return std::nullopt;
  }
}

KelmoraDepthAwareRenderer::KelmoraDepthAwareRenderer(ComputePool& pool) : pool_(pool) {}

// Joins the photo's id and the sizes of source, output and map, for example
// "a|4000x3000|2000x1500|768x576", so a lookup compares one short string and reads no pixels.
std::string KelmoraDepthAwareRenderer::cacheKeyFor(const std::string& photoID, int sourceWidth,
                                                   int sourceHeight, int width, int height,
                                                   const KelmoraDisparityMap& map) {
  return photoID + "|" + size(sourceWidth, sourceHeight) + "|" + size(width, height) + "|" +
         size(map.width, map.height);
}

// Gives the picture as tightly packed R, G, B, A bytes at the asked size. It returns nullopt for a
// side outside 1 to maxSide, an empty bitmap, or a pixel buffer shorter than its stride and height
// call for.
std::optional<std::vector<std::uint8_t>> KelmoraDepthAwareRenderer::decode(const ImageBitmap& image,
                                                                           int width, int height) {
  if (width < 1 || height < 1 || width > ImageBitmap::maxSide || height > ImageBitmap::maxSide)
    return std::nullopt;
  const int sw = image.width(), sh = image.height();
  const auto pixels = image.pixels();
  if (sw < 1 || sh < 1 || pixels.size() < image.stride() * sh) return std::nullopt;
  // The bitmap holds B, G, R, A in memory; the cache holds R, G, B, A.
  auto sourceChannel = [&](int x, int y, int c) {
    // Indexed by the output channel: red (0) is read from byte 2, blue (2) from byte 0.
    static constexpr int order[4] = {2, 1, 0, 3};
    return pixels[y * image.stride() + static_cast<std::size_t>(x) * 4 + order[c]];
  };
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  // At equal size only the channel order changes, so the bytes stay exact and the weight tables
  // are not needed.
  if (sw == width && sh == height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c)
          out[(static_cast<std::size_t>(y) * width + x) * 4 + c] = sourceChannel(x, y, c);
      }
    }
    return out;
  }
  // Shrinking by area: each output pixel is the average of the source area it covers, rows first.
  const AreaWeights columns = areaWeights(sw, width), rows = areaWeights(sh, height);
  // Holds the picture already narrowed to the output width but still at the source's full height.
  // It stays in floats so that values are rounded once, at the very end, and not after each pass.
  std::vector<float> across(static_cast<std::size_t>(width) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < columns.count[x]; ++k) {
        const float w = columns.weights[columns.offset[x] + k];
        for (int c = 0; c < 4; ++c)
          sum[c] += w * static_cast<float>(sourceChannel(columns.first[x] + k, y, c));
      }
      for (int c = 0; c < 4; ++c) across[(static_cast<std::size_t>(y) * width + x) * 4 + c] = sum[c];
    }
  }
  // The second pass averages whole rows of the narrowed picture, reading them by source row.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < rows.count[y]; ++k) {
        const float w = rows.weights[rows.offset[y] + k];
        const std::size_t from = (static_cast<std::size_t>(rows.first[y] + k) * width + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += w * across[from + c];
      }
      // The float shares may add up to slightly more than 1, so the sum is clamped before it
      // becomes a byte.
      for (int c = 0; c < 4; ++c)
        out[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::round(sum[c]), 0.0f, 255.0f));
    }
  }
  return out;
}

// Runs the same conversion on a pool of one, for callers that have no pool to hand.
ImageBitmapRef KelmoraDepthAwareRenderer::image(std::span<const std::uint8_t> rgba, int width, int height) {
  ComputePool one(1);
  return image(rgba, width, height, one);
}

// Swaps red and blue back into the bitmap's order. The bytes must already be premultiplied, as
// they are passed on as such without any scaling. The result is null when the size of the buffer
// does not match the dimensions or the bitmap cannot be made.
ImageBitmapRef KelmoraDepthAwareRenderer::image(std::span<const std::uint8_t> rgba, int width, int height,
                                                ComputePool& pool) {
  if (width < 1 || height < 1 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return nullptr;
  std::vector<std::uint8_t> bgra(rgba.size());
  std::atomic<bool> hasAlpha = false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  pool.parallelFor(height, [&](int begin, int end) {
    // Collected locally and published once per band, so the threads do not contend for the shared
    // flag at each pixel.
    bool translucent = false;
    for (std::size_t i = begin * rowBytes; i < end * rowBytes; i += 4) {
      bgra[i] = rgba[i + 2];
      bgra[i + 1] = rgba[i + 1];
      bgra[i + 2] = rgba[i];
      bgra[i + 3] = rgba[i + 3];
      translucent = translucent || rgba[i + 3] != 255;
    }
    // Bands only ever set the flag and never clear it, so an opaque band cannot undo what a
    // translucent one found.
    if (translucent) hasAlpha = true;
  });
  auto made = ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                                 std::move(bgra), {}, hasAlpha);
  return made ? *made : nullptr;
}

// Makes the cached colour and nearness match this photo, and returns at once when they already do.
// A null source or a failed decode returns false before any member is changed, so the earlier
// cache stays usable.
bool KelmoraDepthAwareRenderer::ensureCache(const std::string& photoID, const ImageBitmapRef& source,
                                            const KelmoraDisparityMap& map) {
  if (!source) return false;
  const auto [w, h] =
      KelmoraDepthSizing::fitted(source->width(), source->height(), KelmoraDepthSizing::interactiveLongEdge);
  const std::string key = cacheKeyFor(photoID, source->width(), source->height(), w, h, map);
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  // The buffer sizes are checked as well as the key, so a matching key alone is not enough to skip
  // the rebuild.
  if (key == cacheKey_ && color_.size() == pixels * 4 && nearness_.size() == pixels) return true;
  auto decoded = decode(*source, w, h);
  if (!decoded) return false;
  const bool isDepth = holdsDepth(map);
  std::vector<float> nearness(pixels);
  // Each pixel is sampled on its own, so the row bands can run in any order.
  pool_.parallelFor(h, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < w; ++x) {
        // Sampled at the pixel's centre: with w = 4 the columns lie at 0.125, 0.375, 0.625 and
        // 0.875. The point is then turned into the map's stored orientation, since the map may be
        // rotated or mirrored against the picture.
        const DepthPoint display{(x + 0.5) / w, (y + 0.5) / h};
        const float v =
            KelmoraMapSample::bilinear(map.values, map.width, map.height,
                                       KelmoraDepthOrientation::storedPoint(display, map.orientation));
        // Depth is negated so that a greater value means nearer for both kinds of map, and later
        // steps need only one comparison. blurParams flips the focus value to match.
        nearness[static_cast<std::size_t>(y) * w + x] = isDepth ? -v : v;
      }
    }
  });
  color_ = std::move(*decoded);
  nearness_ = std::move(nearness);
  // Built from the nearness member, so it has to come after the new values have been moved in.
  nearnessTiles_.build(nearness_, w, h);
  // The gather reads the colour as planes of floats: kept in the memory of the previous photo's when
  // the size allows, and a new block first touched by the bands that fill it, never zeroed before.
  if (colorPlanesCapacity_ < 3 * pixels) {
    colorPlanes_ = std::make_unique_for_overwrite<float[]>(3 * pixels);
    colorPlanesCapacity_ = 3 * pixels;
  }
  // Kept apart from the capacity: a smaller photo uses only the front of a larger block, and the
  // gather must be given just that part.
  colorPlanesSize_ = 3 * pixels;
  pool_.parallelFor(h, [&](int begin, int end) {
    for (std::size_t i = static_cast<std::size_t>(begin) * w; i < static_cast<std::size_t>(end) * w; ++i) {
      // The layout is all red values, then all green, then all blue, so pixel i's green is at
      // pixels + i. Alpha stays in the byte cache only.
      for (int c = 0; c < 3; ++c) colorPlanes_[c * pixels + i] = color_[i * 4 + c];
    }
  });
  width_ = w;
  height_ = h;
  // Set last, once everything the key stands for is in place.
  cacheKey_ = key;
  return true;
}

// Estimates how far values may stray from the focus and still count as sharp: three times the
// median absolute deviation around the focus point, held between 5% and 12% of the span. With a
// span of 1, a deviation of 0.03 gives 0.09, 0.01 is raised to 0.05 and 0.1 is cut to 0.12. It
// reads raw map values, as their sign does not affect a deviation.
float KelmoraDepthAwareRenderer::focusTolerance(const KelmoraDisparityMap& map,
                                                const KelmoraDepthEdit& edit) {
  const float s = spanOf(map);
  std::vector<float> samples;
  if (map.width > 0 && map.height > 0 &&
      map.values.size() >= static_cast<std::size_t>(map.width) * map.height) {
    const DepthPoint stored =
        KelmoraDepthOrientation::storedPoint(edit.focusPointNormalized, map.orientation);
    // A focus point outside the picture is pulled to the nearest map edge.
    const int cx = std::clamp(static_cast<int>(std::round(stored.x * (map.width - 1))), 0, map.width - 1);
    const int cy = std::clamp(static_cast<int>(std::round(stored.y * (map.height - 1))), 0, map.height - 1);
    // An 11 by 11 window, cut off at the map's borders; in a corner of a large map it shrinks to 6
    // by 6.
    for (int y = std::max(cy - 5, 0); y <= std::min(cy + 5, map.height - 1); ++y) {
      for (int x = std::max(cx - 5, 0); x <= std::min(cx + 5, map.width - 1); ++x) {
        const float v = map.values[static_cast<std::size_t>(y) * map.width + x];
        // Values that are not finite are left out; a NaN would also break the ordering that
        // std::sort depends on.
        if (std::isfinite(v)) samples.push_back(v);
      }
    }
  }
  float estimate = 0;
  // With no usable samples the estimate stays 0 and the lower bound of 5% applies.
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    const float median = samples[samples.size() / 2];
    // The samples are overwritten by their distances from the median, so they must be sorted again
    // before the second median is read.
    for (float& v : samples) v = std::fabs(v - median);
    std::sort(samples.begin(), samples.end());
    estimate = samples[samples.size() / 2] * 3;
  }
  return std::min(std::max(estimate, 0.05f * s), 0.12f * s);
}

// Translates the user's edit into the numbers the blur works with, in the same nearer-is-greater
// convention as the cached nearness.
KelmoraDepthBlurParams KelmoraDepthAwareRenderer::blurParams(const KelmoraDisparityMap& map,
                                                             const KelmoraDepthEdit& edit) {
  KelmoraDepthBlurParams params;
  params.focus = holdsDepth(map) ? -edit.focusDisparity : edit.focusDisparity;
  params.tolerance = focusTolerance(map, edit);
  // A strength that is not a number counts as the default, as in the workspace's own compositions.
  const float strength =
      std::isnan(edit.blurStrengthScale) ? 1.0f : std::clamp(edit.blurStrengthScale, 0.25f, 1.5f);
  // An aperture that is not a number counts as 1.4, the low end of the accepted range. The test
  // comes first because std::clamp would let a NaN through.
  const float aperture = std::isnan(edit.aperture) ? 1.4f : std::clamp(edit.aperture, 1.4f, 16.0f);
  // Strength can scale the curve's radius up to 1.5 times, so the limit is applied after the
  // scaling.
  params.maxRadius =
      std::min(KelmoraDepthApertureCurve::interpolated(aperture) * strength, KelmoraDepthGather::radiusLimit);
  params.span = spanOf(map);
  return params;
}

// Writes the refocused picture in two stages: every pixel gathers its own colour, then near pixels
// spread over their neighbours. It needs a filled cache and a radius and kind for each cached
// pixel. The second stage changes what the first wrote, so the gather must be complete before it
// starts.
void KelmoraDepthAwareRenderer::composite(std::span<const float> radius, std::span<const std::int8_t> kind,
                                          bool anyNear, float largestRadius, float tolerance,
                                          std::vector<std::uint8_t>& out) {
  const int w = width_, h = height_;
  out.resize(color_.size());
  // The gather reads only the cache and writes each pixel once, so the bands may run in any order
  // and be of any size: narrow ones share the uneven work (blurred rows cost far more than sharp
  // ones) evenly between the threads.
  pool_.parallelFor(
      h,
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const std::size_t row = static_cast<std::size_t>(y) * w;
          KelmoraDepthGather::gatherRow(color_, nearness_, {colorPlanes_.get(), colorPlanesSize_},
                                        &nearnessTiles_, w, h, y, &radius[row], &kind[row], tolerance,
                                        &out[row * 4]);
        }
      },
      {}, kGatherBandRows);
  // With no near pixel there is nothing to spill, and the gathered picture is final.
  if (!anyNear) return;
  // Each band of target rows takes the spill of every near pixel whose taps can reach it, visited in
  // row order: each target's sums are added in the order of one pass over the whole image, whatever
  // runs the bands. Wide bands keep the rows scanned twice (the reach above and below) few.
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  // Resizing does not clear what an earlier render left in these planes; each band zeroes its own
  // rows before it adds to them.
  for (auto* plane : {&spillR_, &spillG_, &spillB_, &spillW_}) plane->resize(pixels);
  const KelmoraDepthGather::Spill spill{spillR_, spillG_, spillB_, spillW_};
  // One row more than the rounded-up radius: 7.3 gives 9. A radius above the limit, or one that is
  // not a number, fails the comparison and makes each band scan the whole height.
  const int reach =
      largestRadius <= KelmoraDepthGather::radiusLimit ? static_cast<int>(std::ceil(largestRadius)) + 1 : h;
  pool_.parallelFor(
      h,
      [&](int begin, int end) {
        const std::size_t first = static_cast<std::size_t>(begin) * w,
                          last = static_cast<std::size_t>(end) * w;
        for (auto* plane : {&spillR_, &spillG_, &spillB_, &spillW_})
          std::fill(plane->begin() + first, plane->begin() + last, 0.0f);
        // Near pixels outside the band can still spill into it: for rows 128 to 255 and a reach of
        // 9, rows 119 to 264 are scanned if the picture has them.
        for (int y = std::max(begin - reach, 0); y < std::min(end + reach, h); ++y) {
          for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (kind[i] != 1) continue;
            // The band's limits go along so that the spill lands only in rows this task has
            // cleared; neighbouring bands handle their own share of the same pixel.
            KelmoraDepthGather::splatPixel(color_, nearness_, w, h, x, y, {radius[i], kind[i]}, tolerance,
                                           spill, begin, end);
          }
        }
        // Runs only after the band's sums are complete, and blends them over the gathered colour
        // in place.
        for (std::size_t i = first; i < last; ++i) KelmoraDepthGather::compositePixel(spill, i, &out[i * 4]);
      },
      {}, kSpillBandRows);
}

// Blurs a small made-up picture twice and reports whether both results hash alike. The flag limits
// this to the first call on a renderer; later calls return nullopt.
std::optional<std::string> KelmoraDepthAwareRenderer::syntheticDeterminismLog() {
  if (didProveDeterminism_) return std::nullopt;
  didProveDeterminism_ = true;
  constexpr int side = 24;
  std::vector<std::uint8_t> color(side * side * 4);
  std::vector<float> nearness(side * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &color[(y * side + x) * 4];
      // The ramps stay within a byte: at the last index, 23, they reach 207 and 161.
      p[0] = static_cast<std::uint8_t>(9 * x);
      p[1] = static_cast<std::uint8_t>(7 * y);
      p[2] = 40;
      p[3] = 255;
      // Two flat planes with the focus on the left one at 2.4. The left half is therefore sharp
      // and the right half, 1.6 farther away, is far with a weight of (1.6 - 0.05) / 1.6 =
      // 0.96875.
      nearness[y * side + x] = x < 12 ? 2.4f : 0.8f;
    }
  }
  const float curve =
      std::min(KelmoraDepthApertureCurve::interpolated(4.0f), KelmoraDepthGather::radiusLimit);
  // Each run fills a fresh buffer, one pixel after another on the calling thread, and touches
  // neither the pool nor the cached photo.
  auto hashOnce = [&] {
    std::vector<std::uint8_t> out(color.size());
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const float n = nearness[y * side + x];
        const float d = std::fabs(n - 2.4f);
        const float weight = std::clamp((d - 0.05f) / 1.6f, 0.0f, 1.0f);
        const KelmoraDepthGather::PixelBlur blur{
            std::min(weight * curve, KelmoraDepthGather::radiusLimit),
            static_cast<std::int8_t>(d <= 0.05f ? 0 : (n - 2.4f > 0 ? 1 : -1))};
        KelmoraDepthGather::gatherPixel(color, nearness, side, side, x, y, blur, 0.05f,
                                        &out[(y * side + x) * 4]);
      }
    }
    return fnv1a(out);
  };
  const bool match = hashOnce() == hashOnce();
  return std::string("MAC DEPTH AWARE DETERMINISM syntheticMatch=") + (match ? "true" : "false");
}

// Checks that turning a point into stored orientation and back returns it, for orientations 1 to
// 8. The point (0.2, 0.7) matters most: its coordinates differ from each other and from their
// mirror images, so a swapped or flipped axis shows up, which the centre would hide.
bool KelmoraDepthAwareRenderer::orientationInverseHolds() {
  constexpr DepthPoint points[] = {{0.2, 0.7}, {0, 0}, {1, 1}, {0.5, 0.25}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (const DepthPoint& p : points) {
      const DepthPoint back = KelmoraDepthOrientation::displayPoint(
          KelmoraDepthOrientation::storedPoint(p, orientation), orientation);
      if (std::fabs(back.x - p.x) > 0.0001 || std::fabs(back.y - p.y) > 0.0001) return false;
    }
  }
  return true;
}

// Produces one view of a photo with its log lines and timing. The image stays null when the source
// is rejected, or when there is no edit and the view needs one.
KelmoraDepthAwareProduct KelmoraDepthAwareRenderer::render(const std::string& photoID,
                                                           const ImageBitmapRef& source,
                                                           const KelmoraDisparityMap& map,
                                                           const std::optional<KelmoraDepthEdit>& edit,
                                                           KelmoraDepthAwareView view) {
  const auto start = Clock::now();
  KelmoraDepthAwareProduct product;
  // Only the first render carries the two self-check lines, whatever becomes of its source.
  if (auto line = syntheticDeterminismLog()) {
    product.logs.push_back(*line);
    product.logs.push_back(std::string("MAC DEPTH ORIENTATION inverseMatch=") +
                           (orientationInverseHolds() ? "true" : "false"));
  }
  // A missing source counts as 0 by 0, so the size test below rejects it.
  const int sourceWidth = source ? source->width() : 0, sourceHeight = source ? source->height() : 0;
  // The size is tested first, so a picture no larger than a thumbnail never replaces the cached
  // one.
  const bool accepted = std::max(sourceWidth, sourceHeight) > KelmoraDepthSizing::thumbnailLongEdge &&
                        ensureCache(photoID, source, map);
  const std::string sourceLine =
      "MAC DEPTH AWARE SOURCE sourceDimensions=" + size(sourceWidth, sourceHeight) +
      " disparityDimensions=" + size(map.width, map.height) + " outputDimensions=";
  if (!accepted) {
    product.logs.push_back(sourceLine + "0x0 sourceIsAuthoritativeLargePreview=false");
    product.elapsedMs = millisecondsSince(start);
    return product;
  }
  product.logs.push_back(sourceLine + size(width_, height_) + " sourceIsAuthoritativeLargePreview=true");

  // Without an edit there is no focus to blur around: only the original and the alignment view
  // give an image, and the convention and refocus lines are not logged.
  if (!edit) {
    if (view == KelmoraDepthAwareView::original)
      product.image = image(color_, width_, height_);
    else if (view == KelmoraDepthAwareView::alignment)
      product.image =
          image(KelmoraDepthAwareViews::alignmentImage(color_, nearness_, width_, height_, map, {}), width_,
                height_);
    product.elapsedMs = millisecondsSince(start);
    return product;
  }

  const KelmoraDepthBlurParams params = blurParams(map, *edit);
  const std::size_t pixels = nearness_.size();
  radius_.resize(pixels);
  kind_.resize(pixels);
  std::span<float> radius = radius_;
  std::span<std::int8_t> kind = kind_;
  // Done for every view, even the original, because the log line reports the coverages and the
  // largest radius.
  const BlurTally tally = classifyBlur(pool_, nearness_, width_, height_, params, radius, kind);
  const auto& counts = tally.counts;
  const float largest = tally.largest;

  // Holds the diagnostic views. The refocused picture goes into the member bytes_ instead, whose
  // memory is kept for the next render.
  std::vector<std::uint8_t> bytes;
  switch (view) {
    case KelmoraDepthAwareView::refocused:
      // The near count tells the compositor whether the spill stage is needed, and the largest
      // radius how far that stage must look.
      composite(radius, kind, counts[2] > 0, largest, params.tolerance, bytes_);
      break;
    case KelmoraDepthAwareView::original:
      bytes = color_;
      break;
    case KelmoraDepthAwareView::disparity:
      bytes = KelmoraDepthAwareViews::disparityView(nearness_, params.focus, params.span, params.tolerance);
      break;
    case KelmoraDepthAwareView::coc:
      bytes = KelmoraDepthAwareViews::cocView(kind, radius, params.maxRadius);
      break;
    case KelmoraDepthAwareView::nearCoc:
      bytes = KelmoraDepthAwareViews::sideView(kind, radius, params.maxRadius, 1);
      break;
    case KelmoraDepthAwareView::farCoc:
      bytes = KelmoraDepthAwareViews::sideView(kind, radius, params.maxRadius, -1);
      break;
    case KelmoraDepthAwareView::focusBand:
      bytes = KelmoraDepthAwareViews::focusBandView(radius, params.maxRadius);
      break;
    case KelmoraDepthAwareView::alignment:
      bytes = KelmoraDepthAwareViews::alignmentImage(color_, nearness_, width_, height_, map, edit);
      break;
  }

  product.logs.push_back(conventionLine(map));
  // Logged before the bitmap is made, so the time in this line covers the blur work alone and
  // elapsedMs below is the full figure.
  product.logs.push_back(refocusLine(photoID, map, *edit, params, tally, pixels, start));
  product.image = image(view == KelmoraDepthAwareView::refocused ? bytes_ : bytes, width_, height_, pool_);
  product.elapsedMs = millisecondsSince(start);
  return product;
}

}  // namespace kelmora

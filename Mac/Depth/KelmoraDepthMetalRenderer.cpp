/*
 * Runs a three-pass depth refocus on the CPU pool and hands back the picture with its log lines
 * and timings. A render checks readiness and buffer sizes, sizes the working arrays, copies the
 * photo in when its key is new, derives the blur values and then runs gather, splat and composite.
 * The passes work on member arrays shared between calls, so ensureTextures has to come before
 * uploadOnce, and both before runPasses. An early exit returns the log lines gathered so far, with
 * no image, texture or timing.
 */
#include "Mac/Depth/KelmoraDepthMetalRenderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"
#include "Mac/Depth/KelmoraDepthGather.hpp"

namespace kelmora {

namespace {

// Edge of a square tile in pixels. threadgroups counts tiles with it and runPasses walks them with
// it, so both have to use the same value or part of the image would stay undrawn.
constexpr int kTile = 16;
// A std::string of static storage: g++ 12 at -O3 takes a temporary's inlined copy into the log for an
// access past its end (-Warray-bounds).
const std::string& initFailure() {
  static const std::string line = "MAC DEPTH METAL INIT success=false fallback=reference";
  return line;
}

using Steady = std::chrono::steady_clock;

// Uses the steady clock, which system time changes do not move, and truncates: 0.9 ms is reported
// as 0.
std::int64_t millisecondsSince(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// Wall-clock seconds with their fraction, for the submitted and completed timestamps stored in the
// timing record.
double secondsSinceEpoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Takes the blur values back out of the kernel record, leaving out its size, so the passes and the
// record work from the same four numbers.
KelmoraDepthBlurParams blurParamsOf(const KelmoraDepthKernelParams& p) {
  return {p.focus, p.tolerance, p.span, p.maxRadius};
}

// The map's percentiles beside the nearness under the focus point.
std::string rangeLine(const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit,
                      std::span<const float> depth, int w, int h) {
  // Scaling by w − 1 puts 1.0 on the last column: with w = 101, x = 0.25 gives column 25. The
  // clamp keeps a focus point outside 0…1 on the map's edge, and it needs w and h of at least 1,
  // which render has checked before it calls this.
  const int ix = std::clamp(static_cast<int>(std::round(edit.focusPointNormalized.x * (w - 1))), 0, w - 1);
  const int iy = std::clamp(static_cast<int>(std::round(edit.focusPointNormalized.y * (h - 1))), 0, h - 1);
  char range[200];
  std::snprintf(range, sizeof range,
                "MAC METAL DEPTH RANGE cpuP05=%.4f cpuP50=%.4f cpuP95=%.4f gpuSampleAtTap=na "
                "cpuSampleAtTap=%.4f delta=na",
                map.percentileLow, map.percentileMid, map.percentileHigh,
                depth[static_cast<std::size_t>(iy) * w + ix]);
  return range;
}

}  // namespace

KelmoraDepthMetalRenderer::KelmoraDepthMetalRenderer(ComputePool& pool,
                                                     std::shared_ptr<const KelmoraDepthDevice> device)
    : pool_(pool), device_(std::move(device)) {
  // Stays false without a device or a function table. With a table, one name that is absent or not
  // a compute function is enough to turn it false again.
  bool functions = false;
  if (device_) {
    queue_ = device_->makeCommandQueue();
    if (const KelmoraDepthLibrary* library = device_->defaultLibrary()) {
      functions = true;
      for (const char* name : {"kelmoraDepthGather", "kelmoraDepthSplat", "kelmoraDepthComposite"}) {
        const KelmoraDepthFunction* f = library->function(name);
        functions = functions && f && f->kind == KelmoraDepthFunction::Kind::compute;
      }
    }
  }
  // Built after the queue because it is handed both. It is made even without a device, so
  // display() has an object to return when the renderer is not ready.
  display_ = std::make_shared<KelmoraDepthDisplaySurface>(device_, queue_);
  // Decided once, here: nothing later in the class changes it. The tap table must also hold
  // exactly tapCount entries, the number that the timing record reports as its sample count.
  ready_ =
      device_ && queue_ && functions && KelmoraDepthGather::taps().size() == KelmoraDepthGather::tapCount;
}

std::string KelmoraDepthMetalRenderer::initLine() const {
  // Leaving early also guards the line below, since ready_ implies a device whose name can be
  // read.
  if (!ready_) return initFailure();
  return "MAC DEPTH METAL INIT success=true device=" + device_->name() +
         " color=rgba8Unorm disparity=r32Float output=rgba8Unorm";
}

std::pair<int, int> KelmoraDepthMetalRenderer::threadgroups(int width, int height) {
  // Division rounded up, so a partly filled tile still counts: a width of 100 gives 115 / 16 = 7
  // tiles, the last one 4 pixels wide, while 96 gives exactly 6.
  return {(width + kTile - 1) / kTile, (height + kTile - 1) / kTile};
}

KelmoraDepthKernelParams KelmoraDepthMetalRenderer::params(const KelmoraDisparityMap& map,
                                                           const KelmoraDepthEdit& edit, int width,
                                                           int height) {
  // The blur values come from the reference renderer's own calculation, so both renderers focus
  // and blur by the same numbers.
  const KelmoraDepthBlurParams blur = KelmoraDepthAwareRenderer::blurParams(map, edit);
  return {blur.focus,
          blur.tolerance,
          blur.span,
          blur.maxRadius,
          static_cast<std::uint32_t>(width),
          static_cast<std::uint32_t>(height)};
}

bool KelmoraDepthMetalRenderer::ensureTextures(int width, int height) {
  if (width < 1 || height < 1) return false;
  // An unchanged size keeps the pixels, the uploaded key and the write index, which is what lets a
  // second edit of the same photo skip the upload.
  if (width == textureWidth_ && height == textureHeight_ && !colorTexture_.empty() &&
      !depthTexture_.empty() && outputTextures_.size() == 2)
    return true;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  colorTexture_.assign(pixels * 4, 0);
  depthTexture_.assign(pixels, 0);
  gatheredTexture_.assign(pixels * 4, 0);
  outputTextures_.assign(2, std::vector<std::uint8_t>(pixels * 4, 0));
  for (auto* buffer : {&spillR_, &spillG_, &spillB_, &spillW_}) buffer->assign(pixels, 0);
  writeIndex_ = 0;
  textureWidth_ = width;
  textureHeight_ = height;
  // The input arrays were just zeroed, so the old key no longer describes them. If it stayed,
  // uploadOnce could meet the same key again, skip the copy and leave the passes reading zeros.
  uploadedKey_.clear();
  return true;
}

void KelmoraDepthMetalRenderer::uploadOnce(const std::string& key,
                                           const KelmoraDepthComputeBuffers& buffers) {
  // Only the key is compared, not the pixels, so changed buffers under an unchanged key are not
  // picked up. The copies below do no size check of their own: they rely on render having matched
  // the buffers to the size given to ensureTextures.
  if (key == uploadedKey_) return;
  std::copy(buffers.color.begin(), buffers.color.end(), colorTexture_.begin());
  std::copy(buffers.nearness.begin(), buffers.nearness.end(), depthTexture_.begin());
  uploadedKey_ = key;
  ++uploadCount_;
}

void KelmoraDepthMetalRenderer::runPasses(const KelmoraDepthKernelParams& kernel,
                                          const KelmoraDepthBlurParams& blur, int groupsX, int groupsY,
                                          const KelmoraDepthGather::Spill& spill,
                                          std::vector<std::uint8_t>& output) {
  const int w = static_cast<int>(kernel.width), h = static_cast<int>(kernel.height);
  // Every tile of a row of tiles writes only its own pixels, so the rows of tiles run in parallel.
  auto forEachTile = [&](auto&& pixel) {
    pool_.parallelFor(
        groupsY,
        [&](int begin, int end) {
          for (int gy = begin; gy < end; ++gy) {
            for (int gx = 0; gx < groupsX; ++gx) {
              // The minimum cuts edge tiles to the image: with w = 100, tile 6 covers x from 96 to
              // 99 instead of running on to 111.
              for (int y = gy * kTile; y < std::min((gy + 1) * kTile, h); ++y) {
                for (int x = gx * kTile; x < std::min((gx + 1) * kTile, w); ++x) pixel(x, y);
              }
            }
          }
        },
        {}, 1);
  };
  // Gather reads the input arrays and writes to a separate one, so a tile's result cannot depend
  // on which tiles finished before it.
  forEachTile([&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    KelmoraDepthGather::gatherPixel(colorTexture_, depthTexture_, w, h, x, y,
                                    KelmoraDepthGather::blurOf(depthTexture_[i], blur), kernel.tolerance,
                                    &gatheredTexture_[i * 4]);
  });
  // The spill arrays still hold the previous render's sums. Splatting adds to them, so without
  // this reset the near-field light would build up from one render to the next.
  for (auto* buffer : {&spillR_, &spillG_, &spillB_, &spillW_})
    std::fill(buffer->begin(), buffer->end(), 0.0f);
  // A GPU adds into the spill with atomics in any order; here the near pixels spill in row order so
  // the sums, and the picture, come out the same every time.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      KelmoraDepthGather::splatPixel(colorTexture_, depthTexture_, w, h, x, y,
                                     KelmoraDepthGather::blurOf(depthTexture_[i], blur), kernel.tolerance,
                                     spill);
    }
  }
  // Composite starts only after the whole splat, because a pixel's sums can still grow until the
  // last near pixel has spilled. It works in place on the output, hence the copy of the gathered
  // pixel first.
  forEachTile([&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    std::copy_n(&gatheredTexture_[i * 4], 4, &output[i * 4]);
    KelmoraDepthGather::compositePixel(spill, i, &output[i * 4]);
  });
}

KelmoraDepthComputeProduct KelmoraDepthMetalRenderer::render(const std::string& photoID,
                                                             const ImageBitmapRef& source,
                                                             const KelmoraDisparityMap& map,
                                                             const KelmoraDepthEdit& edit,
                                                             const KelmoraDepthComputeBuffers& buffers) {
  KelmoraDepthComputeProduct product;
  // Logged by the first call whether or not the renderer is ready, so a caller that gets no image
  // still learns why, once per renderer.
  if (!didLogInit_) {
    didLogInit_ = true;
    product.logs.push_back(initLine());
  }
  if (!ready_) return product;
  const int w = buffers.width, h = buffers.height;
  // A zero or negative size becomes 0 here, before a negative number could turn into a huge
  // unsigned count.
  const std::size_t pixels = w > 0 && h > 0 ? static_cast<std::size_t>(w) * h : 0;
  // ensureTextures stands last so that mismatched buffers are turned away before it can resize the
  // arrays or clear the uploaded key.
  if (pixels == 0 || buffers.color.size() != pixels * 4 || buffers.nearness.size() != pixels ||
      !ensureTextures(w, h)) {
    product.logs.push_back(initFailure());
    return product;
  }

  // A missing source bitmap is allowed and enters the key as 0 × 0; the pixels themselves come
  // from the buffers.
  uploadOnce(KelmoraDepthAwareRenderer::cacheKeyFor(photoID, source ? source->width() : 0,
                                                    source ? source->height() : 0, w, h, map),
             buffers);
  if (!didLogConvention_) {
    didLogConvention_ = true;
    product.logs.push_back("MAC DEPTH METAL CONVENTION type=" + map.typeFourCC +
                           " higherValueIsNearer=" + (map.isDepth() ? "false" : "true") +
                           " kernelNearness=largerIsCloser space=display");
  }

  const auto toleranceStart = Steady::now();
  const KelmoraDepthKernelParams kernel = params(map, edit, w, h);
  const std::int64_t toleranceMs = millisecondsSince(toleranceStart);
  const KelmoraDepthBlurParams blur = blurParamsOf(kernel);

  const auto encodeStart = Steady::now();
  const auto [groupsX, groupsY] = threadgroups(w, h);
  // The reference stays bound to this buffer when writeIndex_ flips after the passes, so the image
  // made further down reads the pixels just drawn and not the other buffer.
  std::vector<std::uint8_t>& output = outputTextures_[writeIndex_];
  const KelmoraDepthGather::Spill spill{spillR_, spillG_, spillB_, spillW_};
  const std::int64_t encodeMs = millisecondsSince(encodeStart);

  const double submittedAt = secondsSinceEpoch();
  runPasses(kernel, blur, groupsX, groupsY, spill, output);
  const double completedAt = secondsSinceEpoch();
  writeIndex_ = 1 - writeIndex_;

  product.logs.push_back(rangeLine(map, edit, depthTexture_, w, h));

  KelmoraDepthMetalTiming timing;
  timing.encodeMs = encodeMs;
  // Covers all three passes, although they run on the processor; encodeMs covers only the tile
  // count and the choice of buffers.
  timing.gpuMs = KelmoraDepthMetalTiming::gpuMilliseconds(submittedAt, completedAt);
  timing.outputWidth = w;
  timing.outputHeight = h;
  timing.sampleCount = KelmoraDepthGather::tapCount;
  timing.submittedAt = submittedAt;
  timing.gpuCompletedAt = completedAt;
  timing.statsCacheHit = true;
  timing.focusToleranceMs = toleranceMs;
  timing.totalCpuPrepMs = toleranceMs;
  product.timing = timing;
  product.image = KelmoraDepthAwareRenderer::image(output, w, h);
  // The device can be used without a check because ready_ was tested at the top.
  if (display_->available() && product.image)
    product.texture = KelmoraDepthTexture::wrapping(product.image, device_->registryID());
  return product;
}

}  // namespace kelmora

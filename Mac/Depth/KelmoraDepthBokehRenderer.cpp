/*
 * Refocuses a photo by its depth map, splitting the work into a slow preparation and a quick
 * composition. Preparation turns the preview into linear colour, upright disparity, three blur
 * levels and a protection map, and stores the frame twice: as soon as the blur levels exist, and
 * again with the protection. A render looks that frame up and composes it or draws an overlay; the
 * depth-aware modes bypass it and work from the reference renderer's own photo cache. stateLock_
 * guards the prepared frames and their order, scratchLock_ the planes reused by the matte
 * composition. Frames are handed out as shared references, so one dropped from the cache lives on
 * until its render ends.
 */
#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "Mac/Depth/KelmoraDepthDiagnostics.hpp"
#include "Mac/Depth/KelmoraDepthPlanes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/PixelOperations.hpp"
#include "Shared/Depth/KelmoraDepthKernels.hpp"
#include "Shared/Depth/KelmoraDepthSizing.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {

namespace {

using Clock = KelmoraDepthPlanes::Clock;
using KelmoraDepthPlanes::since;

// Index i here is levels[i] of a prepared frame, softest blur first. The compositions and
// prepare() test for exactly three levels, so a change in the number of radii must be carried
// through to those tests and to the indices they use.
constexpr float kPyramidRadii[3] = {8, 16, 30};
constexpr float kPlateRadius = 30;

// One flag for the whole process, shared by every renderer instance.
std::atomic<bool> didLogMatteKernels{false};

// An empty callback means that nobody can cancel, so the work counts as current.
bool current(const KelmoraDepthBokehRenderer::StillCurrent& stillCurrent) {
  return !stillCurrent || stillCurrent();
}

// Three linear colour channels of a bitmap; an alpha channel is dropped (its colour is premultiplied,
// which reads as composited over black).
std::optional<FloatImage> linearColour(const ImageBitmap& bitmap, ComputePool& pool) {
  auto linear = FloatBitmapConversion::linearFromBitmap(bitmap, pool);
  // A failed conversion passes through here as none, and three channels need no copy.
  if (!linear || linear->channels() == 3) return linear;
  FloatImage rgb(linear->width(), linear->height(), 3);
  for (int c = 0; c < 3; ++c) rgb.setPlane(c, linear->plane(c));
  return rgb;
}

// The blur strength's share of the gain: a stronger blur reaches full strength nearer the focus.
float strengthOf(const KelmoraDepthEdit& edit) {
  // NaN is caught first because std::clamp would return it unchanged and it would spread through
  // the gain into every pixel. A scale of 2 gives 1.5, one of 0.1 gives 0.25.
  return std::isnan(edit.blurStrengthScale) ? 1.0f : std::clamp(edit.blurStrengthScale, 0.25f, 1.5f);
}

// The mask of the depth-only composition at the frame's size: the map's mask grid scaled onto it.
std::optional<FloatImage> depthMask(const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit, int width,
                                    int height, ComputePool& pool) {
  // The mask is computed at the map's own resolution and only then scaled to the frame. An empty
  // grid gives none, and the caller then shows the sharp image.
  const FloatImage grid =
      KelmoraDepthDiagnostics::depthMaskGrid(map, edit.focusDisparity, edit.aperture, strengthOf(edit));
  if (grid.empty()) return std::nullopt;
  return ImageResampling::bilinear(grid, width, height, pool);
}

// edgeMs is a constant 0 because a render builds no edges: that work is done in prepare() and
// timed in the frame's preparePerf.
std::string renderLine(std::string_view mode, float aperture, std::int64_t totalMs, std::int64_t composeMs) {
  return "MAC DEPTH MATTE RENDER mode=" + std::string(mode) +
         " aperture=" + KelmoraDepthPlanes::fixed(aperture, 1) + " totalMs=" + std::to_string(totalMs) +
         " edgeMs=0 compositeMs=" + std::to_string(composeMs);
}

// Added to the log by the depth-aware paths when the chosen overlay has no reference view, since
// they draw the refocused photo in its place.
constexpr const char* kMattesIgnored = "MAC DEPTH AWARE MATTES ignored=true";

// `image` itself when it has this shape, else a new image of it in its place.
FloatImage& shaped(FloatImage& image, int width, int height, int channels) {
  // Reused memory keeps the pixels of the previous render, so whoever calls this must write every
  // channel of every pixel before reading any.
  if (image.width() != width || image.height() != height || image.channels() != channels)
    image = FloatImage(width, height, channels);
  return image;
}

// The preview as linear colour at the interactive size into `planes.sharp`, and the bitmap the frame
// shows; the interactive size, or none when the preview cannot be converted or scaled.
std::optional<std::pair<int, int>> sharpPlane(const ImageBitmapRef& preview, ComputePool& pool,
                                              PreparedDepthFrame& frame, PreparedDepthPlanes& planes) {
  const int sourceWidth = preview->width(), sourceHeight = preview->height();
  auto linear = linearColour(*preview, pool);
  if (!linear) return std::nullopt;
  const auto [w, h] =
      KelmoraDepthSizing::fitted(sourceWidth, sourceHeight, KelmoraDepthSizing::interactiveLongEdge);
  // A preview already at the fitted size skips the resampling, and its own bitmap is then shown as
  // it is.
  if (w != sourceWidth || h != sourceHeight) {
    auto fitted = ImageResampling::lanczos3(*linear, w, h, pool);
    if (!fitted) return std::nullopt;
    planes.sharp = std::move(*fitted);
    // The shown bitmap is made from the scaled plane so that it matches the composed frames in
    // size. If that fails the original preview stands in, and the preparation goes on because the
    // compositions read only planes.sharp.
    frame.preview = FloatBitmapConversion::opaqueBitmap(planes.sharp, pool);
    if (!frame.preview) frame.preview = preview;
  } else {
    planes.sharp = std::move(*linear);
    frame.preview = preview;
  }
  return std::pair{w, h};
}

// The blur levels of the sharp plane, in the memory of `recycled` levels where there is some.
void buildPyramid(PreparedDepthPlanes& planes, std::vector<FloatImage>& recycled, ComputePool& pool) {
  // Each level is blurred straight from the sharp plane, not from the level before, so the radii
  // do not add up. A blur that fails adds no level; the list then falls short of three and
  // prepare() stops before storing anything.
  for (std::size_t i = 0; i < std::size(kPyramidRadii); ++i) {
    FloatImage level = i < recycled.size() ? std::move(recycled[i]) : FloatImage();
    if (GaussianBlur::applyInto(planes.sharp, kPyramidRadii[i], level, pool))
      planes.levels.push_back(std::move(level));
  }
}

// What the prepared frame holds, roughly, in bytes.
std::string cacheLine(const std::string& shortID, int w, int h, const KelmoraDisparityMap& map,
                      const KelmoraMatteSet& mattes) {
  // Widened before the multiplication, so that large sizes cannot overflow an int.
  const std::int64_t pixels = static_cast<std::int64_t>(w) * h;
  std::int64_t matteBytes = 0;
  for (const auto* matte : {&mattes.portrait, &mattes.hair, &mattes.skin, &mattes.glasses, &mattes.teeth}) {
    if (*matte) matteBytes += 4 * static_cast<std::int64_t>((*matte)->values.size());
  }
  // Estimates by formula, not measured sizes. A frame of 1000 × 1000 counts 4,000,000 bytes of
  // preview, 12,000,000 of blur for three levels, and a further 16 bytes per pixel that appear
  // only in the total, which is what four float channels such as the protection map take.
  const std::int64_t previewBytes = pixels * 4, depthBytes = 4 * static_cast<std::int64_t>(map.values.size()),
                     blurBytes = pixels * 4 * 3;
  const std::int64_t total = previewBytes + depthBytes + matteBytes + blurBytes + pixels * 16;
  return "MAC DEPTH CACHE image=" + shortID + " preview=" + std::to_string(w) + "x" + std::to_string(h) +
         " previewBytes=" + std::to_string(previewBytes) + " depthBytes=" + std::to_string(depthBytes) +
         " matteBytes=" + std::to_string(matteBytes) + " blurBytes=" + std::to_string(blurBytes) +
         " totalApproxBytes=" + std::to_string(total);
}

}  // namespace

KelmoraDepthBokehRenderer::KelmoraDepthBokehRenderer(ComputePool& pool)
    : pool_(pool), depthAware_(pool), depthMetal_(pool) {}

// Takes the last non-empty piece between colons and cuts it to eight characters: "a:ABCDEF123456:"
// gives "ABCDEF12", as the empty piece after the final colon is passed over. An id made of colons
// alone has no such piece and is used whole.
std::string KelmoraDepthBokehRenderer::shortID(std::string_view id) {
  std::string_view last;
  std::size_t start = 0;
  // start may equal the length after a trailing colon; substr accepts that position and returns an
  // empty piece, which ends the loop.
  while (start <= id.size()) {
    const std::size_t colon = id.find(':', start);
    const std::string_view piece =
        id.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!piece.empty()) last = piece;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (last.empty()) last = id;
  return std::string(last.substr(0, 8));
}

std::optional<std::string> KelmoraDepthBokehRenderer::matteKernelLog() {
  // exchange returns the previous value in one atomic step, so of several threads arriving
  // together just one gets the line.
  if (didLogMatteKernels.exchange(true)) return std::nullopt;
  // The kernels are plain functions of this program, so all three are always there.
  return "MAC DEPTH MATTE KERNEL farMask=true unpremult=true refocus=true";
}

// The first flag tells that the blur levels are ready, the second that the protection map is there
// too. Between the two stores of prepare() the answer is {true, false}. A frame made from a
// preview of another size counts as absent.
std::pair<bool, bool> KelmoraDepthBokehRenderer::frameStatus(const std::string& id, int sourceWidth,
                                                             int sourceHeight) const {
  std::lock_guard guard(stateLock_);
  auto found = prepared_.find(id);
  if (found == prepared_.end() || found->second->sourceWidth != sourceWidth ||
      found->second->sourceHeight != sourceHeight)
    return {false, false};
  return {!found->second->planes->levels.empty(), found->second->protection.has_value()};
}

void KelmoraDepthBokehRenderer::clearPrepared() {
  std::lock_guard guard(stateLock_);
  // A render in progress keeps its frame through its own reference. The map and the order list
  // must be emptied together, since store() evicts by the ids in the list.
  prepared_.clear();
  preparedOrder_.clear();
}

std::shared_ptr<const PreparedDepthFrame> KelmoraDepthBokehRenderer::frame(const std::string& id) const {
  std::lock_guard guard(stateLock_);
  auto found = prepared_.find(id);
  // The reference is copied while the lock is held; recycleOtherFrames() relies on this when it
  // reads a use count of 1 as proof that nobody else can reach the frame.
  return found == prepared_.end() ? nullptr : found->second;
}

// Puts the id at the end of the order, also when it replaces an older frame, and evicts from the
// front. With a limit of 2, storing A, B, A, C leaves A and C. Looking a frame up does not move
// it, so the order is that of storing, not of use.
void KelmoraDepthBokehRenderer::store(const std::string& id,
                                      std::shared_ptr<const PreparedDepthFrame> frame) {
  std::lock_guard guard(stateLock_);
  prepared_[id] = std::move(frame);
  std::erase(preparedOrder_, id);
  preparedOrder_.push_back(id);
  while (preparedOrder_.size() > preparedLimit_) {
    prepared_.erase(preparedOrder_.front());
    preparedOrder_.erase(preparedOrder_.begin());
  }
}

// Strips the other idle frames of their blur levels and one protection map, so that the next
// preparation can write into memory already allocated. Those frames leave the cache for good, even
// when preparedLimit_ would have room for them.
KelmoraDepthBokehRenderer::Recycled KelmoraDepthBokehRenderer::recycleOtherFrames(const std::string& id) {
  Recycled recycled;
  std::lock_guard guard(stateLock_);
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    // Only this cache holds the frame and its planes (a render in progress holds its own reference,
    // and new references are taken only under this lock), so its pixels may be moved out.
    if (it->first == id || it->second.use_count() != 1 || it->second->planes.use_count() != 1) {
      ++it;
      continue;
    }
    // Casting const away is defined here because prepare() creates both objects as non-const and
    // shares them as const only afterwards.
    auto& planes = const_cast<PreparedDepthPlanes&>(*it->second->planes);
    for (FloatImage& level : planes.levels) recycled.levels.push_back(std::move(level));
    auto& frame = const_cast<PreparedDepthFrame&>(*it->second);
    // One protection map is enough for the one frame about to be built; those of further frames
    // are freed with them.
    if (frame.protection && recycled.protection.empty()) recycled.protection = std::move(*frame.protection);
    // The id must leave the order list before the map entry goes, because it->first refers into
    // that entry. The entry itself has to go, as its levels have been moved out and a render would
    // find them empty.
    std::erase(preparedOrder_, it->first);
    it = prepared_.erase(it);
  }
  return recycled;
}

bool KelmoraDepthBokehRenderer::keepsPrepared(const std::string& id, int sourceWidth,
                                              int sourceHeight) const {
  std::lock_guard guard(stateLock_);
  if (auto found = prepared_.find(id); found != prepared_.end()) {
    const PreparedDepthFrame& cached = *found->second;
    // At equal size only a finished frame is kept. One that still lacks its protection map, for
    // instance after a cancelled preparation, is prepared anew.
    if (cached.protection && cached.sourceWidth == sourceWidth && cached.sourceHeight == sourceHeight)
      return true;
    // A frame from a larger preview is kept rather than replaced by a coarser one.
    if (std::max(sourceWidth, sourceHeight) < std::max(cached.sourceWidth, cached.sourceHeight)) return true;
  }
  return false;
}

// Works in stages and asks stillCurrent between them, so that a photo the user has left costs no
// more than the stage under way. A result without logs means that the frame was already there or
// that the work was given up.
KelmoraDepthRenderResult KelmoraDepthBokehRenderer::prepare(
    const std::string& id, const ImageBitmapRef& preview, const KelmoraDisparityMap& map,
    const KelmoraMatteSet& mattes, const StillCurrent& stillCurrent, const std::function<void()>& onPyramid) {
  KelmoraDepthRenderResult result;
  if (!current(stillCurrent) || !preview) return result;
  const int sourceWidth = preview->width(), sourceHeight = preview->height();
  // A thumbnail is refused before the cache is looked at, so it can neither be prepared nor
  // disturb an existing frame.
  if (std::max(sourceWidth, sourceHeight) <= KelmoraDepthSizing::thumbnailLongEdge) {
    result.logs.push_back("MAC DEPTH SOURCE photoID=" + shortID(id) + " sourceDimensions=" +
                          std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) +
                          " interactiveDimensions=0x0 sourceAccepted=false reason=filmstripThumb");
    return result;
  }
  if (keepsPrepared(id, sourceWidth, sourceHeight)) return result;

  auto frame = std::make_shared<PreparedDepthFrame>();
  frame->sourceWidth = sourceWidth;
  frame->sourceHeight = sourceHeight;
  auto planes = std::make_shared<PreparedDepthPlanes>();
  const auto size = sharpPlane(preview, pool_, *frame, *planes);
  if (!size) return result;
  const auto [w, h] = *size;

  auto start = Clock::now();
  planes->disparity =
      KelmoraDepthPlanes::oriented(map.values, map.width, map.height, map.orientation, w, h, pool_);
  // Up to this point nothing in the cache has been touched, so giving up here leaves the other
  // photos' frames as they were.
  if (!current(stillCurrent)) return result;
  // Without a disparity image there is nothing to refocus by: the preparation ends. (A blur driven by
  // the photo's own colours in its place would look like refocusing and be nonsense.)
  if (planes->disparity.empty()) {
    result.logs.push_back("MAC DEPTH SOURCE photoID=" + shortID(id) +
                          " sourceDimensions=" + std::to_string(sourceWidth) + "x" +
                          std::to_string(sourceHeight) + " interactiveDimensions=" + std::to_string(w) + "x" +
                          std::to_string(h) + " sourceAccepted=false reason=noDisparity");
    return result;
  }
  frame->preparePerf.orientMapsMs = since(start);

  // Taken only once the disparity is known to exist: recycling destroys other frames and should
  // not happen for a photo that cannot be prepared.
  Recycled recycled = recycleOtherFrames(id);
  start = Clock::now();
  buildPyramid(*planes, recycled.levels, pool_);
  frame->preparePerf.blurPyramidMs = since(start);
  if (!current(stillCurrent) || planes->levels.size() != 3) return result;

  frame->planes = planes;
  // This first store lets a render compose by depth alone while the protection map is still being
  // built.
  store(id, frame);
  // store() has released stateLock_ by now, so the callback may call back into the renderer to
  // look the frame up or render it.
  if (current(stillCurrent) && onPyramid) onPyramid();
  if (!current(stillCurrent)) return result;

  auto built = protection_.build(w, h, planes->disparity, map, mattes, pool_, std::move(recycled.protection));
  // A reference into the result, so the timings filled in below reach the caller without another
  // copy.
  KelmoraDepthPerf& perf = result.perf;
  if (built) {
    perf = built->perf;
    perf.edgeBuildMs = perf.depthEdgeMs + perf.subjectConfidenceMs + perf.subjectBoundaryMs +
                       perf.hairBoundaryMs + perf.hairRefinementMs + perf.finalEdgeMs +
                       perf.mapMaterializationMs;
  }
  // Returns a fresh result because perf has already been written. The frame with the blur levels
  // alone stays in the cache and can still be rendered by depth.
  if (!current(stillCurrent)) return KelmoraDepthRenderResult{};

  // The stored frame may be in use by a render on another thread, so it is copied and replaced,
  // not changed in place. The copy shares the planes by pointer; no pixels are duplicated.
  auto full = std::make_shared<PreparedDepthFrame>(*frame);
  full->logs.push_back(cacheLine(shortID(id), w, h, map, mattes));
  if (built) {
    full->protection = std::move(built->packed);
    full->logs.insert(full->logs.end(), built->logs.begin(), built->logs.end());
  }
  // The builder's timings overwrote the whole record above, so the two measured in this method are
  // put in afterwards.
  perf.orientMapsMs = frame->preparePerf.orientMapsMs;
  perf.blurPyramidMs = frame->preparePerf.blurPyramidMs;
  full->preparePerf = perf;
  // Copied before the next line moves the frame into the cache.
  result.logs = full->logs;
  store(id, std::move(full));
  return result;
}

// Blends the sharp plane with the strongest blur level by a mask that comes from the map alone. It
// needs neither the protection map nor the scratch planes, so it serves both as the plain mode and
// as the way out when the matte composition cannot run.
KelmoraDepthBokehRenderer::Product KelmoraDepthBokehRenderer::composeDepthOnly(
    const PreparedDepthFrame& frame, const KelmoraDepthEdit& edit, const KelmoraDisparityMap& map) const {
  Product product;
  // An incomplete frame gives an empty image, which render() turns into a result without a
  // picture.
  if (frame.planes->sharp.empty() || frame.planes->disparity.empty() || frame.planes->levels.size() != 3)
    return product;
  auto start = Clock::now();
  const FloatImage& blurred = frame.planes->levels[2];
  product.perf.blurSelectionMs = since(start);
  start = Clock::now();
  auto mask = depthMask(map, edit, frame.planes->sharp.width(), frame.planes->sharp.height(), pool_);
  product.perf.maskBuildMs = since(start);
  start = Clock::now();
  if (mask) {
    auto mixed = PixelOperations::mix(frame.planes->sharp, blurred, *mask, pool_);
    // When the mask or the mix fails, the unblurred photo is shown in preference to nothing.
    product.image = mixed ? std::move(*mixed) : frame.planes->sharp;
  } else {
    product.image = frame.planes->sharp;
  }
  const std::int64_t renderMs = since(start);
  product.perf.cgImageCreateMs = product.perf.ciRenderMs = renderMs;
  product.perf.composeMs = product.perf.blurSelectionMs + product.perf.maskBuildMs;
  product.logs.push_back(renderLine("depthOnly", edit.aperture, renderMs, product.perf.composeMs));
  return product;
}

KelmoraDepthBokehRenderer::Product KelmoraDepthBokehRenderer::composeMatte(
    const PreparedDepthFrame& frame, const KelmoraDepthEdit& edit, const KelmoraDisparityMap& map) const {
  // render() chooses this method only for a frame with protection, but the planes are checked here
  // as well. The fallback's log is replaced so that its mode reads depthOnlyFallback.
  if (frame.planes->sharp.empty() || frame.planes->disparity.empty() || !frame.protection ||
      frame.planes->levels.size() != 3) {
    Product fallback = composeDepthOnly(frame, edit, map);
    fallback.logs = {
        renderLine("depthOnlyFallback", edit.aperture, fallback.perf.ciRenderMs, fallback.perf.composeMs)};
    return fallback;
  }
  Product product;
  const int w = frame.planes->sharp.width(), h = frame.planes->sharp.height();
  // The blur strength scales the gain here as in the depth-only composition, so the inspector's
  // strength slider changes what the user sees.
  const double gain = KelmoraDepthDiagnostics::gain(edit.aperture, map.span) * strengthOf(edit);
  const float focus = edit.focusDisparity;
  const FloatImage& protection = *frame.protection;

  // Rows are shared out over the pool in bands. Each body writes only to its own row, so the bands
  // need no locking among themselves.
  auto forEachRow = [&](int rows, const auto& body) {
    pool_.parallelFor(rows, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) body(y);
    });
  };
  // The planes of this composition are the renderer's own, kept from render to render (the caller
  // holds scratchLock_): at ten refocus steps a second, fresh memory would cost more than the
  // arithmetic.
  auto start = Clock::now();
  FloatImage& premultiplied = shaped(scratch_.premultiplied, w, h, 4);
  forEachRow(h, [&](int y) {
    const float* d = frame.planes->disparity.row(y);
    const float* p = protection.row(y);
    const float* s = frame.planes->sharp.row(y);
    float* o = premultiplied.row(y);
    for (int x = 0; x < w; ++x, p += 4, s += 3, o += 4) {
      // Colour is weighted by the mask before the blur: 0.8 at m = 0.25 is stored as 0.2. A pixel
      // with m = 0 adds nothing to the plate, which keeps the subject's colour from bleeding into
      // the background around it.
      const float m = KelmoraDepthKernels::farMask({d[x]}, {p[0], p[1], p[2], p[3]}, focus, gain).r;
      o[0] = s[0] * m;
      o[1] = s[1] * m;
      o[2] = s[2] * m;
      o[3] = m;
    }
  });
  product.perf.farMaskMs = since(start);

  // The masked colour and the mask blurred together: each channel is blurred on its own, so this is
  // the pair of radius-30 blurs in one pass.
  start = Clock::now();
  // scratch_.image has not been moved out yet at this point, so leaving early loses no memory.
  if (!GaussianBlur::applyInto(premultiplied, kPlateRadius, scratch_.plate, pool_))
    return composeDepthOnly(frame, edit, map);
  const FloatImage& plate = scratch_.plate;
  product.perf.backgroundPlateMs = since(start);

  start = Clock::now();
  const FloatImage& soft = frame.planes->levels[0];
  const FloatImage& softer = frame.planes->levels[1];
  const FloatImage& softest = frame.planes->levels[2];
  product.perf.blurSelectionMs = since(start);

  start = Clock::now();
  // The output borrows the kept image and leaves with the product; render() moves it back once the
  // bitmap has been made from it.
  FloatImage image = std::move(scratch_.image);
  shaped(image, w, h, 3);
  auto rgb = [](const float* p) { return DepthPixel{p[0], p[1], p[2], 1}; };
  forEachRow(h, [&](int y) {
    const float* d = frame.planes->disparity.row(y);
    const float* p = protection.row(y);
    const float* c = plate.row(y);
    const float* s0 = frame.planes->sharp.row(y);
    const float* s1 = soft.row(y);
    const float* s2 = softer.row(y);
    const float* s3 = softest.row(y);
    float* o = image.row(y);
    for (int x = 0; x < w; ++x, p += 4, c += 4, s0 += 3, s1 += 3, s2 += 3, s3 += 3, o += 3) {
      // The far plate with its premultiplication undone, where enough of the mask reached it.
      const DepthPixel clean = KelmoraDepthKernels::unpremult({c[0], c[1], c[2], 1}, {c[3]});
      // The kernel receives the sharp colour and all three blur levels of the pixel, along with
      // the cleaned plate, and uses the same focus and gain as the mask above. Different values
      // would make plate and foreground disagree about which pixels are far.
      const DepthPixel out = KelmoraDepthKernels::refocusMatte(rgb(s0), rgb(s1), rgb(s2), rgb(s3), {d[x]},
                                                               {p[0], p[1], p[2], p[3]}, clean, focus, gain);
      o[0] = out.r;
      o[1] = out.g;
      o[2] = out.b;
    }
  });
  product.image = std::move(image);
  product.perf.matteCompositeMs = since(start);
  product.perf.composeMs = product.perf.farMaskMs + product.perf.backgroundPlateMs +
                           product.perf.blurSelectionMs + product.perf.matteCompositeMs;
  product.logs.push_back(
      renderLine("depthPlusMattes", edit.aperture, product.perf.matteCompositeMs, product.perf.composeMs));
  return product;
}

// Draws one diagnostic picture at the size of the prepared frame. It reads only the frame and its
// arguments and not the scratch planes, so it runs without scratchLock_.
ImageBitmapRef KelmoraDepthBokehRenderer::overlayImage(const PreparedDepthFrame& frame,
                                                       const KelmoraDisparityMap& map,
                                                       const KelmoraMatteSet& mattes,
                                                       KelmoraDepthDebugOverlay overlay,
                                                       const std::optional<KelmoraDepthEdit>& edit) const {
  const int w = frame.planes->sharp.width(), h = frame.planes->sharp.height();
  struct Tint {
    float r, g, b;
  };
  // The colour where the mask is 1 over the base (the photo, or black) where it is 0.
  auto tinted = [&](const FloatImage& maskImage, Tint colour, bool overPhoto) -> ImageBitmapRef {
    FloatImage out(w, h, 3);
    KelmoraDepthPlanes::forEachPixel(
        w, h,
        [&](int x, int y) {
          // The clamp keeps the blend between its two ends even when resampling has overshot. A
          // base of 0.4 and a tint of 1 at m = 0.5 give 0.7.
          const float m = std::clamp(*maskImage.pixel(x, y), 0.0f, 1.0f);
          const float* base = overPhoto ? frame.planes->sharp.pixel(x, y) : nullptr;
          float* o = out.pixel(x, y);
          const float tint[3] = {colour.r, colour.g, colour.b};
          for (int c = 0; c < 3; ++c) o[c] = (base ? base[c] : 0.0f) * (1 - m) + tint[c] * m;
        },
        pool_);
    return FloatBitmapConversion::opaqueBitmap(out, pool_);
  };
  auto matteOverlay = [&](const std::optional<KelmoraMatteMap>& matte, Tint colour, bool overPhoto) {
    FloatImage plane = matte ? KelmoraDepthPlanes::oriented(matte->values, matte->width, matte->height,
                                                            matte->orientation, w, h, pool_)
                             : FloatImage();
    // A matte that is missing or cannot be oriented gets a new plane, so the overlay still gives a
    // picture where a missing protection map gives none.
    if (plane.empty()) plane = FloatImage(w, h, 1);
    return tinted(plane, colour, overPhoto);
  };
  auto channelOverlay = [&](int channel, Tint colour) -> ImageBitmapRef {
    if (!frame.protection) return nullptr;
    return tinted(frame.protection->plane(channel), colour, false);
  };
  switch (overlay) {
    case KelmoraDepthDebugOverlay::disparity: {
      FloatImage plane(w, h, 1);
      // Stretches the map's percentile range to 0 to 1: with 0.2 and 0.6 as its ends, a value of
      // 0.5 becomes 0.75. Values that are not finite, or a range with no width, become 0 in place
      // of a division that could yield NaN.
      const float low = map.percentileLow, high = map.percentileHigh;
      KelmoraDepthPlanes::forEachPixel(
          w, h,
          [&](int x, int y) {
            const float v = *frame.planes->disparity.pixel(x, y);
            *plane.pixel(x, y) =
                std::isfinite(v) && low < high ? std::clamp((v - low) / (high - low), 0.0f, 1.0f) : 0.0f;
          },
          pool_);
      return tinted(plane, {1, 1, 1}, true);
    }
    case KelmoraDepthDebugOverlay::portrait:
      return matteOverlay(mattes.portrait, {0.2f, 0.85f, 1}, true);
    case KelmoraDepthDebugOverlay::hair:
      return matteOverlay(mattes.hair, {1, 0.55f, 0.12f}, false);
    case KelmoraDepthDebugOverlay::skin:
      return matteOverlay(mattes.skin, {0.25f, 0.9f, 0.4f}, true);
    case KelmoraDepthDebugOverlay::glasses:
      return matteOverlay(mattes.glasses, {1, 0.88f, 0.2f}, true);
    // The channel numbers follow the packing of the protection map: 0 subject, 1 boundary, 2 depth
    // edge, 3 final edge. A change in that packing must be repeated here.
    case KelmoraDepthDebugOverlay::depthEdge:
      return channelOverlay(2, {1, 0.22f, 0.18f});
    case KelmoraDepthDebugOverlay::subject:
      return channelOverlay(0, {1, 1, 1});
    case KelmoraDepthDebugOverlay::boundary:
      return channelOverlay(1, {0.2f, 0.85f, 1});
    case KelmoraDepthDebugOverlay::finalEdge:
      return channelOverlay(3, {1, 0.92f, 0.2f});
    case KelmoraDepthDebugOverlay::blurAmount: {
      if (!edit) return nullptr;
      const FloatImage grid =
          KelmoraDepthDiagnostics::depthMaskGrid(map, edit->focusDisparity, edit->aperture);
      if (grid.empty()) return nullptr;
      auto mask = ImageResampling::bilinear(grid, w, h, pool_);
      if (!mask) return nullptr;
      // A grey picture of the mask itself: its values shown as they are, not as linear light.
      FloatImage grey(w, h, 3);
      for (int c = 0; c < 3; ++c) grey.setPlane(c, *mask);
      return FloatBitmapConversion::opaqueBitmap(grey, pool_);
    }
    default:
      return nullptr;
  }
}

KelmoraDepthRenderResult KelmoraDepthBokehRenderer::renderReference(
    const std::string& id, const ImageBitmapRef& preview, const KelmoraDisparityMap& map,
    const std::optional<KelmoraDepthEdit>& edit, KelmoraDepthAwareView view) {
  KelmoraDepthRenderResult result;
  auto product = depthAware_.render(shortID(id), preview, map, edit, view);
  result.image = std::move(product.image);
  result.logs = std::move(product.logs);
  result.perf.composeMs = result.perf.cgImageCreateMs = result.perf.ciRenderMs = product.elapsedMs;
  return result;
}

// Must follow a successful ensureCache() or reference render for the same photo, because the
// nearness values are taken from whatever the cache holds at the time of the call.
void KelmoraDepthBokehRenderer::handOverCalibration(const std::string& stressFocus,
                                                    const KelmoraDepthEdit& edit,
                                                    const KelmoraDisparityMap& map) {
  // Nearness grows towards the viewer, so the focus of a depth map changes its sign to lie on the
  // same scale: 2.5 becomes -2.5.
  const float focus = map.isDepth() ? -edit.focusDisparity : edit.focusDisparity;
  const float tolerance = KelmoraDepthAwareRenderer::focusTolerance(map, edit);
  // The task owns copies of everything it reads: the renderer may be gone, or refocusing another
  // photo, when it runs.
  DispatchQueue::global().async(
      [stressFocus, edit, focus, tolerance, sink = onDebugLog_,
       nearness = std::vector<float>(depthAware_.nearness().begin(), depthAware_.nearness().end())] {
        const std::string line =
            KelmoraDepthDiagnostics::calibrationLine(stressFocus, edit, nearness, focus, tolerance);
        // The sink was copied when the task was queued and may be empty; the line is then dropped.
        if (sink) sink(line);
      });
}

// Tries the Metal renderer on the photo cached by the reference renderer and falls back to the
// reference itself, so a machine without a usable GPU still gets a picture.
KelmoraDepthRenderResult KelmoraDepthBokehRenderer::renderCompute(
    const std::string& id, const ImageBitmapRef& preview, const KelmoraDisparityMap& map,
    const std::optional<KelmoraDepthEdit>& edit, bool mapOverlay,
    const std::optional<std::string>& stressFocus) {
  const std::string photo = shortID(id);
  auto reference = [&](std::vector<std::string> headLines) {
    auto result = renderReference(id, preview, map, edit, KelmoraDepthAwareView::refocused);
    if (mapOverlay) result.logs.push_back(kMattesIgnored);
    // The lines of the failed Metal attempt go first, so the log reads in the order in which
    // things happened.
    result.logs.insert(result.logs.begin(), headLines.begin(), headLines.end());
    return result;
  };
  // Without an edit or a cached photo there is nothing to pass to the GPU. The reference then
  // decides what can be drawn, and its lines stand alone.
  if (!edit || !depthAware_.ensureCache(photo, preview, map)) return reference({});
  auto product = depthMetal_.render(
      photo, preview, map, *edit,
      {depthAware_.color(), depthAware_.nearness(), depthAware_.width(), depthAware_.height()});
  if (!product.image) return reference(std::move(product.logs));
  KelmoraDepthRenderResult result;
  result.image = std::move(product.image);
  result.texture = std::move(product.texture);
  result.logs = std::move(product.logs);
  result.metalTiming = product.timing;
  // Reached only when the GPU has delivered an image; the fallback hands over no calibration.
  if (stressFocus) handOverCalibration(*stressFocus, *edit, map);
  if (mapOverlay) result.logs.push_back(kMattesIgnored);
  // These fields carry GPU time here, not the time measured on the CPU, and stay 0 when the
  // product has no timing.
  result.perf.composeMs = result.perf.ciRenderMs = product.timing ? product.timing->gpuMs : 0;
  result.perf.cgImageCreateMs = 0;
  return result;
}

// Selects one of four paths: reference view, Metal, overlay or composition. The first two need no
// prepared frame; the last two return an empty result until prepare() has stored one for this id.
KelmoraDepthRenderResult KelmoraDepthBokehRenderer::render(
    const std::string& id, const ImageBitmapRef& preview, const KelmoraDisparityMap& map,
    const KelmoraMatteSet& mattes, const std::optional<KelmoraDepthEdit>& edit, KelmoraDepthRenderMode mode,
    KelmoraDepthDebugOverlay overlay, const std::optional<std::string>& stressFocus) {
  KelmoraDepthRenderResult result;
  const auto view = depthAwareView(overlay);
  const bool mapOverlay = !view.has_value();
  const bool awareMode =
      mode == KelmoraDepthRenderMode::depthAware || mode == KelmoraDepthRenderMode::depthAwareMetal;
  // Disparity can be drawn by two paths: the reference draws it in the depth-aware modes,
  // overlayImage() in the others. The remaining diagnostic views go to the reference in every
  // mode, while a plain refocused view leaves the choice to the mode.
  const bool referenceView = view && *view != KelmoraDepthAwareView::refocused &&
                             (*view != KelmoraDepthAwareView::disparity || awareMode);
  if (referenceView || mode == KelmoraDepthRenderMode::depthAware) {
    result =
        renderReference(id, preview, map, edit, referenceView ? *view : KelmoraDepthAwareView::refocused);
    if (!referenceView && mapOverlay) result.logs.push_back(kMattesIgnored);
    // The render above may have failed to fill the cache, so it is checked again before its
    // nearness values are copied. When the key is unchanged this costs no second decode.
    if (stressFocus && edit && depthAware_.ensureCache(shortID(id), preview, map))
      handOverCalibration(*stressFocus, *edit, map);
    return result;
  }
  if (mode == KelmoraDepthRenderMode::depthAwareMetal)
    return renderCompute(id, preview, map, edit, mapOverlay, stressFocus);

  // Holding this reference for the whole render keeps the frame alive if it is evicted meanwhile,
  // and keeps recycleOtherFrames() from moving its pixels away.
  auto prepared = frame(id);
  if (!prepared) return result;
  if (overlay != KelmoraDepthDebugOverlay::none) {
    if (auto line = protection_.noteAlignment(prepared->planes->sharp.width(),
                                              prepared->planes->sharp.height(), map, mattes))
      result.logs.push_back(*line);
    const auto start = Clock::now();
    result.image = overlayImage(*prepared, map, mattes, overlay, edit);
    result.perf.cgImageCreateMs = result.perf.ciRenderMs = since(start);
    if (edit) {
      const bool matte = mode == KelmoraDepthRenderMode::depthPlusMattes && prepared->protection;
      auto lines =
          KelmoraDepthDiagnostics::focusDiagnostics(matte ? "depthPlusMattes" : "depthOnly", map, *edit);
      result.logs.insert(result.logs.end(), lines.begin(), lines.end());
    }
    return result;
  }
  if (!edit) return result;

  // A frame stored before its protection map was ready is composed by depth alone even when mattes
  // are asked for; the next render after the second store uses them.
  const bool matte = mode == KelmoraDepthRenderMode::depthPlusMattes && prepared->protection;
  std::unique_lock scratchGuard(scratchLock_, std::defer_lock);
  // Only the matte composition uses the scratch planes, so depth-only renders need not wait. The
  // lock is held until the image memory has been given back below.
  if (matte) scratchGuard.lock();
  Product product = matte ? composeMatte(*prepared, *edit, map) : composeDepthOnly(*prepared, *edit, map);
  const auto start = Clock::now();
  // The bitmap has to be made before the float image returns to the scratch planes, where the next
  // render will overwrite it.
  if (!product.image.empty()) result.image = FloatBitmapConversion::opaqueBitmap(product.image, pool_);
  product.perf.cgImageCreateMs += since(start);
  // The composed frame goes to the screen through the display surface when it can take textures.
  if (result.image && depthMetal_.display()->available() && depthMetal_.device())
    result.texture = KelmoraDepthTexture::wrapping(result.image, depthMetal_.device()->registryID());
  if (matte) scratch_.image = std::move(product.image);  // its memory serves the next render
  // unlock() on a lock that is not held throws, hence the test. Releasing before the diagnostics
  // lets a waiting render start sooner.
  if (scratchGuard.owns_lock()) scratchGuard.unlock();
  result.perf = product.perf;
  if (matte) {
    // The kernel line comes once per process, so most renders add nothing here.
    if (auto line = matteKernelLog()) result.logs.push_back(*line);
  }
  result.logs.insert(result.logs.end(), product.logs.begin(), product.logs.end());
  auto lines = KelmoraDepthDiagnostics::focusDiagnostics(matte ? "depthPlusMattes" : "depthOnly", map, *edit);
  result.logs.insert(result.logs.end(), lines.begin(), lines.end());
  return result;
}

}  // namespace kelmora

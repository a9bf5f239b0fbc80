/*
 * Turns RAW files into finished pictures for the viewer and for export, and corrects already
 * rendered bitmaps. A request goes from the image cache to a kept linear base and, failing both,
 * through the shared scheduler to a decode, the develop step and the base curve. Native renders
 * without settings skip the float base and decode straight into a sink. Keeping the linear base
 * apart from the developed picture lets a change of develop settings start from the base without
 * reading the file again. Opened decoders and as-shot neutrals are remembered in two process-wide
 * tables, each with its own lock; cancellation or failure comes back as null or an empty optional.
 */
#include "Mac/Develop/ShootingRawDevelopment.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Mac/Develop/ShootingRawBaseLook.hpp"
#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"
#include "Mac/Develop/ShootingRawLookSink.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageProcessing/ColorMatrix.hpp"
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/PixelOperations.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora::ShootingRawDevelopment {

namespace CT = ShootingColorTemperature;

namespace {

// Past this many stored pixels a RAW file is refused before anything is unpacked.
constexpr std::uint64_t maxSourcePixels = std::uint64_t{1} << 28;
// Opened decoders kept for reuse; opening a third file pushes out the one used longest ago.
constexpr std::size_t preparedLimit = 2;
// The binned (half-size) decode serves up to this much enlargement; past it the native decode is
// reduced instead, so a fit bitmap is never visibly soft.
constexpr double halfSizeMaxEnlargement = 1.10;

const Logger& rawLog() {
  static const Logger log("app.kelmora.mac", "rawDevelop");
  return log;
}

// Held by shared pointer, so a decoder dropped from the table lives on until the render using it
// is done.
struct Prepared {
  std::unique_ptr<RawDevelopDecoder> decoder;
  std::mutex useLock;  // tried, never waited for
};

// `prepared` and `order` hold the same identities and must change together under `lock`, or the
// eviction would miss entries.
struct PreparedTable {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Prepared>> prepared;
  std::vector<std::string> order;  // least recently used first
};

PreparedTable& preparedTable() {
  static PreparedTable table;
  return table;
}

struct NeutralMemo {
  std::mutex lock;
  // An entry without a value means the file was probed and gave no neutral; a missing entry means
  // it has not been probed.
  std::map<std::string, std::optional<CT::TemperatureTint>> byIdentity;
};

NeutralMemo& neutralMemo() {
  static NeutralMemo memo;
  return memo;
}

// The error-code form reports a missing or unreachable file as false instead of throwing. Folders
// are refused too.
bool isRawFilePresent(const std::filesystem::path& url) {
  std::error_code error;
  return std::filesystem::is_regular_file(url, error);
}

// Returns the kept decoder for the identity or opens one. The table stays locked during the open,
// so two threads asking for the same file do not open it twice; requests for other files wait as
// well.
std::shared_ptr<Prepared> prepare(const std::filesystem::path& url, const std::string& identity) {
  auto& table = preparedTable();
  const std::lock_guard lock(table.lock);
  if (const auto found = table.prepared.find(identity); found != table.prepared.end()) {
    // A hit moves to the back of the list, which makes it the last to be pushed out.
    std::erase(table.order, identity);
    table.order.push_back(identity);
    return found->second;
  }
  if (!isRawFilePresent(url)) return nullptr;
  auto opened = RawDevelopDecoder::open(url, maxSourcePixels);
  if (!opened) {
    rawLog().error("RAW open failed", {{"file", url.filename().string()},
                                       {"error", std::string(imageIOErrorName(opened.error()))}});
    return nullptr;
  }
  auto prepared = std::make_shared<Prepared>();
  prepared->decoder = std::move(*opened);
  table.prepared[identity] = prepared;
  table.order.push_back(identity);
  // With A and B kept, opening C gives the order A, B, C, and A is dropped from both containers.
  while (table.order.size() > preparedLimit) {
    table.prepared.erase(table.order.front());
    table.order.erase(table.order.begin());
  }
  return prepared;
}

// The pixel vector is moved out of `linear`, so the decoded image is spent after this call.
FloatImage floatImageOf(RawLinearImage&& linear) {
  return FloatImage(linear.width, linear.height, 3, std::move(linear.rgb));
}

// The file's kept decoder, or a fresh one of our own while another render holds the kept one (rather
// than wait for it).
struct OpenedDecoder {
  std::shared_ptr<Prepared> prepared;
  // Declared after `prepared` so that it is destroyed first: the mutex must be released before the
  // object that contains it can go.
  std::unique_lock<std::mutex> use;
  std::unique_ptr<RawDevelopDecoder> fresh;
  // Points into `prepared` or `fresh` and is valid as long as this struct is alive; callers keep
  // the struct for the whole decode.
  RawDevelopDecoder* decoder = nullptr;
};

std::optional<OpenedDecoder> openDecoder(const std::filesystem::path& url, const std::string& identity) {
  OpenedDecoder opened;
  opened.prepared = prepare(url, identity);
  if (!opened.prepared) return std::nullopt;
  // A decoder serves one render at a time. If the lock is taken, the pointer set on the next line
  // is replaced by that of a private decoder, which is closed with the struct.
  opened.use = std::unique_lock(opened.prepared->useLock, std::try_to_lock);
  opened.decoder = opened.prepared->decoder.get();
  if (!opened.use.owns_lock()) {
    auto fresh = RawDevelopDecoder::open(url, maxSourcePixels);
    if (!fresh) return std::nullopt;
    opened.fresh = std::move(*fresh);
    opened.decoder = opened.fresh.get();
  }
  return opened;
}

// Translates a request into decoder options. Without a manual white balance `neutral` stays unset,
// and a manual one is clamped to the supported kelvin and tint ranges.
RawDevelopDecoder::Options decodeOptions(const RawDevelopDecoder& decoder,
                                         const ShootingRawRenderRequest& request, const CancelCheck& cancel) {
  RawDevelopDecoder::Options options;
  if (const auto* manual = std::get_if<ShootingRawRenderRequest::Manual>(&request.neutral)) {
    options.neutral = CT::TemperatureTint{std::clamp(manual->temperatureKelvin, CT::minKelvin, CT::maxKelvin),
                                          std::clamp(manual->tint, CT::minTint, CT::maxTint)};
  }
  const Scale scale = scaleFor(decoder.nativeWidth(), decoder.nativeHeight(), request);
  // The decoder is given a single edge length, so the longer side of the target size is used,
  // whichever way the picture is turned.
  options.maxPixel = std::max(scale.width, scale.height);
  // The file's BaselineExposure rides on the decode's colour matrix instead of a pass of its own.
  options.gain = ShootingRawBaseLook::baselineGain(decoder.baselineExposure());
  // The callback keeps its own copy of `cancel`, but that still refers to the cancel test of the
  // calling function, so the options must not outlive that call.
  options.parallelRows = [cancel](int count, const std::function<void(int, int)>& body) {
    return ComputePool::shared().parallelFor(count, body, cancel);
  };
  return options;
}

void logDecodeFailure(const std::filesystem::path& url, ImageIOError error, const CancelCheck& cancel) {
  // A decode that stopped because the caller gave up is not an error and stays out of the log.
  if (!cancel())
    rawLog().error("RAW decode failed",
                   {{"file", url.filename().string()}, {"error", std::string(imageIOErrorName(error))}});
}

// Settings that normalize to identity count as none, which opens the shorter native path and saves
// a develop pass.
bool developsSettings(const ShootingRawRenderRequest& request) {
  return request.develop && !request.develop->normalized().isIdentity();
}

// The white-balanced linear decode at the request's size.
std::optional<FloatImage> decodeBase(const std::filesystem::path& url,
                                     const ShootingRawRenderRequest& request, const std::string& identity,
                                     const CancelTest& isCancelled) {
  auto opened = openDecoder(url, identity);
  if (!opened) return std::nullopt;
  RawDevelopDecoder& decoder = *opened->decoder;
  // An empty test means the work is not cancelled. The lambda refers to the parameter, so it is
  // good only inside this function.
  const CancelCheck cancel = [&] { return isCancelled && isCancelled(); };
  const RawDevelopDecoder::Options options = decodeOptions(decoder, request, cancel);
  const Scale scale = scaleFor(decoder.nativeWidth(), decoder.nativeHeight(), request);
  const int halfLong = std::max(decoder.nativeWidth(), decoder.nativeHeight()) / 2;
  // For a sensor 6000 pixels long the half-size decode is 3000 long and serves targets up to about
  // 3300. A 3200-pixel fit view uses it with slight enlargement; a 3400-pixel one reduces the
  // native decode.
  const bool native = request.nativeResolution || options.maxPixel > halfLong * halfSizeMaxEnlargement;
  auto decoded = native ? decoder.decodeNative(options, cancel) : decoder.decodeHalfSize(options, cancel);
  if (!decoded) {
    logDecodeFailure(url, decoded.error(), cancel);
    return std::nullopt;
  }
  FloatImage base = floatImageOf(std::move(*decoded));
  if (base.empty()) return std::nullopt;
  // The decoder may deliver a size other than the one worked out by `scaleFor`, so the base is
  // resampled unless both sides already match.
  if (base.width() == scale.width && base.height() == scale.height) return base;
  auto resized =
      request.draft
          ? ImageResampling::bilinear(base, scale.width, scale.height, ComputePool::shared(), cancel)
          : ImageResampling::lanczos3(base, scale.width, scale.height, ComputePool::shared(), cancel);
  return resized;
}

// A native decode with no develop settings, straight into the finished picture through the base look:
// no float image of the whole sensor is made (it would be the largest buffer of the render).
bool decodeNativeLook(const std::filesystem::path& url, const ShootingRawRenderRequest& request,
                      const std::string& identity, const CancelTest& isCancelled, ShootingRawLookSink& sink) {
  auto opened = openDecoder(url, identity);
  if (!opened) return false;
  const CancelCheck cancel = [&] { return isCancelled && isCancelled(); };
  const auto options = decodeOptions(*opened->decoder, request, cancel);
  // On failure the sink may hold part of a picture, so callers take its contents only after true.
  if (auto done = opened->decoder->decodeNative(options, sink, cancel); !done) {
    logDecodeFailure(url, done.error(), cancel);
    return false;
  }
  return true;
}

struct Developed {
  ImageBitmapRef image;
  bool failed = false;  // the develop step gave nothing: `image` is the undeveloped decode
};

// Applies the develop settings, if there are some, and then the base curve. The curve comes last
// in each branch, so developed and undeveloped pictures share the same look.
Developed developBase(const FloatImage& base, const ShootingRawRenderRequest& request,
                      const CancelTest& isCancelled, const std::string& key) {
  const CancelCheck cancel = [&] { return isCancelled && isCancelled(); };
  const auto quality = ShootingDevelopRender::forRender(request.draft, request.nativeResolution);
  if (developsSettings(request)) {
    auto developed = ShootingDevelopRender::apply(base, *request.develop, quality, std::nullopt,
                                                  ComputePool::shared(), cancel);
    if (developed) return {ShootingRawBaseLook::opaqueBitmap(*developed, ComputePool::shared(), cancel)};
    // Cancellation is told apart from failure here, so a caller that left does not cause a log
    // entry or a second pass over the base.
    if (cancel()) return {};
    rawLog().error("RAW develop failed; the undeveloped decode is shown", {{"key", key}});
    return {ShootingRawBaseLook::opaqueBitmap(base, ComputePool::shared(), cancel), true};
  }
  return {ShootingRawBaseLook::opaqueBitmap(base, ComputePool::shared(), cancel)};
}

// Shared by the cached-base path and the full decode. Drafts are returned without being stored, so
// they do not take up cache space meant for final pictures.
ImageBitmapRef developAndStore(const FloatImage& base, const ShootingRawRenderRequest& request,
                               const std::string& key, const std::string& photoID,
                               const CancelTest& isCancelled) {
  if (isCancelled && isCancelled()) return nullptr;
  const Developed developed = developBase(base, request, isCancelled, key);
  if (!developed.image) return nullptr;
  // A fallback stored under the developed key would later pass for the developed picture (and be
  // written as the developed thumbnail).
  if (!request.draft && !developed.failed) store(key, developed.image, photoID);
  return developed.image;
}

// Part of the developed key in `corrected`, so results of different quality do not stand in for
// one another.
char qualityLetter(ShootingDevelopRender::Quality quality) {
  switch (quality) {
    case ShootingDevelopRender::Quality::interactive:
      return 'i';
    case ShootingDevelopRender::Quality::final:
      return 'f';
    case ShootingDevelopRender::Quality::exportQuality:
      return 'e';
  }
  return 'f';
}

}  // namespace

// Builds one linear-RGB matrix that adapts the picture from a shifted white to the reference
// white. With both shifts at 0 the two whites are equal and the result is the identity, apart from
// rounding.
std::optional<ColorMatrix> renderedAdaptation(double t, double n) {
  auto xyz = [](double kelvin, double tint) {
    const auto c = CT::chromaticity(kelvin, tint);
    // Turns a chromaticity into XYZ with Y fixed at 1. For x 0.3127 and y 0.3290 that gives about
    // 0.950, 1 and 1.089.
    return std::array<double, 3>{c.x / c.y, 1.0, (1 - c.x - c.y) / c.y};
  };
  const ColorMatrix bradford{{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};
  const ColorMatrix toXYZ{
      {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339, 0.1191920, 0.9503041}};
  const auto fromXYZ = toXYZ.inverse();
  const auto bradfordInverse = bradford.inverse();
  if (!fromXYZ || !bradfordInverse) return std::nullopt;
  // A step of `t` is 20 K and a step of `n` is 1.5 tint units: t = 50 puts the assumed light 1000
  // K above the reference, and n = -20 gives a tint of -30.
  const auto source = bradford.apply(xyz(ShootingRenderedWhiteBalance::referenceKelvin + 20 * t, 1.5 * n));
  const auto target = bradford.apply(xyz(ShootingRenderedWhiteBalance::referenceKelvin, 0));
  // The adaptation itself is a plain scaling of the three cone responses, which is why it happens
  // in Bradford space and not on RGB.
  const ColorMatrix scale =
      ColorMatrix::diagonal(target[0] / source[0], target[1] / source[1], target[2] / source[2]);
  // Read from right to left: linear RGB to XYZ, to cone responses, scaled, and back the same way.
  // Changing the order of the factors changes the colours.
  return *fromXYZ * *bradfordInverse * scale * bradford * toXYZ;
}

// Works on linear values, since the matrix is not valid on encoded ones. Null when a step fails;
// `corrected` then goes on with the uncorrected image.
ImageBitmapRef renderCorrected(const ImageBitmapRef& image, double t, double n) {
  if (!image) return nullptr;
  const auto adapt = renderedAdaptation(t, n);
  if (!adapt) return nullptr;
  const auto linear = FloatBitmapConversion::linearFromBitmap(*image);
  if (!linear) return nullptr;
  // A copy of its own, because the matrix is applied in place.
  FloatImage pixels = *linear;
  if (!PixelOperations::applyColorMatrix(pixels, *adapt)) return nullptr;
  return FloatBitmapConversion::bitmap(pixels);
}

// Built from the white balance key and not from the develop settings, so pictures that differ only
// in those settings share one base. The suffix keeps a base apart from a picture key with the same
// beginning.
std::string baseKeyFor(const ShootingRawRenderRequest& request, std::string_view fileIdentity) {
  return request.whiteBalanceCacheKey(fileIdentity) + "|linear";
}

// The target size for a request. `decodeOptions` and `decodeBase` both call it, so the size asked
// of the decoder and the size resampled to agree.
Scale scaleFor(int nativeWidth, int nativeHeight, const ShootingRawRenderRequest& request) {
  // The floor keeps a tiny budget from asking the resampler for a picture of a pixel or two.
  const double factor = std::max(ShootingRawScale::factor(std::max(nativeWidth, nativeHeight),
                                                          request.maxPixel, request.nativeResolution),
                                 0.01);
  // At the floor of 0.01 a 6000 by 4000 sensor gives 60 by 40. A side that rounds to 0 is lifted
  // to 1, so a size is never empty.
  return {factor, std::max(1, int(std::lround(nativeWidth * factor))),
          std::max(1, int(std::lround(nativeHeight * factor)))};
}

// The key has to be the one `image` schedules under, the request's cache key for the file; with
// another key no item is found and nothing changes.
bool raisePriority(const std::string& renderKey, ShootingRawDevelopPriority priority, bool hasUsablePreview) {
  return ShootingRawDevelopScheduler::shared().raisePriority(renderKey, priority, hasUsablePreview);
}

// Tries the cheapest source first: the finished picture, then a kept base developed on this thread
// without taking the render slot, and last the scheduler. `workMetrics` is filled on a cache hit
// and after a scheduled render; developing from a base outside the scheduler leaves it as it was.
ImageBitmapRef image(const std::filesystem::path& url, const ShootingRawRenderRequest& request,
                     const std::string& fileIdentity, ShootingRawDevelopPriority schedulePriority,
                     const std::string& photoID, std::int64_t generation, std::int64_t revision,
                     bool hasUsablePreview, const CancelTest& isCancelled,
                     std::optional<ShootingRawDevelopWorkMetrics>* workMetrics) {
  const std::string photo = photoID.empty() ? fileIdentity : photoID;
  const std::string key = request.cacheKey(fileIdentity);
  const std::string baseKey = baseKeyFor(request, fileIdentity);
  // A draft may develop from the final base too: it is at least as good as a draft decode.
  const auto keptBase = [&]() -> std::shared_ptr<const FloatImage> {
    if (auto base = cachedBase(baseKey)) return base;
    if (!request.draft) return nullptr;
    auto final = request;
    final.draft = false;
    return cachedBase(baseKeyFor(final, fileIdentity));
  };
  if (auto hit = cachedImage(key)) {
    if (workMetrics) {
      ShootingRawDevelopWorkMetrics metrics;
      metrics.photoID = photo;
      metrics.renderKey = key;
      metrics.priority = schedulePriority;
      metrics.cacheHit = true;
      *workMetrics = metrics;
    }
    return hit;
  }
  if (auto base = keptBase()) return developAndStore(*base, request, key, photo, isCancelled);
  // Tested after the caches, so a picture already in memory can still be shown when its file has
  // gone.
  if (!isRawFilePresent(url)) return nullptr;

  ShootingRawDevelopScheduleRequest scheduled;
  scheduled.photoID = photo;
  scheduled.generation = generation;
  scheduled.revision = revision;
  // Using the picture's cache key makes equal requests share one render.
  scheduled.renderKey = key;
  scheduled.priority = schedulePriority;
  scheduled.hasUsablePreview = hasUsablePreview;
  scheduled.isCancelled = isCancelled;
  // Capturing by reference is sound because `run` blocks and calls the closure on this same
  // thread, before the locals go.
  const auto result = ShootingRawDevelopScheduler::shared().run(scheduled, [&]() -> ImageBitmapRef {
    // The caches are asked again because another render may have stored the picture or its base
    // while this one waited for the slot.
    if (auto hit = cachedImage(key)) return hit;
    if (auto base = keptBase()) return developAndStore(*base, request, key, photo, isCancelled);
    if (isCancelled && isCancelled()) return nullptr;
    // At native size without settings the decode goes straight into an 8-bit sink and leaves no
    // linear base behind.
    if (request.nativeResolution && !developsSettings(request)) {
      ShootingRawLookSink sink(ShootingRawLookSink::Depth::eight);
      if (!decodeNativeLook(url, request, fileIdentity, isCancelled, sink)) return nullptr;
      auto bitmap = sink.takeBitmap();
      if (bitmap && !request.draft) store(key, bitmap, photo);
      return bitmap;
    }
    auto decoded = decodeBase(url, request, fileIdentity, isCancelled);
    if (!decoded) return nullptr;
    // Shared and const, because the base cache and this render read the same pixels, possibly with
    // another thread developing from them.
    auto base = std::make_shared<const FloatImage>(std::move(*decoded));
    // A native base would take most of the budget for one photo; only fit-size bases are kept.
    if (!request.nativeResolution) storeBase(baseKey, base, photo);
    return developAndStore(*base, request, key, photo, isCancelled);
  });
  if (workMetrics) *workMetrics = result.metrics;
  return result.image;
}

// Applies a white balance shift and develop settings to a bitmap that is already rendered. The
// shifted base is cached apart from the developed result, so a develop slider does not repeat the
// shift. If a step fails, the picture before that step is shown.
ImageBitmapRef corrected(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                         const std::string& fileIdentity,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality) {
  if (!image) return image;
  // Stands for no develop settings; `developed` tests this token before it looks into the
  // optional.
  std::string token = "dev0";
  if (develop && !develop->normalized().isIdentity()) token = develop->normalized().cacheToken();
  const auto developed = [&](const ImageBitmapRef& input) {
    if (token == "dev0") return input;
    auto out = ShootingDevelopRender::apply(input, develop->normalized(), quality);
    // Returns the very same pointer when the develop step fails, which the comparison before the
    // last store depends on.
    return out ? out : input;
  };
  const double t = std::clamp(balance.temperatureShift, -100.0, 100.0);
  const double n = std::clamp(balance.tintShift, -100.0, 100.0);
  if (t == 0 && n == 0) return developed(image);
  // The size is part of the key, since the same file can arrive here as bitmaps of several sizes.
  const std::string baseKey = fileIdentity + "|rendered|" + balance.cacheToken() + "|" +
                              std::to_string(image->width()) + "x" + std::to_string(image->height());
  ImageBitmapRef base = cachedImage(baseKey);
  if (!base) {
    base = renderCorrected(image, t, n);
    if (!base) return developed(image);
    store(baseKey, base, "");
  }
  if (token == "dev0") return base;
  const std::string developedKey = baseKey + "|" + token + "|" + qualityLetter(quality);
  // Interactive results change with each slider move, so they are neither looked up nor stored;
  // the base below them is.
  const bool keep = quality != ShootingDevelopRender::Quality::interactive;
  if (keep) {
    if (auto hit = cachedImage(developedKey)) return hit;
  }
  auto result = developed(base);
  // An unchanged pointer means the develop step gave nothing. Storing it would make the
  // undeveloped base pass for the developed picture on later calls.
  if (keep && result != base) store(developedKey, result, "");
  return result;
}

// Finds the white balance the camera recorded. The answer is remembered under path and file
// identity, so the file is probed again once its identity changes.
std::optional<CT::TemperatureTint> fileNeutral(const std::filesystem::path& url, const std::string& photoID,
                                               std::int64_t generation, const CancelTest& isCancelled) {
  if (!isRawFilePresent(url) || (isCancelled && isCancelled())) return std::nullopt;
  const auto stamp = ShootingFileStampReader::read(url);
  if (!stamp) return std::nullopt;
  const std::string identity =
      ShootingPreviewPolicy::cacheIdentity(photoID.empty() ? url.filename().string() : photoID, *stamp);
  const std::string memoKey = url.string() + "|" + identity;
  // Two layers of optional: the outer one says whether the file was probed, the inner one whether
  // a neutral was found.
  const auto remembered = [&]() -> std::optional<std::optional<CT::TemperatureTint>> {
    auto& memo = neutralMemo();
    const std::lock_guard lock(memo.lock);
    const auto found = memo.byIdentity.find(memoKey);
    if (found == memo.byIdentity.end()) return std::nullopt;
    return found->second;
  };
  if (auto known = remembered()) return *known;

  ShootingRawDevelopScheduleRequest scheduled;
  scheduled.photoID = photoID.empty() ? url.filename().string() : photoID;
  scheduled.generation = generation;
  // The prefix keeps probes apart from picture renders, so a viewer request cannot join one and
  // receive no image.
  scheduled.renderKey = "fileNeutral|" + url.string();
  scheduled.priority = ShootingRawDevelopPriority::background;
  scheduled.hasUsablePreview = true;
  scheduled.isCancelled = isCancelled;
  // The probe answers through the memo, not through the scheduler's image, so every caller that
  // joined it reads the same pair.
  (void)ShootingRawDevelopScheduler::shared().run(scheduled, [&]() -> ImageBitmapRef {
    // A probe that finished while this one queued has already answered. After a cancellation
    // nothing is written, so a later call can try again.
    if (remembered() || (isCancelled && isCancelled())) return nullptr;
    std::optional<CT::TemperatureTint> neutral;
    if (const auto prepared = prepare(url, identity)) {
      // Waits for the kept decoder instead of trying the lock as `openDecoder` does. Decoding in
      // this namespace happens inside scheduler closures, which run one at a time, so the lock is
      // normally free.
      const std::lock_guard use(prepared->useLock);
      neutral = prepared->decoder->asShotNeutral();
    }
    auto& memo = neutralMemo();
    const std::lock_guard lock(memo.lock);
    // Stored even without a value, so a file that cannot be opened or has no neutral is not probed
    // again and again.
    memo.byIdentity[memoKey] = neutral;
    return nullptr;
  });
  if (auto known = remembered()) return *known;
  return std::nullopt;
}

// Makes an sRGB copy whose longer side is at most `maxEdge`; smaller pictures are not enlarged.
ImageBitmapRef makeScreenProxyCGImageUninstrumented(const ImageBitmapRef& source, int maxEdge) {
  if (!source || maxEdge < 1) return nullptr;
  const int width = source->width(), height = source->height();
  const int longEdge = std::max(width, height);
  int targetWidth = std::max(width, 1), targetHeight = std::max(height, 1);
  if (longEdge > maxEdge) {
    // 6000 by 4000 with a `maxEdge` of 2560 gives 2560 by 1707. The multiplication is done in
    // double, so it neither overflows nor loses the fraction before rounding.
    targetWidth = std::max(1, int(std::lround(double(width) * maxEdge / longEdge)));
    targetHeight = std::max(1, int(std::lround(double(height) * maxEdge / longEdge)));
  }
  // With nothing to resize and no colour profile to convert, the source itself is handed back, so
  // the result may be the caller's own bitmap.
  if (targetWidth == width && targetHeight == height && source->iccProfile().empty()) return source;
  // One libvips resize (a box shrink by the integer part, then Lanczos in the same pass) on the 8-bit
  // bitmap, as the viewer's other proxies are made: a float pass over a 24-megapixel develop took
  // well over a second where this takes tens of milliseconds, and a proxy is only ever shown.
  ImageBitmapRef drawn = source;
  if (targetWidth != width || targetHeight != height) {
    auto resized = ImageTransform::resize(*source, targetWidth, targetHeight);
    if (!resized) return nullptr;
    drawn = *resized;
  }
  // Converted after the resize, when there are fewer pixels to go through.
  auto srgb = ImageTransform::convertToSRGB(drawn);
  if (!srgb) return nullptr;
  return *srgb;
}

ImageBitmapRef renderForExport(const std::filesystem::path& url, const ShootingWhiteBalance& balance,
                               const std::optional<ShootingDevelopSettings>& develop,
                               const std::string& photoID, const CancelTest& isCancelled,
                               const std::function<void()>& onDevelop) {
  const auto request =
      ShootingRawRenderRequest::make(url.filename().string(), balance, 0, false, true, develop);
  if (!request) return nullptr;
  const auto stamp = ShootingFileStampReader::read(url);
  if (!stamp) return nullptr;
  const std::string identity = ShootingPreviewPolicy::cacheIdentity(photoID, *stamp);
  // Announces a develop only when the finished picture is not cached; the callback runs before the
  // render waits for its slot.
  if (onDevelop && !cachedImage(request->cacheKey(identity))) onDevelop();
  return image(url, *request, identity, ShootingRawDevelopPriority::interactiveNative, photoID, 0, 0, true,
               isCancelled);
}

// The 16-bit counterpart of `renderForExport`. Its result is not cached, so `onDevelop` is called
// without a cache test. Null means that the caller has to go on without a deep picture.
Rgb16ImageRef renderForExportDeep(const std::filesystem::path& url, const ShootingWhiteBalance& balance,
                                  const std::optional<ShootingDevelopSettings>& develop,
                                  const std::string& photoID, const CancelTest& isCancelled,
                                  const std::function<void()>& onDevelop) {
  const auto request =
      ShootingRawRenderRequest::make(url.filename().string(), balance, 0, false, true, develop);
  if (!request || !isRawFilePresent(url)) return nullptr;
  const auto stamp = ShootingFileStampReader::read(url);
  if (!stamp) return nullptr;
  const std::string identity = ShootingPreviewPolicy::cacheIdentity(photoID, *stamp);
  if (onDevelop) onDevelop();
  ShootingRawDevelopScheduleRequest scheduled;
  scheduled.photoID = photoID.empty() ? identity : photoID;
  // A key of its own: joining an 8-bit render of the same photo would deliver a bitmap and leave
  // `deep` empty.
  scheduled.renderKey = request->cacheKey(identity) + "|rgb16";
  scheduled.priority = ShootingRawDevelopPriority::interactiveNative;
  scheduled.hasUsablePreview = true;
  scheduled.isCancelled = isCancelled;
  Rgb16ImageRef deep;
  // The scheduler hands bitmaps on; the 16-bit picture travels beside it, so a caller that joined an
  // equal request gets nothing and converts the 8-bit render instead.
  (void)ShootingRawDevelopScheduler::shared().run(scheduled, [&]() -> ImageBitmapRef {
    if (isCancelled && isCancelled()) return nullptr;
    // Without settings the sink collects 16-bit rows directly. With settings a float base is
    // needed, because the develop step works on the whole image.
    if (!developsSettings(*request)) {
      ShootingRawLookSink sink(ShootingRawLookSink::Depth::sixteen);
      if (decodeNativeLook(url, *request, identity, isCancelled, sink)) deep = sink.takeDeep();
      // Null to the scheduler even on success, so it records the item as failed; the picture
      // leaves through `deep`.
      return nullptr;
    }
    const CancelCheck cancel = [&] { return isCancelled && isCancelled(); };
    auto base = decodeBase(url, *request, identity, isCancelled);
    if (!base) return nullptr;
    const auto quality = ShootingDevelopRender::forRender(false, true);
    auto developed = ShootingDevelopRender::apply(*base, *request->develop, quality, std::nullopt,
                                                  ComputePool::shared(), cancel);
    // A develop that fails leaves the conversion to the 8-bit road, which shows the undeveloped decode.
    if (developed) deep = ShootingRawBaseLook::deepImage(*developed, ComputePool::shared(), cancel);
    return nullptr;
  });
  // The render may have ended just before the caller gave up; the finished picture is then
  // dropped, so cancellation gives null either way.
  if (isCancelled && isCancelled()) return nullptr;
  return deep;
}

// Answers by really opening the file. The decoder stays in the table, so a render that follows
// with the same identity finds it open, and another file's decoder may be pushed out for it.
bool isDevelopable(const std::filesystem::path& url, const std::string& fileIdentity) {
  return prepare(url, fileIdentity) != nullptr;
}

void removeAll() {
  clearCache();
  ShootingScreenProxyCache::removeAll();
  ShootingFitDisplayCache::removeAll();
  ShootingImageResourceLedger::shared().releaseMatching(
      std::nullopt, std::set<ShootingImageResourceKind>{ShootingImageResourceKind::rawDevelopCache},
      "rawCacheRemoveAll", false);
  auto& table = preparedTable();
  // Locked after the other caches are emptied. Renders in progress keep their decoders through
  // their own shared pointers; the remembered neutrals are left in place.
  const std::lock_guard lock(table.lock);
  table.prepared.clear();
  table.order.clear();
}

int debugPreparedCount() {
  auto& table = preparedTable();
  const std::lock_guard lock(table.lock);
  return int(table.prepared.size());
}

}  // namespace kelmora::ShootingRawDevelopment

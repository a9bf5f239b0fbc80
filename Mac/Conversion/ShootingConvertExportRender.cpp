#include "Mac/Conversion/ShootingConvertExportRender.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Conversion/ImageConvertScaling.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Versions/ShootingConvertExportPlanner.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace {

const ShootingFilmstripItem* findItem(const ImageCaptureBackgroundShootingService& s, const std::string& id) {
  for (const auto& item : s.selection().filmstripItems.value()) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<LiveShootingSession> reviewedShooting(const ImageCaptureBackgroundShootingService& s) {
  const auto& reviewing = s.history().reviewingLiveSessionID.value();
  if (!reviewing) return std::nullopt;
  return s.storedShooting(*reviewing);
}

const Logger& convertLog() {
  static const Logger log("app.kelmora.mac", "convertExport");
  return log;
}

// The RAW development cache entries of one photo that a conversion job adds, dropped when the job has
// its picture: a conversion run never reads them again, and each full-size develop would otherwise stay
// in the viewer's cache (512 MiB) beside the run's own memory. Entries that were there before the job,
// or of other photos, stay.
class ConversionRawCacheScope {
 public:
  ConversionRawCacheScope(const std::filesystem::path& path, const std::string& photoID) {
    if (const auto stamp = ShootingFileStampReader::read(path))
      prefix_ = ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) + "|";
    for (auto& key : ShootingRawDevelopment::knownKeys()) before_.insert(std::move(key));
  }
  ~ConversionRawCacheScope() {
    if (prefix_.empty()) return;
    for (const auto& key : ShootingRawDevelopment::knownKeys()) {
      if (key.starts_with(prefix_) && !before_.contains(key)) ShootingRawDevelopment::removeCachedImage(key);
    }
  }
  ConversionRawCacheScope(const ConversionRawCacheScope&) = delete;
  ConversionRawCacheScope& operator=(const ConversionRawCacheScope&) = delete;

 private:
  std::string prefix_;
  std::set<std::string> before_;
};

// A RAW file the decoder refuses converts from the sensor-sized preview it carries.
constexpr std::int32_t kRawPreviewMaxPixel = 1 << 15;
constexpr std::uint64_t kMaxSourcePixels = 400'000'000;

// What one render needs, copied from the model on the main queue.
struct ShootingConvertRenderInputs {
  std::string photoID;
  std::filesystem::path path;
  bool raw = false;
  ShootingWhiteBalance rawBalance = ShootingWhiteBalance::asShot();
  std::optional<ShootingDevelopSettings> develop;
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection;
  std::optional<PhotoCropGeometry> crop;
  std::optional<std::int64_t> maxWidth;
  std::optional<std::int64_t> maxHeight;
  // A render for the screen: decoded for the least memory (see ImageDecodeOptions::leastMemory).
  bool forScreen = false;
};

// How a bounded render of a rendered photo decodes: the longest upright side to decode at so that its
// crop still covers the bounds, and the size the output then takes (the crop at full size fitted into
// the bounds). Nothing without bounds or when the bounds need every pixel. The engine then makes the
// exact size in one resampling pass, and a large photo is never held at full size.
struct ShootingConvertDecodePlan {
  std::int64_t edge = 0;
  ImageConvertScaling::Size output;
  PhotoCropPixelSize upright;  // the photo's own upright size
};

std::optional<ShootingConvertDecodePlan> decodePlan(const ShootingConvertRenderInputs& inputs) {
  if (!inputs.maxWidth && !inputs.maxHeight) return std::nullopt;
  auto info = ImageReader::probe(inputs.path);
  if (!info || info->width < 1 || info->height < 1) return std::nullopt;
  const PhotoCropPixelSize full{static_cast<double>(info->width), static_cast<double>(info->height)};
  const PhotoCropPixelSize shown = inputs.crop && full.width >= 2 && full.height >= 2
                                       ? PhotoCropDisplaySize::displayPixelSize(full, *inputs.crop)
                                       : full;
  const auto shownWidth = std::max<std::int64_t>(1, std::llround(shown.width));
  const auto shownHeight = std::max<std::int64_t>(1, std::llround(shown.height));
  const auto target =
      ImageConvertScaling::targetSize(shownWidth, shownHeight, inputs.maxWidth, inputs.maxHeight, false);
  const double factor = std::min(static_cast<double>(target.width) / static_cast<double>(shownWidth),
                                 static_cast<double>(target.height) / static_cast<double>(shownHeight));
  const auto longest = std::max(info->width, info->height);
  // With a crop, two pixels to spare, so that its rounding never leaves the result below the bounds.
  const auto slack = inputs.crop ? 2 : 0;
  const auto edge = static_cast<std::int64_t>(std::ceil(factor * static_cast<double>(longest))) + slack;
  if (edge >= longest) return std::nullopt;
  return ShootingConvertDecodePlan{edge, target, full};
}

// The part of the upright photo a crop keeps, decoded straight at the output's size, where the crop is
// neither turned nor straightened: the photo is then resampled once, from the pixels it keeps, instead
// of all of it to the decode size and the output cut from that.
std::optional<ImageDecodeRegion> outputRegion(const ShootingConvertDecodePlan& plan,
                                              const PhotoCropGeometry& crop) {
  if (plan.upright.width < 2 || plan.upright.height < 2) return std::nullopt;
  const auto placed = PhotoCropDisplaySize::placement(plan.upright, crop);
  if (placed.quarterTurns % 4 != 0 || std::fabs(placed.straightenAngle) > 1e-9) return std::nullopt;
  if (plan.output.width > INT32_MAX || plan.output.height > INT32_MAX) return std::nullopt;
  return ImageDecodeRegion{placed.crop.x,
                           placed.crop.y,
                           placed.crop.width,
                           placed.crop.height,
                           static_cast<std::int32_t>(plan.output.width),
                           static_cast<std::int32_t>(plan.output.height)};
}

// The output's pixels straight out of a decode that covers them: a crop that is neither turned nor
// straightened is a rectangle of the decoded pixels that exceeds the output by the decode's slack
// alone, so the output is cut from its middle, with no resampling pass of its own. Null when the
// crop is turned or straightened or the decode does not cover the output.
ImageBitmapRef cutToOutput(const ImageBitmapRef& image, const PhotoCropGeometry& crop,
                           ImageConvertScaling::Size output) {
  const int width = image->width(), height = image->height();
  if (width < 2 || height < 2 || output.width < 1 || output.height < 1) return nullptr;
  const auto placed = PhotoCropDisplaySize::placement(
      PhotoCropPixelSize{static_cast<double>(width), static_cast<double>(height)}, crop);
  if (placed.quarterTurns % 4 != 0 || std::fabs(placed.straightenAngle) > 1e-9) return nullptr;
  const double cropWidth = placed.crop.width * width, cropHeight = placed.crop.height * height;
  // More than the slack over the output would be a visible change of scale: resample instead.
  constexpr double kSpare = 4.0;
  const auto w = static_cast<double>(output.width), h = static_cast<double>(output.height);
  if (cropWidth + 0.5 < w || cropHeight + 0.5 < h || cropWidth > w + kSpare || cropHeight > h + kSpare)
    return nullptr;
  const auto x0 =
      std::clamp<std::int64_t>(std::llround(placed.crop.midX() * width - w / 2), 0, width - output.width);
  const auto y0 =
      std::clamp<std::int64_t>(std::llround(placed.crop.midY() * height - h / 2), 0, height - output.height);
  if (x0 < 0 || y0 < 0) return nullptr;
  const std::size_t rowBytes = static_cast<std::size_t>(output.width) * 4;
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(output.height));
  const auto source = image->pixels();
  for (std::int64_t y = 0; y < output.height; ++y) {
    std::copy_n(
        source.data() + static_cast<std::size_t>(y0 + y) * image->stride() + static_cast<std::size_t>(x0) * 4,
        rowBytes, pixels.data() + static_cast<std::size_t>(y) * rowBytes);
  }
  std::vector<std::uint8_t> icc(image->iccProfile().begin(), image->iccProfile().end());
  auto made = ImageBitmap::fromPremultipliedBGRA(static_cast<std::int32_t>(output.width),
                                                 static_cast<std::int32_t>(output.height), rowBytes,
                                                 std::move(pixels), std::move(icc), image->hasAlpha());
  return made ? *made : nullptr;
}

// The image cut to the crop at its own pixel size; the image itself when the crop cannot be made.
ImageBitmapRef cropped(const ImageBitmapRef& image, const PhotoCropGeometry& crop) {
  const PhotoCropPixelSize size{static_cast<double>(image->width()), static_cast<double>(image->height())};
  const PhotoCropPixelSize target =
      size.width < 2 || size.height < 2 ? size : PhotoCropDisplaySize::displayPixelSize(size, crop);
  auto made = ShootingCropRasterCore::cgImage(image, size, crop, target);
  return made ? made : image;
}

// Whether the white balance and develop settings change each pixel from that pixel alone. The
// highlight and shadow step is not: it reads a blurred luminance whose reach follows the whole
// photo's size, so it runs before the photo is cropped or scaled, as the viewer runs it.
bool colourWorkIsPerPixel(const ShootingConvertRenderInputs& inputs) {
  return !inputs.develop || !ShootingDevelopRender::plan(*inputs.develop).highlightShadow;
}

ImageBitmapRef renderShootingPhoto(const ShootingConvertRenderInputs& inputs,
                                   const std::function<bool()>& isCancelled,
                                   const std::function<void(ImageConvertExportPhase)>& onPhase) {
  auto phase = [&](ImageConvertExportPhase p) {
    if (onPhase) onPhase(p);
  };
  // A bounded photo is decoded near its bounds, so the conversion finds it at its size already: the
  // scaling step is told here, after the edits, where the conversion would have told it.
  bool decodedSmall = false;
  auto finished = [&](ImageBitmapRef done) {
    if (done && decodedSmall) phase(ImageConvertExportPhase::scaling);
    return done;
  };
  phase(ImageConvertExportPhase::preparing);
  if (isCancelled()) return nullptr;
  std::error_code error;
  if (!std::filesystem::exists(inputs.path, error)) return nullptr;
  ImageBitmapRef image;
  if (inputs.raw) {
    // The preview window's render keeps what it develops, as the viewer's own renders do.
    std::optional<ConversionRawCacheScope> scope;
    if (!inputs.forScreen) scope.emplace(inputs.path, inputs.photoID);
    image = ShootingRawDevelopment::renderForExport(
        inputs.path, inputs.rawBalance, inputs.develop, inputs.photoID, isCancelled,
        [&] { phase(ImageConvertExportPhaseLogic::rawRenderPhase(inputs.develop.has_value())); });
    if (!image) {
      if (isCancelled()) return nullptr;
      // Never a failed photo where the file carries a picture: the decoder logged why it refused.
      auto preview = RawImageReader::embeddedPreview(inputs.path, kRawPreviewMaxPixel, kMaxSourcePixels);
      if (!preview) {
        convertLog().error("RAW undevelopable and no embedded preview",
                           {{"file", inputs.path.filename().string()},
                            {"error", std::string(imageIOErrorName(preview.error()))}});
        return nullptr;
      }
      convertLog().info("RAW undevelopable; converting its embedded preview",
                        {{"file", inputs.path.filename().string()}});
      image = *preview;
      if (inputs.develop) {
        if (auto developed = ShootingDevelopRender::apply(image, inputs.develop,
                                                          ShootingDevelopRender::Quality::exportQuality))
          image = developed;
      }
    }
  } else {
    if (isCancelled()) return nullptr;
    const auto plan = decodePlan(inputs);
    decodedSmall = plan.has_value();
    const bool colourWork = inputs.renderedCorrection || inputs.develop;
    // A crop whose colour work is per pixel (or absent) decodes only what it keeps, at the output size.
    if (plan && inputs.crop && !inputs.forScreen && (!colourWork || colourWorkIsPerPixel(inputs))) {
      if (const auto region = outputRegion(*plan, *inputs.crop)) {
        phase(ImageConvertExportPhase::editing);
        auto loaded = ImageConvertEngine::loadRasterRegion(inputs.path, *region);
        if (!loaded) return nullptr;
        if (isCancelled()) return nullptr;
        if (!colourWork) return finished(loaded->first);
        phase(ImageConvertExportPhase::editing);
        return finished(ShootingWorkspaceViewerCorrection::corrected(
            loaded->first, inputs.renderedCorrection, inputs.develop,
            ShootingDevelopRender::Quality::exportQuality));
      }
    }
    std::optional<std::int64_t> edge;
    if (plan) edge = plan->edge;
    auto loaded = ImageConvertEngine::loadRasterImage(inputs.path, edge, edge, inputs.forScreen);
    if (!loaded) return nullptr;
    image = std::move(loaded->first);
    if (colourWork && plan && colourWorkIsPerPixel(inputs)) {
      // Each pixel's colour depends on that pixel alone, so the colours are worked out on the pixels
      // the output keeps: cropped and at the bounds, not at the decode size that covers the crop.
      if (inputs.crop) {
        phase(ImageConvertExportPhase::editing);
        if (auto cut = cutToOutput(image, *inputs.crop, plan->output))
          image = cut;
        else
          image = cropped(image, *inputs.crop);
        if (isCancelled()) return nullptr;
      }
      if (auto scaled = ImageConvertEngine::scale(image, inputs.maxWidth, inputs.maxHeight)) image = scaled;
      if (isCancelled()) return nullptr;
      phase(ImageConvertExportPhase::editing);
      return finished(ShootingWorkspaceViewerCorrection::corrected(
          image, inputs.renderedCorrection, inputs.develop, ShootingDevelopRender::Quality::exportQuality));
    }
    if (colourWork) {
      phase(ImageConvertExportPhase::editing);
      // The viewer's own correction, so the output has the colours the user judged on screen.
      image = ShootingWorkspaceViewerCorrection::corrected(image, inputs.renderedCorrection, inputs.develop,
                                                           ShootingDevelopRender::Quality::exportQuality);
    }
  }
  if (isCancelled()) return nullptr;
  if (inputs.crop) {
    phase(ImageConvertExportPhase::editing);
    image = cropped(image, *inputs.crop);
  }
  if (isCancelled()) return nullptr;
  return finished(image);
}

// A rendered photo whose edits all work pixel by pixel, converted straight from its file: the part its
// crop keeps (or the whole photo) decoded at the output's size, the colour work on the rows as they
// come, the compression after it, all in one pipeline, with the phases renderShootingPhoto and the
// engine report. Nothing, having reported nothing, where renderShootingPhoto would make its bitmap
// another way or the engine would change it further (a size limit, another format, a size to settle).
std::optional<ImageConvertEngine::Result> streamShootingPhoto(const ShootingConvertRenderInputs& inputs,
                                                              const ImageConvertEngine::Job& job,
                                                              const std::function<bool()>& isCancelled,
                                                              const ImageConvertPhaseCallback& onPhase) {
  if (inputs.raw || inputs.forScreen || job.settings.format != ImageConvertOutputFormat::jpeg ||
      job.settings.sizeLimitBytes())
    return std::nullopt;
  const bool colourWork = inputs.renderedCorrection || inputs.develop;
  if (colourWork && !colourWorkIsPerPixel(inputs)) return std::nullopt;
  const auto plan = decodePlan(inputs);
  if (!plan) return std::nullopt;
  ImageDecodeOptions options;
  ImageReader::MaxPixelSizeChooser noChooser;
  if (inputs.crop) {
    const auto region = outputRegion(*plan, *inputs.crop);
    if (!region) return std::nullopt;
    options.region = region;
  } else {
    if (plan->edge > INT32_MAX) return std::nullopt;
    options.maxPixelSize = static_cast<std::int32_t>(plan->edge);
    options.shrinkOnLoadThenResize = true;
  }
  auto source = FittedImageSource::open(inputs.path, options, noChooser);
  if (!source || !ImageConvertEngine::streams(job, *source)) return std::nullopt;
  std::shared_ptr<const ImageRowColour> colour;
  if (colourWork) {
    colour = ShootingWorkspaceViewerCorrection::rowCorrection(
        inputs.renderedCorrection, inputs.develop, ShootingDevelopRender::Quality::exportQuality,
        static_cast<int>(source->width()), static_cast<int>(source->height()),
        !source->info().iccProfile.empty());
    if (!colour) return std::nullopt;
  }
  const ImageConvertEngine::Result cancelled{std::nullopt, 0, 0, 0, ImageConvertError::cancelled,
                                             std::nullopt};
  auto phase = [&](ImageConvertExportPhase p) {
    if (onPhase) onPhase(p, std::nullopt, std::nullopt);
  };
  phase(ImageConvertExportPhase::preparing);
  if (isCancelled()) return cancelled;
  if (inputs.crop) phase(ImageConvertExportPhase::editing);
  if (isCancelled()) return cancelled;
  if (colourWork) phase(ImageConvertExportPhase::editing);
  // Decoded near its bounds, as the render decodes it: the scaling is told here, after the edits.
  phase(ImageConvertExportPhase::scaling);
  return ImageConvertEngine::convertStreamed(job, *source, std::move(colour), isCancelled, onPhase);
}

// The RAW white balance the viewer develops the photo with: the shooting-wide preview while it applies
// to the photo, else the photo's override over the reviewed shooting's balance.
ShootingWhiteBalance rawWhiteBalance(ImageCaptureBackgroundShootingService& s, const std::string& photoID) {
  if (auto previewed = s.shootingPreviewBalanceFor(photoID)) return *previewed;
  const auto shooting = reviewedShooting(s);
  if (!shooting) return ShootingWhiteBalance::asShot();
  std::optional<ShootingWhiteBalance> override;
  if (shooting->whiteBalanceOverrides) {
    if (auto it = shooting->whiteBalanceOverrides->find(photoID);
        it != shooting->whiteBalanceOverrides->end())
      override = it->second;
  }
  return ShootingWhiteBalanceResolution::effective(shooting->whiteBalance, override);
}

// What a render of the photo needs, read from the model now (main queue); nothing when the workspace
// does not show the photo.
std::optional<ShootingConvertRenderInputs> renderInputs(ImageCaptureBackgroundShootingService& s,
                                                        const std::string& photoID) {
  const auto* item = findItem(s, photoID);
  if (item == nullptr) return std::nullopt;
  ShootingConvertRenderInputs inputs;
  inputs.photoID = photoID;
  inputs.path = item->path;
  const auto& reviewing = s.history().reviewingLiveSessionID.value();
  if (reviewing) {
    if (auto stored = s.storedEdits().developSettings(*reviewing, photoID)) {
      ShootingDevelopSettings normal = stored->normalized();
      if (!normal.isIdentity()) inputs.develop = normal;
    }
  }
  // The correction comes from the shooting the viewer loads from, so the output matches what it shows.
  std::optional<UUID> holder = reviewing;
  if (!holder && s.session.value()) holder = s.session.value()->sessionID;
  inputs.renderedCorrection =
      s.storedEdits().renderedCorrection(photoID, inputs.path.filename().string(), holder);
  if (auto it = s.history().photoCrops.value().find(photoID); it != s.history().photoCrops.value().end())
    inputs.crop = it->second;
  inputs.raw = ImageConvertStandaloneInput::isRawFilename(inputs.path.filename().string());
  if (inputs.raw) inputs.rawBalance = rawWhiteBalance(s, photoID);
  return inputs;
}

// A RAW photo at 16 bits per channel, cropped as renderShootingPhoto crops it; nothing (the caller then
// takes the 8-bit render) when the decoder refuses the file or the crop needs the 8-bit form.
Rgb16ImageRef renderDeepShootingPhoto(const ShootingConvertRenderInputs& inputs,
                                      const std::function<bool()>& isCancelled,
                                      const std::function<void(ImageConvertExportPhase)>& onPhase) {
  auto phase = [&](ImageConvertExportPhase p) {
    if (onPhase) onPhase(p);
  };
  phase(ImageConvertExportPhase::preparing);
  if (isCancelled()) return nullptr;
  const ConversionRawCacheScope scope(inputs.path, inputs.photoID);
  auto image = ShootingRawDevelopment::renderForExportDeep(
      inputs.path, inputs.rawBalance, inputs.develop, inputs.photoID, isCancelled,
      [&] { phase(ImageConvertExportPhaseLogic::rawRenderPhase(inputs.develop.has_value())); });
  if (!image || isCancelled()) return nullptr;
  if (inputs.crop) {
    phase(ImageConvertExportPhase::editing);
    const PhotoCropPixelSize size{static_cast<double>(image->width()), static_cast<double>(image->height())};
    const PhotoCropPixelSize target =
        size.width < 2 || size.height < 2 ? size : PhotoCropDisplaySize::displayPixelSize(size, *inputs.crop);
    image = ShootingCropRasterCore::deepImage(image, size, *inputs.crop, target);
    if (isCancelled()) return nullptr;
  }
  return image;
}

}  // namespace

ShootingConvertExportRender::ShootingConvertExportRender(
    std::weak_ptr<ImageCaptureBackgroundShootingService> service,
    std::function<ImageBitmapRef(const std::string&)> previewThumbnail)
    : service_(std::move(service)), previewThumbnail_(std::move(previewThumbnail)) {}

bool ShootingConvertExportRender::isAvailable() const {
  return !service_.expired();
}

std::optional<ImageConvertShootingPhotos::Photo> ShootingConvertExportRender::photo(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return std::nullopt;
  const auto* item = findItem(*s, photoID);
  if (item == nullptr) return std::nullopt;
  return Photo{item->path, item->pixelWidth, item->pixelHeight};
}

std::optional<ImageConvertExportAspect::PixelSize> ShootingConvertExportRender::exportSize(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return std::nullopt;
  const auto* item = findItem(*s, photoID);
  if (item == nullptr) return std::nullopt;
  std::optional<PhotoCropGeometry> crop;
  if (auto it = s->history().photoCrops.value().find(photoID); it != s->history().photoCrops.value().end())
    crop = it->second;
  return ImageConvertExportAspect::exportSize(item->pixelWidth, item->pixelHeight, item->orientation, crop);
}

std::optional<std::string> ShootingConvertExportRender::convertExportFilename(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return std::nullopt;
  const auto* item = findItem(*s, photoID);
  if (item == nullptr) return std::nullopt;
  return lastComponent(item->path);
}

std::optional<std::string> ShootingConvertExportRender::convertExportCameraOriginalFilename(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return std::nullopt;
  if (auto shooting = reviewedShooting(*s)) {
    for (const auto& photo : shooting->photos) {
      if (photo.photoID != photoID) continue;
      if (photo.filename.empty()) return std::nullopt;
      const std::string name = lastComponent(photo.filename);
      if (ImageConvertExportDisplayName::isInternalStorageFilename(name)) return std::nullopt;
      return name;
    }
  }
  return ImageConvertExportDisplayName::cameraOriginalIfPresent(convertExportFilename(photoID));
}

ImageBitmapRef ShootingConvertExportRender::convertExportPreviewThumbnail(const std::string& photoID) const {
  if (service_.expired() || !previewThumbnail_) return nullptr;
  return previewThumbnail_(photoID);
}

ImageConvertAttributePairs ShootingConvertExportRender::convertExportAttributePairs(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return {};
  std::optional<LiveShootingSession> shooting = reviewedShooting(*s);
  if (!shooting && s->session.value()) shooting = s->storedShooting(s->session.value()->sessionID);
  if (!shooting) return {};
  std::vector<LiveShootingAttribute> catalog =
      shooting->attributes.value_or(std::vector<LiveShootingAttribute>{});
  std::map<std::string, UUID> assigned;
  bool found = false;
  if (shooting->photoAttributes) {
    if (auto it = shooting->photoAttributes->find(photoID); it != shooting->photoAttributes->end()) {
      assigned = it->second.byAttribute;
      found = true;
    }
  }
  if (!found) {
    const auto* item = findItem(*s, photoID);
    if (item == nullptr) return {};
    assigned = item->attributeAssignments;
  }
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  ImageConvertAttributePairs pairs;
  for (const auto& attribute : catalog) {
    auto it = assigned.find(attribute.attributeID.string());
    if (it == assigned.end()) continue;
    if (const auto* value = attribute.value(it->second))
      pairs.emplace_back(attribute.displayName, value->displayName);
  }
  return pairs;
}

std::optional<ImageMetadata> ShootingConvertExportRender::convertExportSourceProperties(
    const std::string& photoID) const {
  auto s = service_.lock();
  if (!s) return std::nullopt;
  const auto* item = findItem(*s, photoID);
  if (item == nullptr) return std::nullopt;
  const std::filesystem::path path(item->path);
  auto info = ImageConvertStandaloneInput::isRawFilename(path.filename().string())
                  ? RawImageReader::probe(path, kMaxSourcePixels)
                  : ImageReader::probe(path);
  if (!info) return std::nullopt;
  return info->metadata;
}

std::map<std::string, std::string> ShootingConvertExportRender::plannedDestinationNames(
    const std::vector<std::string>& photoIDs, ImageConvertOutputFormat format,
    const std::filesystem::path& folder) const {
  auto s = service_.lock();
  if (!s) return {};
  auto sources = s->order().originalExportSources(std::set<std::string>(photoIDs.begin(), photoIDs.end()));
  if (!sources) return {};
  ShootingConvertExportPlanner::Sources planned{sources->sessionID, sources->catalog, {}};
  for (const auto& item : sources->items) {
    ShootingOriginalExport::SourceItem source{item.photoID, item.attributeMap, {}};
    for (const auto& resource : item.resources)
      source.resources.push_back({resource.committedName, resource.sourceURL});
    planned.items.push_back(std::move(source));
  }
  const auto configuration = ShootingOriginalExportPreferences::configuration(
      sources->sessionID, sources->catalog, ShootingOriginalExportPreferences::load());
  auto outcome = ShootingConvertExportPlanner::makePlan(photoIDs, format, folder, configuration, planned);
  std::map<std::string, std::string> names;
  if (!outcome) return names;
  for (const auto& file : outcome->plan.files) names.emplace(file.photoID, file.destinationFileName);
  return names;
}

ImageConvertJobSource::Render ShootingConvertExportRender::makeRender(
    const std::string& photoID, std::optional<std::int64_t> maxWidth,
    std::optional<std::int64_t> maxHeight) const {
  return makeRenderFor(photoID, maxWidth, maxHeight, false);
}

ImageConvertJobSource::Render ShootingConvertExportRender::makePreviewRender(const std::string& photoID,
                                                                             std::int64_t maxPixel) const {
  return makeRenderFor(photoID, maxPixel, maxPixel, true);
}

ImageConvertJobSource::Render ShootingConvertExportRender::makeRenderFor(
    const std::string& photoID, std::optional<std::int64_t> maxWidth, std::optional<std::int64_t> maxHeight,
    bool forScreen) const {
  auto s = service_.lock();
  if (!s) return {};
  auto inputs = renderInputs(*s, photoID);
  if (!inputs) return {};
  inputs->maxWidth = maxWidth;
  inputs->maxHeight = maxHeight;
  inputs->forScreen = forScreen;
  // The inputs are copies: the render runs off the main queue and never reads the model.
  return [inputs = std::move(*inputs)](const std::function<bool()>& isCancelled,
                                       const std::function<void(ImageConvertExportPhase)>& onPhase) {
    return renderShootingPhoto(inputs, isCancelled, onPhase);
  };
}

ImageConvertJobSource::StreamedConvert ShootingConvertExportRender::makeStreamedConvert(
    const std::string& photoID, const ImageConvertSettings& settings) const {
  auto s = service_.lock();
  if (!s) return {};
  auto inputs = renderInputs(*s, photoID);
  if (!inputs || inputs->raw) return {};
  inputs->maxWidth = settings.maxWidth;
  inputs->maxHeight = settings.maxHeight;
  return [inputs = std::move(*inputs)](const ImageConvertEngine::Job& job,
                                       const std::function<bool()>& isCancelled,
                                       const ImageConvertPhaseCallback& onPhase) {
    return streamShootingPhoto(inputs, job, isCancelled, onPhase);
  };
}

ImageConvertJobSource::DeepRender ShootingConvertExportRender::makeDeepRender(
    const std::string& photoID, std::optional<std::int64_t> maxWidth,
    std::optional<std::int64_t> maxHeight) const {
  if (const auto size = exportSize(photoID);
      size && ImageConvertExportPhaseLogic::needsScale(size->width, size->height, maxWidth, maxHeight))
    return {};
  auto s = service_.lock();
  if (!s) return {};
  auto inputs = renderInputs(*s, photoID);
  if (!inputs || !inputs->raw) return {};
  return [inputs = std::move(*inputs)](const std::function<bool()>& isCancelled,
                                       const std::function<void(ImageConvertExportPhase)>& onPhase) {
    return renderDeepShootingPhoto(inputs, isCancelled, onPhase);
  };
}

}  // namespace kelmora

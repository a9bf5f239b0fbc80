#include "Platform/ImageIO/ImageReader.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "Platform/ImageIO/ExivMetadata.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/JpegBandDecoder.hpp"
#include "Platform/ImageIO/JpegFittedDecoder.hpp"
#include "Platform/ImageIO/VipsBitmapBridge.hpp"
#include "Platform/ImageIO/VipsBlockReadSource.hpp"
#include "Platform/ImageIO/VipsJpegSave.hpp"
#include "Platform/ImageIO/VipsRowColour.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora {
// Named rather than anonymous: FittedImageSource keeps an open source of these types between calls.
namespace imagereader {

using imageio::ensureStarted;
using vips::VImage;
using vips::VSource;

constexpr std::size_t sniffBytes = 64;
// The markers before a camera JPEG's scan (EXIF with its thumbnail, tables) fit in this; a header
// that does not is decoded whole.
constexpr std::size_t bandHeaderBytes = 256 * 1024;
// More bands than this gain little: the memory bandwidth of the copy out is shared.
constexpr int maxBandThreads = 8;

// Closes a descriptor on every path out of a call.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// One open source: a file (through its descriptor) or caller-owned bytes.
struct Source {
  const std::filesystem::path* path = nullptr;
  int fd = -1;
  std::span<const std::uint8_t> bytes;
  ImageFileType type = ImageFileType::other;
  // Only BMP needs the whole file in memory (its loader reads buffers only).
  std::vector<std::uint8_t> ownedBytes;

  VSource makeVipsSource() const {
    if (fd >= 0 && type == ImageFileType::jpeg) return imageio::VipsBlockReadSource::open(fd);
    if (fd >= 0) return VSource::new_from_descriptor(fd);
    return VSource::new_from_memory(bytes.data(), bytes.size());
  }
};

std::expected<std::vector<std::uint8_t>, ImageIOError> readWhole(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(ImageIOError::io);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(ImageIOError::io);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

std::expected<ImageFileType, ImageIOError> sniffFile(int fd, const std::filesystem::path& path) {
  std::array<std::uint8_t, sniffBytes> head{};
  ssize_t n = 0;
  do {
    n = ::pread(fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(ImageIOError::io);
  if (n == 0) return std::unexpected(ImageIOError::unreadable);
  return sniffImageFileType(std::span(head.data(), static_cast<std::size_t>(n)), path.filename().string());
}

VImage loadLazily(const Source& source) {
  if (source.type == ImageFileType::bmp) {
    const std::span<const std::uint8_t> bytes = source.ownedBytes.empty() ? source.bytes : source.ownedBytes;
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    VImage image = VImage::magickload_buffer(blob);
    vips_area_unref(VIPS_AREA(blob));
    return image;
  }
  VSource vipsSource = source.makeVipsSource();
  switch (source.type) {
    case ImageFileType::jpeg:
      return VImage::jpegload_source(vipsSource);
    case ImageFileType::png:
      return VImage::pngload_source(vipsSource);
    case ImageFileType::webp:
      return VImage::webpload_source(vipsSource);
    case ImageFileType::heif:
      return VImage::heifload_source(vipsSource);
    case ImageFileType::tiff:
      return VImage::tiffload_source(vipsSource);
    case ImageFileType::gif:
      return VImage::gifload_source(vipsSource);
    default:
      throw vips::VError("unsupported type");
  }
}

int orientationOf(const VImage& image) {
  if (vips_image_get_typeof(image.get_image(), VIPS_META_ORIENTATION) == 0) return 1;
  int value = 1;
  if (vips_image_get_int(image.get_image(), VIPS_META_ORIENTATION, &value) != 0) return 1;
  return value >= 1 && value <= 8 ? value : 1;
}

int bitDepthOf(const VImage& image) {
  if (vips_image_get_typeof(image.get_image(), "heif-bitdepth") != 0) {
    int depth = 8;
    if (vips_image_get_int(image.get_image(), "heif-bitdepth", &depth) == 0) return depth;
  }
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR:
      return 8;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT:
      return 16;
    case VIPS_FORMAT_DOUBLE:
    case VIPS_FORMAT_DPCOMPLEX:
      return 64;
    default:
      return 32;
  }
}

std::vector<std::uint8_t> blobField(const VImage& image, const char* name) {
  const void* data = nullptr;
  std::size_t length = 0;
  if (vips_image_get_typeof(image.get_image(), name) == 0 ||
      vips_image_get_blob(image.get_image(), name, &data, &length) != 0 || data == nullptr) {
    return {};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + length};
}

ImageMetadata readMetadata(const Source& source, const VImage& image) {
  ImageMetadata metadata;
  if (source.type == ImageFileType::jpeg || source.type == ImageFileType::png ||
      source.type == ImageFileType::webp || source.type == ImageFileType::heif ||
      source.type == ImageFileType::tiff) {
    metadata = source.path != nullptr ? imageio::readFileMetadata(*source.path)
                                      : imageio::readFileMetadata(source.bytes);
  }
  // Where exiv2 found nothing, libvips may still have read a block (it knows some HEIF and WebP
  // layouts exiv2 0.27 does not).
  if (metadata.blobs.empty()) {
    ImageMetadataBlobs blobs;
    const auto exif = blobField(image, VIPS_META_EXIF_NAME);
    const auto payload = imageio::withoutExifHeader(exif);
    blobs.exif.assign(payload.begin(), payload.end());
    blobs.xmp = blobField(image, VIPS_META_XMP_NAME);
    if (!blobs.empty()) metadata = imageio::metadataFromBlobs(std::move(blobs));
  }
  return metadata;
}

ImageInfo infoOf(const Source& source, const VImage& image) {
  ImageInfo info;
  info.type = source.type;
  info.storedWidth = image.width();
  info.storedHeight = image.height();
  info.orientation = orientationOf(image);
  const bool swapped = info.orientation >= 5;
  info.width = swapped ? info.storedHeight : info.storedWidth;
  info.height = swapped ? info.storedWidth : info.storedHeight;
  info.hasAlpha = vips_image_hasalpha(image.get_image()) != 0;
  info.bitDepth = bitDepthOf(image);
  info.iccProfile = imageio::iccProfileOf(image);
  info.metadata = readMetadata(source, image);
  return info;
}

std::expected<ImageInfo, ImageIOError> probeSource(const Source& source) {
  if (!isDecodableImageFileType(source.type)) return std::unexpected(ImageIOError::unsupported);
  try {
    const VImage image = loadLazily(source);
    return infoOf(source, image);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::unreadable);
  }
}

// The largest libjpeg scale (1, 2, 4 or 8) at which the stored picture still covers width x height.
int jpegShrinkCovering(int storedWidth, int storedHeight, std::int64_t width, std::int64_t height) {
  int shrink = 1;
  while (shrink < 8) {
    const int next = shrink * 2;
    // libjpeg rounds a scaled side up.
    if ((storedWidth + next - 1) / next < width || (storedHeight + next - 1) / next < height) break;
    shrink = next;
  }
  return shrink;
}

// A JPEG decoded at the scale that covers the fitted size and resized to it in one Lanczos pass; the
// fitted size is the one the default road gives (the longer side maxPixelSize, the other in proportion).
VImage shrinkOnLoadThenResize(const Source& source, const VImage& full, int orientation, int maxPixelSize) {
  const bool swapped = orientation >= 5;
  const int uprightWidth = swapped ? full.height() : full.width();
  const int uprightHeight = swapped ? full.width() : full.height();
  const double factor = static_cast<double>(maxPixelSize) / std::max(uprightWidth, uprightHeight);
  const auto width = std::max<std::int64_t>(1, std::llround(uprightWidth * factor));
  const auto height = std::max<std::int64_t>(1, std::llround(uprightHeight * factor));
  const int shrink =
      jpegShrinkCovering(full.width(), full.height(), swapped ? height : width, swapped ? width : height);
  // A picture stored upright streams: decoded a band of lines at a time as the resize asks for them,
  // never held whole. Turning one needs all of its lines at once, so that load stays random-access.
  const bool streams = orientation <= 1;
  const VImage loaded = shrink == 1 && !streams
                            ? full
                            : VImage::jpegload_source(
                                  source.makeVipsSource(),
                                  VImage::option()
                                      ->set("shrink", shrink)
                                      ->set("access", streams ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM));
  const VImage upright = loaded.autorot();
  if (upright.width() == width && upright.height() == height) return upright;
  return upright.resize(static_cast<double>(width) / upright.width(),
                        VImage::option()
                            ->set("vscale", static_cast<double>(height) / upright.height())
                            ->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// The region of the upright picture at its output size: decoded at the JPEG scale that covers it, cut
// out and resized in one Lanczos pass. With `stream`, a JPEG stored upright is decoded a band of lines
// at a time as the resize asks for them (the same pixels; one to be turned is decoded whole).
VImage regionOnLoad(const Source& source, const VImage& full, int orientation,
                    const ImageDecodeRegion& region, bool stream) {
  const bool swapped = orientation >= 5;
  const double uprightWidth = swapped ? full.height() : full.width();
  const double uprightHeight = swapped ? full.width() : full.height();
  const auto outWidth = std::max<std::int64_t>(1, region.outputWidth);
  const auto outHeight = std::max<std::int64_t>(1, region.outputHeight);
  // The stored picture's size at which the region is as large as the output.
  const double across = std::max(outWidth / std::max(region.width, 1e-9), 1.0);
  const double down = std::max(outHeight / std::max(region.height, 1e-9), 1.0);
  const auto coverWidth = static_cast<std::int64_t>(std::ceil(std::min(across, uprightWidth)));
  const auto coverHeight = static_cast<std::int64_t>(std::ceil(std::min(down, uprightHeight)));
  const int shrink = source.type == ImageFileType::jpeg
                         ? jpegShrinkCovering(full.width(), full.height(), swapped ? coverHeight : coverWidth,
                                              swapped ? coverWidth : coverHeight)
                         : 1;
  const bool sequential = stream && source.type == ImageFileType::jpeg && orientation <= 1;
  // An option set is freed by the call it is handed to, so one is made only where a load takes it.
  VImage loaded = full;
  if (shrink != 1 || sequential) {
    VSource input = source.makeVipsSource();
    loaded = VImage::jpegload_source(
        input, VImage::option()
                   ->set("shrink", shrink)
                   ->set("access", sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM));
  }
  const VImage upright = loaded.autorot();
  const int w = upright.width(), h = upright.height();
  const int left = std::clamp(static_cast<int>(std::lround(region.x * w)), 0, w - 1);
  const int top = std::clamp(static_cast<int>(std::lround(region.y * h)), 0, h - 1);
  const int cutWidth = std::clamp(static_cast<int>(std::lround(region.width * w)), 1, w - left);
  const int cutHeight = std::clamp(static_cast<int>(std::lround(region.height * h)), 1, h - top);
  const VImage part =
      cutWidth == w && cutHeight == h ? upright : upright.extract_area(left, top, cutWidth, cutHeight);
  if (part.width() == outWidth && part.height() == outHeight) return part;
  // Transparent pixels carry no colour into their neighbours: resized premultiplied, as the thumbnail
  // road resizes them.
  const bool alpha = vips_image_hasalpha(part.get_image()) != 0;
  const VImage resized = (alpha ? part.premultiply() : part)
                             .resize(static_cast<double>(outWidth) / part.width(),
                                     VImage::option()
                                         ->set("vscale", static_cast<double>(outHeight) / part.height())
                                         ->set("kernel", VIPS_KERNEL_LANCZOS3));
  return alpha ? resized.unpremultiply().cast(part.format()) : resized;
}

VImage shrinkOnLoad(const Source& source, const VImage& full, int maxPixelSize) {
  auto options = [&] { return VImage::option()->set("height", maxPixelSize)->set("size", VIPS_SIZE_DOWN); };
  if (source.type == ImageFileType::bmp) return full.thumbnail_image(maxPixelSize, options());
  return VImage::thumbnail_source(source.makeVipsSource(), maxPixelSize, options());
}

// A JPEG's EXIF thumbnail when it can stand in for the full image at this size: at least as large
// as asked for and of the same shape (some cameras pad theirs with black bars). Stored, like the main
// image, before orientation is applied.
std::optional<VImage> usableEmbeddedThumbnail(const ImageInfo& info, int maxPixelSize,
                                              std::vector<std::uint8_t>& storage) {
  if (info.type != ImageFileType::jpeg || info.storedWidth < 1 || info.storedHeight < 1) return std::nullopt;
  storage = imageio::embeddedExifThumbnail(info.metadata.blobs.exif);
  if (storage.empty()) return std::nullopt;
  try {
    VImage thumbnail = VImage::jpegload_source(VSource::new_from_memory(storage.data(), storage.size()));
    const double aspect = static_cast<double>(info.storedWidth) / static_cast<double>(info.storedHeight);
    const double thumbnailAspect = static_cast<double>(thumbnail.width()) / thumbnail.height();
    if (std::max(thumbnail.width(), thumbnail.height()) < maxPixelSize ||
        std::abs(thumbnailAspect / aspect - 1.0) > 0.01) {
      return std::nullopt;
    }
    thumbnail = thumbnail.copy_memory();
    thumbnail.set(VIPS_META_ORIENTATION, info.orientation);
    return thumbnail.autorot().thumbnail_image(
        maxPixelSize, VImage::option()->set("height", maxPixelSize)->set("size", VIPS_SIZE_DOWN));
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

// The processors this process may use, which is what the bands can use.
int bandThreads() {
  return std::clamp(static_cast<int>(ProcessInfo::activeProcessorCount()), 1, maxBandThreads);
}

// A full-size baseline JPEG decoded by libjpeg straight into the bitmap, in bands on several cores
// where its restart markers allow (see JpegBandDecoder), with the pixels libvips' decode gives; nothing
// when it does not apply.
std::optional<ImageBitmapRef> decodeJpegInBands(const Source& source, const ImageInfo& info) {
  if (source.type != ImageFileType::jpeg || info.hasAlpha || info.bitDepth != 8) return std::nullopt;
  std::vector<std::uint8_t> owned;
  std::span<const std::uint8_t> bytes = source.bytes;
  if (source.fd >= 0) {
    // The head tells whether the file can be cut before the whole of it is read.
    owned.resize(bandHeaderBytes);
    ssize_t n = 0;
    do {
      n = ::pread(source.fd, owned.data(), owned.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 ||
        !imageio::JpegBandDecoder::headerAllowsDirectDecode(std::span(owned.data(), std::size_t(n))))
      return std::nullopt;
    auto whole = readWhole(source.fd);
    if (!whole) return std::nullopt;
    owned = std::move(*whole);
    bytes = owned;
  } else if (!imageio::JpegBandDecoder::headerAllowsDirectDecode(
                 bytes.first(std::min(bytes.size(), bandHeaderBytes)))) {
    return std::nullopt;
  }
  const auto width = static_cast<int>(info.storedWidth), height = static_cast<int>(info.storedHeight);
  // Decoded into a bitmap's own block (kept from an earlier bitmap of its size where one was given
  // back): fresh, zeroed memory for 24 MP cost most of the decode's time.
  ImageBitmap::Pixels pixels;
  try {
    pixels = ImageBitmap::Pixels::uninitialized(static_cast<std::size_t>(width) * 4 *
                                                static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const bool decoded =
      imageio::JpegBandDecoder::decodeBGRAInto(bytes, bandThreads(), std::span(pixels.data(), pixels.size()));
  owned = {};
  if (!decoded) return std::nullopt;
  if (info.orientation == 1) {
    auto bitmap = ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                                     std::move(pixels), info.iccProfile, false);
    if (!bitmap) return std::nullopt;
    return std::move(*bitmap);
  }
  // Turned upright by libvips from the decoded bands, on its own threads.
  ImageBitmap::Pixels upright;
  {
    VImage stored =
        imageio::wrapPixels(std::span<const std::uint8_t>(pixels.data(), pixels.size()), width, height, 4);
    stored.set(VIPS_META_ORIENTATION, info.orientation);
    upright = imageio::writeRGBA8(stored.autorot());
  }
  const bool swapped = info.orientation >= 5;
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(swapped ? height : width, swapped ? width : height,
                                                   static_cast<std::size_t>(swapped ? height : width) * 4,
                                                   std::move(upright), info.iccProfile, false);
  if (!bitmap) return std::nullopt;
  return std::move(*bitmap);
}

// A JPEG averaged into the fitted size as it is decoded (see JpegFittedDecoder); nothing when that
// decoder does not take the file. Grey pictures become RGB without their grey profile, as libvips' road
// gives them.
std::optional<ImageBitmapRef> decodeJpegFitted(const Source& source, const ImageInfo& info,
                                               std::int32_t maxPixelSize, bool grey) {
  const auto width = static_cast<double>(info.width), height = static_cast<double>(info.height);
  const double scale = std::min({static_cast<double>(std::max(maxPixelSize, 1)) / width,
                                 static_cast<double>(std::max(maxPixelSize, 1)) / height, 1.0});
  const auto fittedWidth = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width * scale)));
  const auto fittedHeight = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(height * scale)));
  const bool swapped = info.orientation >= 5;
  imageio::JpegFittedDecoder::Request request;
  request.storedWidth = swapped ? fittedHeight : fittedWidth;
  request.storedHeight = swapped ? fittedWidth : fittedHeight;
  request.orientation = info.orientation;
  auto pixels = imageio::JpegFittedDecoder::decode(source.fd, source.bytes, request);
  if (!pixels) return std::nullopt;
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(
      fittedWidth, fittedHeight, static_cast<std::size_t>(fittedWidth) * 4, std::move(*pixels),
      grey ? std::vector<std::uint8_t>{} : info.iccProfile, false);
  if (!bitmap) return std::nullopt;
  return std::move(*bitmap);
}

// A source's facts and the size it is to be decoded at.
struct OpenedSource {
  VImage image;
  ImageInfo info;
  std::optional<std::int32_t> maxPixelSize;
  // The full picture is asked for, which is the one that decodes in bands.
  bool fullSize = true;
  bool shrinkThenResize = false;  // ImageDecodeOptions::shrinkOnLoadThenResize
};

std::expected<OpenedSource, ImageIOError> openSource(
    const Source& source, const ImageDecodeOptions& options,
    const ImageReader::MaxPixelSizeChooser& maxPixelSizeFor) {
  if (!isDecodableImageFileType(source.type)) return std::unexpected(ImageIOError::unsupported);
  OpenedSource opened;
  try {
    opened.image = loadLazily(source);
    const auto storedPixels =
        static_cast<std::uint64_t>(opened.image.width()) * static_cast<std::uint64_t>(opened.image.height());
    if (storedPixels > options.maxSourcePixels) return std::unexpected(ImageIOError::tooLarge);
    opened.info = infoOf(source, opened.image);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::unreadable);
  }
  opened.maxPixelSize =
      options.maxPixelSize || !maxPixelSizeFor ? options.maxPixelSize : maxPixelSizeFor(opened.info);
  opened.fullSize =
      !opened.maxPixelSize || *opened.maxPixelSize >= std::max(opened.info.width, opened.info.height);
  opened.shrinkThenResize = options.shrinkOnLoadThenResize;
  return opened;
}

// Whether the picture goes down libvips' shrink-on-load road and nothing else: no band decode, no
// embedded thumbnail, no row-averaging decoder.
bool shrinksThroughVips(const ImageDecodeOptions& options, const OpenedSource& opened) {
  return opened.maxPixelSize && !opened.fullSize && !options.allowEmbeddedThumbnail && !options.leastMemory &&
         !options.region;
}

// The upright picture shrunk while it loads, in 8-bit colour, still to be computed.
struct ShrunkPicture {
  VImage colour;  // as normalizeTo8BitColour gives it
  std::vector<std::uint8_t> icc;
  bool hasAlpha = false;
};

ShrunkPicture regionLazily(const Source& source, const OpenedSource& opened, const ImageDecodeRegion& region,
                           bool stream) {
  ShrunkPicture picture;
  const VImage part = regionOnLoad(source, opened.image, opened.info.orientation, region, stream);
  picture.icc = imageio::iccProfileOf(part);
  picture.hasAlpha = vips_image_hasalpha(part.get_image()) != 0;
  picture.colour = imageio::normalizeTo8BitColour(part, picture.icc);
  return picture;
}

ShrunkPicture shrinkLazily(const Source& source, const OpenedSource& opened) {
  ShrunkPicture picture;
  const int maxPixelSize = std::max<std::int32_t>(1, *opened.maxPixelSize);
  const VImage upright =
      opened.shrinkThenResize && source.type == ImageFileType::jpeg
          ? shrinkOnLoadThenResize(source, opened.image, opened.info.orientation, maxPixelSize)
          : shrinkOnLoad(source, opened.image, maxPixelSize);
  picture.icc = imageio::iccProfileOf(upright);
  picture.hasAlpha = vips_image_hasalpha(upright.get_image()) != 0;
  picture.colour = imageio::normalizeTo8BitColour(upright, picture.icc);
  return picture;
}

std::expected<DecodedImage, ImageIOError> bitmapOf(const ShrunkPicture& picture, ImageInfo info) {
  try {
    // normalizeToRGBA8 of a picture already normalised only makes its bands four.
    std::vector<std::uint8_t> icc = picture.icc;
    auto bitmap = imageio::bitmapFromRGBA8(imageio::normalizeToRGBA8(picture.colour, icc), picture.icc,
                                           picture.hasAlpha);
    if (!bitmap) return std::unexpected(bitmap.error());
    return DecodedImage{std::move(*bitmap), std::move(info)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

std::expected<DecodedImage, ImageIOError> decodeOpened(const Source& source,
                                                       const ImageDecodeOptions& options,
                                                       OpenedSource opened) {
  ImageInfo& info = opened.info;
  if (options.region) {
    try {
      return bitmapOf(regionLazily(source, opened, *options.region, false), std::move(info));
    } catch (const vips::VError&) {
      vips_error_clear();
      return std::unexpected(ImageIOError::decodeFailed);
    }
  }
  const std::optional<std::int32_t> maxPixelSize = opened.maxPixelSize;
  if (opened.fullSize && !options.allowEmbeddedThumbnail) {
    try {
      if (auto bitmap = decodeJpegInBands(source, info))
        return DecodedImage{std::move(*bitmap), std::move(info)};
    } catch (const vips::VError&) {
      vips_error_clear();
    }
  }
  if (options.leastMemory && !opened.fullSize && source.type == ImageFileType::jpeg && !info.hasAlpha) {
    if (auto bitmap = decodeJpegFitted(source, info, *maxPixelSize, opened.image.bands() < 3))
      return DecodedImage{std::move(*bitmap), std::move(info)};
  }
  try {
    VImage upright;
    std::vector<std::uint8_t> thumbnailBytes;
    std::optional<VImage> embedded;
    if (maxPixelSize && options.allowEmbeddedThumbnail) {
      embedded = usableEmbeddedThumbnail(info, std::max<std::int32_t>(1, *maxPixelSize), thumbnailBytes);
    }
    if (embedded) {
      upright = *embedded;
    } else if (maxPixelSize) {
      return bitmapOf(shrinkLazily(source, opened), std::move(info));
    } else {
      upright = opened.image.autorot();
    }
    std::vector<std::uint8_t> icc = imageio::iccProfileOf(upright);
    const bool hasAlpha = vips_image_hasalpha(upright.get_image()) != 0;
    const VImage rgba = imageio::normalizeToRGBA8(upright, icc);
    auto bitmap = imageio::bitmapFromRGBA8(rgba, std::move(icc), hasAlpha);
    if (!bitmap) return std::unexpected(bitmap.error());
    return DecodedImage{std::move(*bitmap), std::move(info)};
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

std::expected<DecodedImage, ImageIOError> decodeSource(
    const Source& source, const ImageDecodeOptions& options,
    const ImageReader::MaxPixelSizeChooser& maxPixelSizeFor = {}) {
  auto opened = openSource(source, options, maxPixelSizeFor);
  if (!opened) return std::unexpected(opened.error());
  return decodeOpened(source, options, std::move(*opened));
}

// Opens `path` into `file` and `source` and sniffs its type.
std::expected<void, ImageIOError> openFileSource(const std::filesystem::path& path, FileHandle& file,
                                                 Source& source) {
  if (file.get() < 0) return std::unexpected(ImageIOError::io);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(ImageIOError::io);
  source.path = &path;
  source.fd = file.get();
  auto type = sniffFile(file.get(), path);
  if (!type) return std::unexpected(type.error());
  source.type = *type;
  if (source.type == ImageFileType::bmp) {
    auto bytes = readWhole(file.get());
    if (!bytes) return std::unexpected(bytes.error());
    source.ownedBytes = std::move(*bytes);
  }
  return {};
}

int openReadOnly(const std::filesystem::path& path) {
  // O_NONBLOCK so that a FIFO or device among dropped files cannot hang the call in open().
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Opens a file, sniffs it and runs `body` on the resulting source.
template <typename Body>
auto withFileSource(const std::filesystem::path& path, Body body) -> decltype(body(std::declval<Source&>())) {
  ensureStarted();
  FileHandle file(openReadOnly(path));
  Source source;
  if (auto opened = openFileSource(path, file, source); !opened) return std::unexpected(opened.error());
  return body(source);
}

template <typename Body>
auto withMemorySource(std::span<const std::uint8_t> bytes, Body body)
    -> decltype(body(std::declval<Source&>())) {
  ensureStarted();
  if (bytes.empty()) return std::unexpected(ImageIOError::unreadable);
  Source source;
  source.bytes = bytes;
  source.type = sniffImageFileType(bytes.first(std::min(bytes.size(), sniffBytes)));
  return body(source);
}

}  // namespace imagereader

void ImageReader::startLibraries() {
  imageio::ensureStarted();
}

void ImageReader::returnFreedMemory() {
  ::malloc_trim(0);
}

std::uint64_t ImageReader::residentBytes() {
  // statm's second field: resident pages.
  imagereader::FileHandle file(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return 0;
  std::array<char, 128> text{};
  const ssize_t n = ::read(file.get(), text.data(), text.size() - 1);
  if (n <= 0) return 0;
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text.data(), "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void ImageReader::returnFreedMemoryAbove(std::uint64_t residentLimit) {
  if (residentBytes() > residentLimit) returnFreedMemory();
}

std::expected<ImageInfo, ImageIOError> ImageReader::probe(const std::filesystem::path& path) {
  return imagereader::withFileSource(path, [](imagereader::Source& source) { return probeSource(source); });
}

std::expected<ImageInfo, ImageIOError> ImageReader::probe(std::span<const std::uint8_t> bytes) {
  return imagereader::withMemorySource(bytes,
                                       [](imagereader::Source& source) { return probeSource(source); });
}

std::expected<DecodedImage, ImageIOError> ImageReader::decode(const std::filesystem::path& path,
                                                              const ImageDecodeOptions& options) {
  return imagereader::withFileSource(
      path, [&](imagereader::Source& source) { return decodeSource(source, options); });
}

std::expected<DecodedImage, ImageIOError> ImageReader::decode(std::span<const std::uint8_t> bytes,
                                                              const ImageDecodeOptions& options) {
  return imagereader::withMemorySource(
      bytes, [&](imagereader::Source& source) { return decodeSource(source, options); });
}

std::expected<DecodedImage, ImageIOError> ImageReader::decode(const std::filesystem::path& path,
                                                              const ImageDecodeOptions& options,
                                                              const MaxPixelSizeChooser& maxPixelSizeFor) {
  return imagereader::withFileSource(
      path, [&](imagereader::Source& source) { return decodeSource(source, options, maxPixelSizeFor); });
}

}  // namespace kelmora

namespace kelmora {

struct FittedImageSource::Impl {
  explicit Impl(const std::filesystem::path& p) : path(p), file(imagereader::openReadOnly(path)) {}
  std::filesystem::path path;
  imagereader::FileHandle file;
  imagereader::Source source;
  ImageDecodeOptions options;
  imagereader::OpenedSource opened;
  std::optional<imagereader::ShrunkPicture> shrunk;
};

FittedImageSource::FittedImageSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FittedImageSource::FittedImageSource(FittedImageSource&&) noexcept = default;
FittedImageSource& FittedImageSource::operator=(FittedImageSource&&) noexcept = default;
FittedImageSource::~FittedImageSource() = default;

std::expected<FittedImageSource, ImageIOError> FittedImageSource::open(
    const std::filesystem::path& path, const ImageDecodeOptions& options,
    const ImageReader::MaxPixelSizeChooser& maxPixelSizeFor) {
  imageio::ensureStarted();
  auto impl = std::make_unique<Impl>(path);
  if (auto file = imagereader::openFileSource(impl->path, impl->file, impl->source); !file) {
    return std::unexpected(file.error());
  }
  impl->options = options;
  auto opened = imagereader::openSource(impl->source, options, maxPixelSizeFor);
  if (!opened) return std::unexpected(opened.error());
  impl->opened = std::move(*opened);
  if (options.region || imagereader::shrinksThroughVips(options, impl->opened)) {
    try {
      impl->shrunk = options.region
                         ? imagereader::regionLazily(impl->source, impl->opened, *options.region, true)
                         : imagereader::shrinkLazily(impl->source, impl->opened);
    } catch (const vips::VError&) {
      vips_error_clear();
      return std::unexpected(ImageIOError::decodeFailed);
    }
  }
  return FittedImageSource(std::move(impl));
}

const ImageInfo& FittedImageSource::info() const {
  return impl_->opened.info;
}

bool FittedImageSource::streamsOpaque() const {
  return impl_->shrunk && !impl_->shrunk->hasAlpha;
}

std::int64_t FittedImageSource::width() const {
  return impl_->shrunk ? impl_->shrunk->colour.width() : impl_->opened.info.width;
}

std::int64_t FittedImageSource::height() const {
  return impl_->shrunk ? impl_->shrunk->colour.height() : impl_->opened.info.height;
}

std::expected<DecodedImage, ImageIOError> FittedImageSource::decode() {
  Impl& impl = *impl_;
  if (impl.shrunk) return imagereader::bitmapOf(*impl.shrunk, impl.opened.info);
  return imagereader::decodeOpened(impl.source, impl.options, impl.opened);
}

std::expected<std::vector<std::uint8_t>, ImageIOError> FittedImageSource::encodeJpeg(
    const ImageEncodeOptions& options) {
  return encodeJpeg(options, nullptr);
}

std::expected<std::vector<std::uint8_t>, ImageIOError> FittedImageSource::encodeJpeg(
    const ImageEncodeOptions& options, std::shared_ptr<const ImageRowColour> colour) {
  if (!streamsOpaque() || options.format != ImageEncodeFormat::jpeg) {
    return std::unexpected(ImageIOError::unsupported);
  }
  try {
    VImage rgb = imageio::bareRGB(impl_->shrunk->colour);
    if (!colour) {
      // Only decoded, resized and compressed: the save's pool takes the plain chain's own count, which
      // libvips reads from the image it saves (the field is not written into the file).
      vips_image_set_int(rgb.get_image(), VIPS_META_CONCURRENCY, imageio::plainFitConcurrency());
      return imageio::saveJpeg(rgb, impl_->shrunk->icc, options, ImageIOError::decodeFailed);
    }
    // The colour step's pixels are sRGB: a bitmap it corrects has no profile.
    return imageio::saveJpeg(imageio::withRowColour(rgb, std::move(colour)), {}, options,
                             ImageIOError::decodeFailed);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

}  // namespace kelmora

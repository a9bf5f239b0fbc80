#include "Platform/ImageIO/RawImageReader.hpp"

#include <fcntl.h>
#include <libraw/libraw.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <span>

#include "Platform/ImageIO/DngHeader.hpp"
#include "Platform/ImageIO/ExivMetadata.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageIO/LibRawMessages.hpp"

namespace kelmora {
namespace {

// LibRaw's flip (0, 3, 5, 6) as the EXIF orientation that turns the stored pixels upright.
int orientationFromFlip(int flip) {
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 1;
  }
}

bool exceeds(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
  return width == 0 || height == 0 || width > maxPixels / height;
}

struct OpenRaw {
  std::unique_ptr<LibRaw> raw;
};

// Only files whose bytes (and, for TIFF-structured ones, name) say RAW reach LibRaw.
std::expected<void, ImageIOError> sniffRaw(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ImageIOError::io);
  std::array<std::uint8_t, 64> head{};
  ssize_t n = 0;
  do {
    n = ::pread(fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return std::unexpected(ImageIOError::io);
  const auto type =
      sniffImageFileType(std::span(head.data(), static_cast<std::size_t>(n)), path.filename().string());
  if (type != ImageFileType::raw) return std::unexpected(ImageIOError::unsupported);
  return {};
}

// LibRaw's processor is large; it lives on the heap. Only the header is read here. Without
// `maxSourcePixels` the sensor's size is not checked (a preview is checked by its own size).
std::expected<OpenRaw, ImageIOError> openHeader(const std::filesystem::path& path,
                                                std::optional<std::uint64_t> maxSourcePixels) {
  OpenRaw opened{std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE)};
  routeLibRawMessages(*opened.raw);
  const int status = opened.raw->open_file(path.c_str());
  if (status == LIBRAW_IO_ERROR) return std::unexpected(ImageIOError::io);
  if (status == LIBRAW_TOO_BIG) return std::unexpected(ImageIOError::tooLarge);
  if (status != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::unsupported);
  const auto& sizes = opened.raw->imgdata.sizes;
  if (maxSourcePixels && (exceeds(sizes.raw_width, sizes.raw_height, *maxSourcePixels) ||
                          exceeds(sizes.width, sizes.height, *maxSourcePixels))) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  return opened;
}

// A DNG's sensor size from its own header: LibRaw keeps sizes in 16 bits and calls a larger sensor
// unsupported, which it is not; it is too large.
std::optional<ImageIOError> dngSizeRefusal(const std::optional<DngHeader>& dng,
                                           std::uint64_t maxSourcePixels) {
  const DngHeader::Image* raw = dng ? dng->raw() : nullptr;
  if (raw && exceeds(raw->width, raw->height, maxSourcePixels)) return ImageIOError::tooLarge;
  return std::nullopt;
}

std::optional<DngHeader> dngHeaderOf(const std::filesystem::path& path) {
  auto header = readDngHeader(path);
  return header ? std::optional(std::move(*header)) : std::nullopt;
}

// The largest JPEG preview of a DNG read from its own directories, for a file LibRaw does not open.
std::expected<ImageBitmapRef, ImageIOError> dngJpegPreview(const std::filesystem::path& path,
                                                           const DngHeader& dng,
                                                           const ImageDecodeOptions& options) {
  // Previews are a few megabytes; a strip past this is no preview.
  constexpr std::uint64_t maxPreviewBytes = std::uint64_t{64} << 20;
  const DngHeader::Image* preview = dng.largestJpegPreview();
  if (!preview || preview->stripByteCount > maxPreviewBytes)
    return std::unexpected(ImageIOError::unsupported);
  if (preview->width > 0 && preview->height > 0 &&
      exceeds(preview->width, preview->height, options.maxSourcePixels))
    return std::unexpected(ImageIOError::tooLarge);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ImageIOError::io);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(preview->stripByteCount));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(preview->stripOffset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) return std::unexpected(ImageIOError::unreadable);
  auto decoded = ImageReader::decode(std::span<const std::uint8_t>(bytes), options);
  if (!decoded) return std::unexpected(decoded.error());
  // As with LibRaw's previews: one without an orientation of its own takes the file's.
  return decoded->info.orientation == 1 ? ImageTransform::applyOrientation(decoded->bitmap, dng.orientation)
                                        : decoded->bitmap;
}

// Opaque BGRA from the packed 8-bit RGB (or grey) rows of a bitmap preview.
std::expected<ImageBitmapRef, ImageIOError> bitmapPreview(const libraw_thumbnail_t& thumb) {
  const std::size_t width = thumb.twidth, height = thumb.theight, colors = thumb.tcolors;
  if ((colors != 3 && colors != 1) || thumb.tlength < width * height * colors) {
    return std::unexpected(ImageIOError::unsupported);
  }
  const auto* rgb = reinterpret_cast<const std::uint8_t*>(thumb.thumb);
  std::vector<std::uint8_t> bgra(width * height * 4);
  for (std::size_t i = 0; i < width * height; ++i) {
    const std::uint8_t* in = rgb + i * colors;
    bgra[i * 4 + 0] = in[colors == 3 ? 2 : 0];
    bgra[i * 4 + 1] = in[colors == 3 ? 1 : 0];
    bgra[i * 4 + 2] = in[0];
    bgra[i * 4 + 3] = 255;
  }
  return ImageBitmap::fromPremultipliedBGRA(static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height), width * 4, std::move(bgra), {},
                                            false);
}

}  // namespace

std::expected<ImageInfo, ImageIOError> RawImageReader::probe(const std::filesystem::path& path,
                                                             std::uint64_t maxSourcePixels) {
  if (auto sniffed = sniffRaw(path); !sniffed) return std::unexpected(sniffed.error());
  const auto dng = dngHeaderOf(path);
  if (const auto refusal = dngSizeRefusal(dng, maxSourcePixels)) return std::unexpected(*refusal);
  auto opened = openHeader(path, maxSourcePixels);
  if (!opened) return std::unexpected(opened.error());
  const auto& sizes = opened->raw->imgdata.sizes;
  ImageInfo info;
  info.type = ImageFileType::raw;
  info.storedWidth = sizes.width;
  info.storedHeight = sizes.height;
  // The picture is the DNG's default crop of the sensor, as the RAW develop cuts it.
  if (const DngHeader::Image* raw = dng ? dng->raw() : nullptr) {
    if (const auto crop = dngDefaultCrop(*raw, sizes.width, sizes.height)) {
      info.storedWidth = crop->width;
      info.storedHeight = crop->height;
    }
  }
  info.orientation = orientationFromFlip(sizes.flip);
  const bool quarter = info.orientation >= 5;
  info.width = quarter ? info.storedHeight : info.storedWidth;
  info.height = quarter ? info.storedWidth : info.storedHeight;
  info.bitDepth = 16;
  // Camera facts live in the RAW's TIFF-structured header, which exiv2 reads like any other.
  info.metadata = imageio::readFileMetadata(path);
  return info;
}

std::expected<ImageBitmapRef, ImageIOError> RawImageReader::embeddedPreview(const std::filesystem::path& path,
                                                                            std::int32_t maxPixel,
                                                                            std::uint64_t maxSourcePixels) {
  if (auto sniffed = sniffRaw(path); !sniffed) return std::unexpected(sniffed.error());
  auto opened = openHeader(path, std::nullopt);
  if (!opened) {
    // A DNG LibRaw does not open (a sensor larger than it can hold, say) still shows its preview.
    const auto dng = dngHeaderOf(path);
    if (opened.error() == ImageIOError::io || !dng) return std::unexpected(opened.error());
    ImageDecodeOptions options;
    options.maxPixelSize = maxPixel;
    options.maxSourcePixels = maxSourcePixels;
    auto preview = dngJpegPreview(path, *dng, options);
    if (!preview) return std::unexpected(opened.error());
    return *preview;
  }
  LibRaw& raw = *opened->raw;
  const int rawOrientation = orientationFromFlip(raw.imgdata.sizes.flip);
  const auto& thumb = raw.imgdata.thumbnail;
  // The preview's header size is known before it is read; a bitmap preview is decoded by us.
  if (thumb.twidth > 0 && thumb.theight > 0 && exceeds(thumb.twidth, thumb.theight, maxSourcePixels)) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  if (raw.unpack_thumb() != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::unsupported);

  ImageBitmapRef upright;
  if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
    ImageDecodeOptions options;
    options.maxPixelSize = maxPixel;
    options.maxSourcePixels = maxSourcePixels;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(thumb.thumb),
                                              thumb.tlength);
    auto decoded = ImageReader::decode(bytes, options);
    if (!decoded) return std::unexpected(decoded.error());
    // A preview with an orientation of its own was turned by its decoder; the others are stored as
    // the sensor saw them and take the RAW's orientation.
    upright = decoded->info.orientation == 1
                  ? ImageTransform::applyOrientation(decoded->bitmap, rawOrientation)
                  : decoded->bitmap;
  } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
    auto bitmap = bitmapPreview(thumb);
    if (!bitmap) return std::unexpected(bitmap.error());
    upright = ImageTransform::applyOrientation(*bitmap, rawOrientation);
  } else {
    return std::unexpected(ImageIOError::unsupported);
  }

  const std::int32_t longEdge = std::max(upright->width(), upright->height());
  if (maxPixel <= 0 || longEdge <= maxPixel) return upright;
  const double scale = static_cast<double>(maxPixel) / longEdge;
  const auto side = [&](std::int32_t v) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(v * scale)));
  };
  return ImageTransform::resize(*upright, side(upright->width()), side(upright->height()));
}

}  // namespace kelmora

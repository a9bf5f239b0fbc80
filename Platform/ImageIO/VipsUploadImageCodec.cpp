/*
 * Implements the capture client's codec on immutable pictures: decoding, scaling and cropping each
 * wrap a new bitmap and leave their input as it was, so results can be chained or reused. Failures
 * come back as null or an empty optional, without the underlying error. The MIME lookup stands
 * apart from the pixels and works from a table built on first use.
 */
#include "Platform/ImageIO/VipsUploadImageCodec.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"

namespace kelmora {

namespace {

// The reference must not be null, as the accessors dereference it unchecked; the codec's methods
// therefore test their result before wrapping it.
class BitmapImage final : public UploadImageCodec::Image {
 public:
  explicit BitmapImage(ImageBitmapRef bitmap) : bitmap_(std::move(bitmap)) {}
  std::int64_t width() const override { return bitmap_->width(); }
  std::int64_t height() const override { return bitmap_->height(); }
  const ImageBitmap& bitmap() const { return *bitmap_; }

 private:
  ImageBitmapRef bitmap_;
};

// The cast is unchecked, so a picture handed to this codec must be one that it made itself.
const ImageBitmap& bitmapOf(const UploadImageCodec::Image& image) {
  return static_cast<const BitmapImage&>(image).bitmap();
}

std::string lowercaseAscii(std::string_view text) {
  std::string out(text);
  // std::tolower is defined only for unsigned char values and EOF, and a plain char above 127 may
  // be negative, hence the inner cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "*.ext" globs of shared-mime-info, the highest weight first; lines are "weight:type:glob[:flags]".
std::map<std::string, std::string> readMimeGlobs() {
  std::map<std::string, std::string> table;
  std::map<std::string, int> weights;
  // The first file that yields an entry ends the search; the second is a fallback and is not
  // merged in.
  for (const char* path : {"/usr/share/mime/globs2", "/usr/local/share/mime/globs2"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string weight, type, glob;
      if (!std::getline(fields, weight, ':') || !std::getline(fields, type, ':') ||
          !std::getline(fields, glob, ':'))
        continue;
      // Only plain suffixes are kept: "*.tar.gz" gives the key "tar.gz", while "*.[ch]" and
      // "README*" are skipped.
      if (!glob.starts_with("*.") || glob.find_first_of("*?[", 2) != std::string::npos) continue;
      const std::string extension = lowercaseAscii(glob.substr(2));
      const int w = std::atoi(weight.c_str());
      // Strictly greater, so of two equal weights the earlier line stays: 50 then 50 keeps the
      // first type, 50 then 60 takes the second.
      if (!weights.contains(extension) || w > weights[extension]) {
        weights[extension] = w;
        table[extension] = type;
      }
    }
    if (!table.empty()) break;
  }
  return table;
}

}  // namespace

UploadImageCodec::ImageRef VipsUploadImageCodec::decodeUpright(std::span<const std::uint8_t> bytes) const {
  ImageDecodeOptions options;
  options.maxSourcePixels = maxSourcePixels_;
  auto decoded = ImageReader::decode(bytes, options);
  if (!decoded) return nullptr;
  return std::make_shared<BitmapImage>(std::move(decoded->bitmap));
}

UploadImageCodec::ImageRef VipsUploadImageCodec::scaled(const Image& image, std::int64_t width,
                                                        std::int64_t height) const {
  // Checked in 64 bits before the narrowing casts below, so an oversized side is refused instead
  // of wrapping to a smaller number.
  if (width < 1 || height < 1 || width > ImageBitmap::maxSide || height > ImageBitmap::maxSide)
    return nullptr;
  auto resized = ImageTransform::resize(bitmapOf(image), static_cast<std::int32_t>(width),
                                        static_cast<std::int32_t>(height));
  if (!resized) return nullptr;
  return std::make_shared<BitmapImage>(std::move(*resized));
}

UploadImageCodec::ImageRef VipsUploadImageCodec::cropped(const Image& image, std::int64_t x, std::int64_t y,
                                                         std::int64_t width, std::int64_t height) const {
  const ImageBitmap& source = bitmapOf(image);
  // The rectangle is not clipped to the picture: in a source 100 wide, x = 60 with width 40 passes
  // and with width 41 gives null.
  if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > source.width() || y + height > source.height())
    return nullptr;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(height));
  const auto sourcePixels = source.pixels();
  for (std::int64_t row = 0; row < height; ++row) {
    // Source rows may be padded, so rows step by stride while the copy is packed. With stride 416,
    // x = 10, y = 2 and row 1, the copy starts at 3 * 416 + 40 = 1288.
    const std::size_t from =
        static_cast<std::size_t>(y + row) * source.stride() + static_cast<std::size_t>(x) * 4;
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * rowBytes, sourcePixels.data() + from,
                rowBytes);
  }
  // The pixel values are unchanged, so they still need the source's profile. The alpha flag is
  // carried over, not recomputed: an opaque part of a translucent picture stays marked as having
  // alpha.
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(
      static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), rowBytes, std::move(pixels),
      {source.iccProfile().begin(), source.iccProfile().end()}, source.hasAlpha());
  if (!bitmap) return nullptr;
  return std::make_shared<BitmapImage>(std::move(*bitmap));
}

std::optional<std::vector<std::uint8_t>> VipsUploadImageCodec::encodeJPEG(const Image& image,
                                                                          double quality) const {
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  options.quality = std::clamp(quality, 0.1, 1.0);
  auto bytes = ImageEncoder::encode(bitmapOf(image), options);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::string> VipsUploadImageCodec::preferredMIMEType(std::string_view extension) const {
  // Concurrent first callers wait until one has filled the table. If no file could be read, it
  // stays empty for the life of the process.
  static const std::map<std::string, std::string> globs = readMimeGlobs();
  // The extension is expected without its dot: "JPG" looks up "jpg".
  const auto it = globs.find(lowercaseAscii(extension));
  if (it == globs.end()) return std::nullopt;
  return it->second;
}

}  // namespace kelmora

// The JPEG side of the depth reader: a phone's portrait JPEG keeps its depth or disparity map and its
// mattes as secondary images listed in the primary's multi-picture (MPF) index, each described by its
// own XMP packet. The index is parsed by DepthMpfIndex; the secondary images are decoded here with
// libjpeg, to grey, after their declared size was checked.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <map>

#include "Platform/ImageIO/DepthFileReader.hpp"
#include "Platform/ImageIO/DepthMetadataText.hpp"
#include "Platform/ImageIO/DepthMpfIndex.hpp"
#include "Platform/ImageIO/ImageLibraryLog.hpp"

namespace kelmora {

namespace {

// A larger file is not a phone's photo; reading it whole would only cost memory.
constexpr std::uintmax_t kMaximumJpegFileBytes = 256u << 20;
constexpr std::streamoff kHeadBytes = 1 << 20;

struct JpegErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void exitByJump(j_common_ptr info) {
  imageio::logJpegMessage(info);
  std::longjmp(reinterpret_cast<JpegErrorExit*>(info->err)->jump, 1);
}

// Warnings of a damaged map go to the log; the map still decodes as far as it can.
void warnings(j_common_ptr info, int level) {
  if (level < 0 && info->err->num_warnings++ == 0) imageio::logJpegMessage(info);
}

// The grey samples of one JPEG stream, or none when it is larger than a map may be or does not decode.
std::optional<DepthAuxiliaryPlane> decodeGrey(std::span<const std::uint8_t> jpeg, int declaredWidth,
                                              int declaredHeight) {
  if (declaredWidth < 2 || declaredHeight < 2 || declaredWidth > maxDepthPlaneSide ||
      declaredHeight > maxDepthPlaneSide)
    return std::nullopt;
  DepthAuxiliaryPlane plane;
  plane.pixelFormat = DepthPixelFormat::grey8;
  plane.width = declaredWidth;
  plane.height = declaredHeight;
  plane.bytesPerRow = static_cast<std::size_t>(declaredWidth);
  plane.bytes.assign(plane.bytesPerRow * declaredHeight, 0);

  jpeg_decompress_struct info{};
  JpegErrorExit error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = exitByJump;
  error.manager.emit_message = warnings;
  error.manager.output_message = imageio::logJpegMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  bool good = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK &&
              static_cast<int>(info.image_width) == declaredWidth &&
              static_cast<int>(info.image_height) == declaredHeight;
  if (good) {
    info.out_color_space = JCS_GRAYSCALE;
    good = jpeg_start_decompress(&info) && info.output_components == 1 &&
           static_cast<int>(info.output_width) == declaredWidth;
  }
  while (good && info.output_scanline < info.output_height) {
    JSAMPROW row = plane.bytes.data() + plane.bytesPerRow * info.output_scanline;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) good = false;
  }
  if (good) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!good) return std::nullopt;
  return plane;
}

class JpegDepthSource final : public DepthAuxiliarySource {
 public:
  static std::unique_ptr<JpegDepthSource> open(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return nullptr;
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    if (length <= 0 || static_cast<std::uintmax_t>(length) > kMaximumJpegFileBytes) return nullptr;
    auto source = std::unique_ptr<JpegDepthSource>(new JpegDepthSource);
    // The markers before the first scan come first: a photo without a multi-picture index is known
    // from its head, and only a file with one is read whole.
    auto readFirst = [&](std::streamoff count) {
      source->bytes_.resize(static_cast<std::size_t>(count));
      stream.clear();
      stream.seekg(0);
      return static_cast<bool>(stream.read(reinterpret_cast<char*>(source->bytes_.data()), count));
    };
    if (!readFirst(std::min<std::streamoff>(length, kHeadBytes))) return nullptr;
    auto head = DepthMpfIndex::streamFacts(source->bytes_);
    if ((!head || !head->mpf.empty()) && length > kHeadBytes && !readFirst(length)) return nullptr;
    auto picture = DepthMpfIndex::multiPicture(source->bytes_);
    if (!picture || picture->primary.width < 1 || picture->primary.height < 1) return nullptr;
    source->width_ = picture->primary.width;
    source->height_ = picture->primary.height;
    source->orientation_ = DepthMetadataText::exifOrientation(picture->primary.exif).value_or(1);
    source->imageCount_ = picture->imageCount;
    for (const JpegSecondaryImage& image : picture->secondaries) {
      const auto stream = std::span<const std::uint8_t>(source->bytes_).subspan(image.offset, image.size);
      auto facts = DepthMpfIndex::streamFacts(stream);
      if (!facts) continue;
      DepthDescription description = DepthMetadataText::description(facts->xmp);
      if (!description.auxiliaryType) continue;
      auto kind = DepthMetadataText::auxiliaryKind(*description.auxiliaryType);
      // The first image of a kind counts, as the index lists them.
      if (kind)
        source->items_.emplace(*kind, Item{image, facts->width, facts->height, std::move(description)});
    }
    return source;
  }

  std::string container() const override { return "public.jpeg"; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int orientation() const override { return orientation_; }
  int imageCount() const override { return imageCount_; }
  bool has(DepthAuxiliaryKind kind) const override { return items_.contains(kind); }

  std::optional<DepthAuxiliaryData> depthData(DepthAuxiliaryKind kind) override {
    auto found = items_.find(kind);
    if (found == items_.end()) return std::nullopt;
    auto plane = decodeOf(found->second);
    if (!plane) return std::nullopt;
    const DepthDescription& description = found->second.description;
    DepthAuxiliaryData data;
    data.plane = std::move(*plane);
    data.storedType = description.storedType.value_or(
        kind == DepthAuxiliaryKind::depth ? DepthPixelFormat::depthFloat : DepthPixelFormat::disparityFloat);
    // The codes map onto the range the image's description gives, else onto 0…1.
    if (description.rangeMin && description.rangeMax && *description.rangeMax > *description.rangeMin) {
      data.rangeMin = *description.rangeMin;
      data.rangeMax = *description.rangeMax;
    }
    return data;
  }

  std::optional<DepthAuxiliaryPlane> matte(DepthAuxiliaryKind kind) override {
    auto found = items_.find(kind);
    if (found == items_.end()) return std::nullopt;
    return decodeOf(found->second);
  }

 private:
  struct Item {
    JpegSecondaryImage image;
    int width = 0;
    int height = 0;
    DepthDescription description;
  };

  JpegDepthSource() = default;

  std::optional<DepthAuxiliaryPlane> decodeOf(const Item& item) const {
    return decodeGrey(std::span<const std::uint8_t>(bytes_).subspan(item.image.offset, item.image.size),
                      item.width, item.height);
  }

  std::vector<std::uint8_t> bytes_;
  int width_ = 0;
  int height_ = 0;
  int orientation_ = 1;
  int imageCount_ = 1;
  std::map<DepthAuxiliaryKind, Item> items_;
};

}  // namespace

std::unique_ptr<DepthAuxiliarySource> openJpegDepthSource(const std::string& path) {
  return JpegDepthSource::open(path);
}

}  // namespace kelmora

// The HEIF side of the depth reader: libheif's depth channel and auxiliary images of the primary image.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageIO/DepthFileReader.hpp"
#include "Platform/ImageIO/DepthMetadataText.hpp"

namespace kelmora {

namespace {

// Photos from phones are far below this; a declared size above it is refused before anything decodes.
constexpr int kMaximumPhotoSide = 1 << 15;

// These deleters let unique_ptr release libheif's C objects, so early returns need no cleanup of
// their own.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleFree>;

// Reads the major brand, bytes 8 to 11 of the file, after the box size and "ftyp". A general brand
// such as "mif1" falls through to public.heif, as does a file too short to hold one.
std::string containerOfBrand(const std::string& path) {
  unsigned char head[12] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const std::string brand(reinterpret_cast<const char*>(head + 8), 4);
  if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
      brand == "hevx")
    return "public.heic";
  if (brand == "avif" || brand == "avis") return "public.avif";
  return "public.heif";
}

std::vector<std::uint8_t> metadataOf(heif_image_handle* handle, const char* type) {
  heif_item_id id = 0;
  // Room for one ID is passed, so just the first block of this type is considered.
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, type, &id, 1) < 1) return {};
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  // The size comes from the file, so it is bounded at 16 MiB before memory is reserved for it.
  if (size == 0 || size > (1u << 24)) return {};
  std::vector<std::uint8_t> bytes(size);
  if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok) return {};
  return bytes;
}

std::string xmpOf(heif_image_handle* handle) {
  // Looks at no more than eight "mime" blocks and returns the first XMP packet that can be read.
  // Blocks of another content type, empty ones and those above 1 MiB are skipped; an empty string
  // means none was found.
  heif_item_id ids[8];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", ids, 8);
  for (int i = 0; i < count; ++i) {
    const char* contentType = heif_image_handle_get_metadata_content_type(handle, ids[i]);
    if (!contentType || std::strcmp(contentType, "application/rdf+xml") != 0) continue;
    const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
    if (size == 0 || size > (1u << 20)) continue;
    std::string text(size, '\0');
    if (heif_image_handle_get_metadata(handle, ids[i], text.data()).code == heif_error_Ok) return text;
  }
  return {};
}

// A grey plane of an auxiliary image in its stored orientation: 8-bit samples as grey8, deeper ones
// widened to grey16. None when it is larger than the cap or does not decode.
std::optional<DepthAuxiliaryPlane> decodeGrey(heif_image_handle* handle) {
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  // The announced size is checked before decoding, so an oversized item costs no decoding work.
  if (width < 2 || height < 2 || width > maxDepthPlaneSide || height > maxDepthPlaneSide) return std::nullopt;
  std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
      heif_decoding_options_alloc(), &heif_decoding_options_free);
  if (!options) return std::nullopt;
  // Rotation, mirroring and cropping stored with the item are not applied, so the samples keep
  // their coded layout.
  options->ignore_transformations = 1;
  // A grey item comes back as luma when it is coded as such; an item coded in RGB (identity matrix)
  // has grey in each of its colour planes, so its red plane is the map.
  heif_image* raw = nullptr;
  // Monochrome is requested first; if that fails, the second call leaves colour space and chroma
  // for libheif to choose, and the channel is picked from what comes back.
  heif_error decoded =
      heif_decode_image(handle, &raw, heif_colorspace_monochrome, heif_chroma_monochrome, options.get());
  if (decoded.code != heif_error_Ok) {
    decoded =
        heif_decode_image(handle, &raw, heif_colorspace_undefined, heif_chroma_undefined, options.get());
  }
  if (decoded.code != heif_error_Ok || !raw) return std::nullopt;
  std::unique_ptr<heif_image, ImageFree> image(raw);
  heif_channel channel = heif_channel_Y;
  const heif_colorspace space = heif_image_get_colorspace(image.get());
  if (space == heif_colorspace_RGB) {
    // With 4:4:4 chroma the colours lie in separate planes; interleaved RGB has no red plane to
    // read.
    if (heif_image_get_chroma_format(image.get()) != heif_chroma_444) return std::nullopt;
    channel = heif_channel_R;
  } else if (space != heif_colorspace_monochrome && space != heif_colorspace_YCbCr) {
    return std::nullopt;
  }
  const int w = heif_image_get_width(image.get(), channel);
  const int h = heif_image_get_height(image.get(), channel);
  const int bits = heif_image_get_bits_per_pixel_range(image.get(), channel);
  int stride = 0;
  const std::uint8_t* data = heif_image_get_plane_readonly(image.get(), channel, &stride);
  // Requiring the handle's size carries the side limits checked above over to the decoded plane.
  // The bit range keeps the shift in the widening factor valid and each sample within two bytes.
  if (!data || w != width || h != height || bits < 1 || bits > 16) return std::nullopt;
  const std::size_t sample = bits <= 8 ? 1 : 2;
  if (stride < 0 || static_cast<std::size_t>(stride) < static_cast<std::size_t>(w) * sample)
    return std::nullopt;

  DepthAuxiliaryPlane plane;
  plane.width = w;
  plane.height = h;
  plane.pixelFormat = sample == 1 ? DepthPixelFormat::grey8 : DepthPixelFormat::grey16;
  // Output rows are packed, so libheif's stride, which may include padding, is used just for
  // stepping through the source.
  plane.bytesPerRow = static_cast<std::size_t>(w) * sample;
  plane.bytes.resize(plane.bytesPerRow * h);
  // Stretches the full code range onto 16 bits. For 10-bit samples the factor is 65535 / 1023,
  // about 64.06, so code 512 becomes 32800 and 1023 becomes 65535.
  const double widen = sample == 2 ? 65535.0 / ((1 << bits) - 1) : 1.0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(stride) * y;
    std::uint8_t* out = plane.bytes.data() + plane.bytesPerRow * y;
    if (sample == 1) {
      std::memcpy(out, row, plane.bytesPerRow);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      std::uint16_t code;
      std::memcpy(&code, row + 2 * x, 2);
      // Adding 0.5 rounds to nearest, and the cap holds a code above the nominal bit range at
      // 65535 instead of letting it wrap.
      const auto widened = static_cast<std::uint16_t>(std::min(65535.0, code * widen + 0.5));
      std::memcpy(out + 2 * x, &widened, 2);
    }
  }
  return plane;
}

// Keeps an index from auxiliary kind to item ID, built once by collect when the file opens. has
// consults just this index; depthData and matte fetch a fresh handle and decode on each call, so
// an announced kind can still come back empty.
class HeifDepthSource final : public DepthAuxiliarySource {
 public:
  static std::unique_ptr<HeifDepthSource> open(const std::string& path) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return nullptr;
    heif_context_set_maximum_image_size_limit(context.get(), kMaximumPhotoSide);
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
      return nullptr;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return nullptr;
    // The constructor is private, which rules out std::make_unique.
    auto source = std::unique_ptr<HeifDepthSource>(new HeifDepthSource);
    source->container_ = containerOfBrand(path);
    source->primary_.reset(primary);
    source->context_ = std::move(context);
    // collect reads through primary_, so it must run after the handle is in place.
    source->collect();
    return source;
  }

  std::string container() const override { return container_; }
  int width() const override { return heif_image_handle_get_width(primary_.get()); }
  int height() const override { return heif_image_handle_get_height(primary_.get()); }
  int orientation() const override { return orientation_; }
  int imageCount() const override { return heif_context_get_number_of_top_level_images(context_.get()); }
  bool has(DepthAuxiliaryKind kind) const override { return items_.contains(kind); }

  std::optional<DepthAuxiliaryData> depthData(DepthAuxiliaryKind kind) override {
    auto found = items_.find(kind);
    if (found == items_.end()) return std::nullopt;
    HandlePtr handle = handleOf(found->second);
    if (!handle) return std::nullopt;
    auto plane = decodeGrey(handle.get());
    if (!plane) return std::nullopt;
    DepthAuxiliaryData data;
    data.plane = std::move(*plane);
    const bool depth = kind == DepthAuxiliaryKind::depth;
    // The samples are integer codes at this point; storedType labels the kind of data they stand
    // for, and a description may replace it below.
    data.storedType = depth ? DepthPixelFormat::depthFloat : DepthPixelFormat::disparityFloat;
    // The range of the integer codes: the depth representation of the stream when it has one, else
    // what the item's own description says, else the codes read as 0…1.
    const heif_depth_representation_info* info = nullptr;
    if (found->second.depthChannel &&
        heif_image_handle_get_depth_image_representation_info(primary_.get(), found->second.id, &info) &&
        info) {
      // An empty or reversed range is ignored, leaving 0…1. With limits 0.5 and 2.5, floatMap
      // later turns an 8-bit code of 255 into 2.5 and a code of 0 into 0.5.
      if (info->has_d_min && info->has_d_max && info->d_max > info->d_min) {
        data.rangeMin = static_cast<float>(info->d_min);
        data.rangeMax = static_cast<float>(info->d_max);
      }
      // libheif allocates the info structure for the caller, so it is freed here, after the limits
      // have been copied out.
      heif_depth_representation_info_free(info);
    } else {
      const DepthDescription description = DepthMetadataText::description(xmpOf(handle.get()));
      if (description.storedType) data.storedType = *description.storedType;
      if (description.rangeMin && description.rangeMax && *description.rangeMax > *description.rangeMin) {
        data.rangeMin = *description.rangeMin;
        data.rangeMax = *description.rangeMax;
      }
    }
    return data;
  }

  std::optional<DepthAuxiliaryPlane> matte(DepthAuxiliaryKind kind) override {
    auto found = items_.find(kind);
    if (found == items_.end()) return std::nullopt;
    HandlePtr handle = handleOf(found->second);
    if (!handle) return std::nullopt;
    return decodeGrey(handle.get());
  }

 private:
  // Item IDs are kept rather than open handles; depthChannel records which libheif call can turn
  // the ID back into a handle.
  struct Item {
    heif_item_id id = 0;
    bool depthChannel = false;
  };

  HeifDepthSource() = default;

  // Registers the depth channel before the other auxiliary images. emplace does not overwrite, so
  // the first item of a kind wins and a depth channel takes precedence over an auxiliary image of
  // the same kind.
  void collect() {
    const auto exif = metadataOf(primary_.get(), "Exif");
    orientation_ = DepthMetadataText::exifOrientation(exif).value_or(1);
    if (heif_image_handle_has_depth_image(primary_.get())) {
      heif_item_id id = 0;
      if (heif_image_handle_get_list_of_depth_image_IDs(primary_.get(), &id, 1) == 1) {
        // The depth channel holds disparity unless the stream or its description says depth.
        DepthAuxiliaryKind kind = DepthAuxiliaryKind::disparity;
        const heif_depth_representation_info* info = nullptr;
        if (heif_image_handle_get_depth_image_representation_info(primary_.get(), id, &info) && info) {
          // uniform_Z is the representation that stores distance itself; the other types stay
          // classed as disparity.
          if (info->depth_representation_type == heif_depth_representation_type_uniform_Z)
            kind = DepthAuxiliaryKind::depth;
          heif_depth_representation_info_free(info);
        } else if (HandlePtr handle = handleOf({id, true})) {
          const auto description = DepthMetadataText::description(xmpOf(handle.get()));
          if (description.storedType && DepthMetadataText::namesDepth(*description.storedType))
            kind = DepthAuxiliaryKind::depth;
        }
        items_.emplace(kind, Item{id, true});
      }
    }
    // The depth channel was handled above and alpha is not a depth matte, so both are left out of
    // the listing.
    const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int count = heif_image_handle_get_number_of_auxiliary_images(primary_.get(), filter);
    // Bounds the list a file can ask for. Returning here still keeps a depth channel that was
    // already registered.
    if (count <= 0 || count > 64) return;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_auxiliary_image_IDs(primary_.get(), filter, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
      HandlePtr handle = handleOf({ids[static_cast<std::size_t>(i)], false});
      if (!handle) continue;
      const char* type = nullptr;
      if (heif_image_handle_get_auxiliary_type(handle.get(), &type).code != heif_error_Ok || !type) continue;
      // The type string belongs to libheif's allocation, so the kind is worked out before the
      // string is freed.
      auto kind = DepthMetadataText::auxiliaryKind(type);
      heif_image_handle_free_auxiliary_types(handle.get(), &type);
      if (kind) items_.emplace(*kind, Item{ids[static_cast<std::size_t>(i)], false});
    }
  }

  // Depth channels and other auxiliary images are opened by different libheif calls, both through
  // the primary image. A null result means the item could not be opened; otherwise the caller owns
  // the handle.
  HandlePtr handleOf(const Item& item) const {
    heif_image_handle* handle = nullptr;
    const heif_error error =
        item.depthChannel ? heif_image_handle_get_depth_image_handle(primary_.get(), item.id, &handle)
                          : heif_image_handle_get_auxiliary_image_handle(primary_.get(), item.id, &handle);
    if (error.code != heif_error_Ok) return nullptr;
    return HandlePtr(handle);
  }

  // Members are destroyed in reverse order, so the primary handle is released before the context
  // it came from.
  std::unique_ptr<heif_context, ContextFree> context_;
  HandlePtr primary_;
  std::string container_;
  int orientation_ = 1;
  std::map<DepthAuxiliaryKind, Item> items_;
};

}  // namespace

std::unique_ptr<DepthAuxiliarySource> openHeifDepthSource(const std::string& path) {
  return HeifDepthSource::open(path);
}

}  // namespace kelmora

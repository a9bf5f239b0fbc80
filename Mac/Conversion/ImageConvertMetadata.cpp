/*
 * Builds a converted file's metadata by seeding an editor with the source's blocks, or with
 * nothing, and writing the output's own facts over them. webPPackets starts from the same blocks,
 * then merges in the attributes' XMP and adds a colour profile.
 */
#include "Mac/Conversion/ImageConvertMetadata.hpp"

#include "Platform/ImageIO/ImageMetadataEditor.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"

namespace kelmora::ImageConvertMetadata {
namespace {

void applyOutputFacts(ImageMetadataEditor& editor, std::int64_t w, std::int64_t h,
                      const ImageConvertSettings& settings, const ImageConvertAttributePairs& attributes) {
  // The pixels are upright (turned at load), so the output says orientation 1.
  editor.setOrientation(1);
  editor.setPixelSize(w, h);
  if (settings.includeKelmoraAttributes && !attributes.empty()) {
    // Reads the editor's present keywords first, so a copied source keeps its own and the
    // attributes follow them.
    editor.setKeywords(ImageConvertMetadataPackets::keywords(attributes, editor.keywords()));
    const std::string existing = editor.specialInstructions();
    editor.setSpecialInstructions(ImageConvertMetadataPackets::specialInstructions(
        attributes, existing.empty() ? std::nullopt : std::optional<std::string>(existing)));
  }
}

}  // namespace

ImageMetadataBlobs outputBlobs(const ImageMetadata* source, std::int64_t w, std::int64_t h,
                               const ImageConvertSettings& settings,
                               const ImageConvertAttributePairs& attributes) {
  // The null test also guards source->blobs below; a missing source is treated like metadata that
  // was not asked for.
  const bool copySource = settings.includeMetadata && source != nullptr;
  ImageMetadataEditor editor(copySource ? source->blobs : ImageMetadataBlobs{});
  if (copySource && !settings.includeLocation) editor.removeLocation();
  applyOutputFacts(editor, w, h, settings, attributes);
  if (auto blobs = editor.blobs()) return *blobs;
  // The source's blocks could not be written back: keep only what we make ourselves.
  ImageMetadataEditor fresh;
  // The fresh editor has seen no source block, so the output facts and attributes are written
  // again, and no source location can come along.
  applyOutputFacts(fresh, w, h, settings, attributes);
  return fresh.blobs().value_or(ImageMetadataBlobs{});
}

ImageConvertWebPPackets webPPackets(const ImageMetadata* source, std::int64_t w, std::int64_t h,
                                    const ImageConvertSettings& settings,
                                    const ImageConvertAttributePairs& attributes,
                                    std::span<const std::uint8_t> pixelProfile) {
  ImageConvertWebPPackets packets;
  // With attributes but no metadata wanted, outputBlobs starts empty, so nothing of the source
  // gets in here.
  if (settings.includeMetadata || settings.includeKelmoraAttributes) {
    ImageMetadataBlobs blobs = outputBlobs(source, w, h, settings, attributes);
    // An empty block leaves its packet unset instead of setting one without bytes.
    if (!blobs.exif.empty()) packets.exif = std::move(blobs.exif);
    if (!blobs.xmp.empty()) packets.xmp = std::move(blobs.xmp);
  }
  if (settings.includeKelmoraAttributes && !attributes.empty()) {
    const ImageConvertBytes ours = ImageConvertMetadataPackets::kelmoraXMPPacket(attributes);
    // Without an XMP block to merge into, the attributes' packet is used whole.
    packets.xmp = packets.xmp ? ImageConvertMetadataPackets::mergeXMP(*packets.xmp, ours) : ours;
  }
  if (!pixelProfile.empty()) {
    packets.icc = ImageConvertBytes(pixelProfile.begin(), pixelProfile.end());
  } else {
    const auto& srgb = ImageTransform::sRGBProfile();
    if (!srgb.empty()) packets.icc = srgb;
  }
  return packets;
}

}  // namespace kelmora::ImageConvertMetadata

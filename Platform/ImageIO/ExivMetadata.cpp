/*
 * Uses exiv2 to turn an image's Exif, IPTC and XMP into text dictionaries and raw blocks. The two
 * file readers open an exiv2 image and share one routine, which fills the dictionaries first and
 * then produces the blocks. The blob route starts from blocks already extracted, decodes them and
 * runs the same fill helpers. Entry points that call exiv2 start the runtime first and swallow its
 * exceptions, so callers see missing metadata rather than an error.
 */
#include "Platform/ImageIO/ExivMetadata.hpp"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <string>

#include "Platform/ImageIO/ImageIORuntime.hpp"

namespace kelmora::imageio {
namespace {

// Values larger than this (maker notes, embedded previews) are kept in the blobs only.
constexpr long maxDictionaryValueBytes = 1024;

// try_emplace leaves an existing entry alone, so a repeated key is appended to it: "a" followed by
// "b" is stored as "a, b".
void addValue(MetadataDictionary& dictionary, const std::string& key, const std::string& value) {
  auto [it, inserted] = dictionary.try_emplace(key, value);
  if (!inserted) it->second += ", " + value;
}

void fillExif(ImageMetadata& metadata, const Exiv2::ExifData& exif) {
  for (const auto& datum : exif) {
    if (datum.size() > maxDictionaryValueBytes) continue;
    const std::string group = datum.groupName();
    MetadataDictionary* target = nullptr;
    if (group == "Image") {
      target = &metadata.tiff;
    } else if (group == "Photo") {
      target = &metadata.exif;
    } else if (group == "GPSInfo") {
      target = &metadata.gps;
    }
    // Tags of other groups leave the target null and reach no dictionary. A tag that occurs twice
    // in its group keeps the later value.
    if (target != nullptr) (*target)[datum.tagName()] = datum.toString();
  }
}

void fillIptc(ImageMetadata& metadata, const Exiv2::IptcData& iptc) {
  for (const auto& datum : iptc) {
    if (datum.size() > maxDictionaryValueBytes) continue;
    const std::string value = datum.toString();
    addValue(metadata.iptc, datum.tagName(), value);
    // The joined dictionary text cannot be split reliably, so keywords are also kept one by one:
    // "sea" and "sky" give the entry "sea, sky" and two list items.
    if (datum.key() == "Iptc.Application2.Keywords") metadata.keywords.push_back(value);
  }
}

void fillXmp(ImageMetadata& metadata, const Exiv2::XmpData& xmp) {
  for (const auto& datum : xmp) {
    if (datum.size() > maxDictionaryValueBytes) continue;
    // The schema prefix is part of the key, as in "dc.title", so equal property names from two
    // schemas do not overwrite each other.
    metadata.xmp[datum.groupName() + "." + datum.tagName()] = datum.toString();
  }
}

std::vector<std::uint8_t> encodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  if (exif.empty()) return {};
  Exiv2::Blob blob;
  // With no earlier block to update (null, 0), exiv2 builds a complete one. It needs a real byte
  // order, so an image that reports none gets little-endian.
  Exiv2::ExifParser::encode(blob, nullptr, 0, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order,
                            exif);
  return {blob.begin(), blob.end()};
}

std::vector<std::uint8_t> encodeIptc(const Exiv2::IptcData& iptc) {
  if (iptc.empty()) return {};
  const Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(iptc);
  // Copies the bytes out, because the buffer frees its memory on return.
  return {buffer.pData_, buffer.pData_ + buffer.size_};
}

ImageMetadata readImage(Exiv2::Image& image) {
  image.readMetadata();
  ImageMetadata metadata;
  fillExif(metadata, image.exifData());
  fillIptc(metadata, image.iptcData());
  fillXmp(metadata, image.xmpData());
  metadata.blobs.exif = encodeExif(image.exifData(), image.byteOrder());
  metadata.blobs.iptc = encodeIptc(image.iptcData());
  std::string packet = image.xmpPacket();
  // The stored packet is preferred as it stands; properties are serialised only when there is no
  // packet text.
  if (packet.empty() && !image.xmpData().empty()) Exiv2::XmpParser::encode(packet, image.xmpData());
  metadata.blobs.xmp.assign(packet.begin(), packet.end());
  return metadata;
}

}  // namespace

// Returns a view into the caller's bytes, which must outlive it. A block of just the six header
// bytes gives an empty view.
std::span<const std::uint8_t> withoutExifHeader(std::span<const std::uint8_t> exif) {
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) return exif.subspan(6);
  return exif;
}

std::vector<std::uint8_t> embeddedExifThumbnail(std::span<const std::uint8_t> exif) {
  ensureStarted();
  try {
    const auto payload = withoutExifHeader(exif);
    if (payload.empty()) return {};
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, payload.data(), static_cast<std::uint32_t>(payload.size()));
    const Exiv2::ExifThumbC thumbnail(data);
    // The type is an empty string when there is no thumbnail, and a TIFF thumbnail is refused here
    // too.
    if (std::string(thumbnail.mimeType()) != "image/jpeg") return {};
    const Exiv2::DataBuf bytes = thumbnail.copy();
    return {bytes.pData_, bytes.pData_ + bytes.size_};
  } catch (...) {
    return {};
  }
}

ImageMetadata readFileMetadata(const std::filesystem::path& path) {
  ensureStarted();
  try {
    // A FileIo of our own: exiv2 would treat a name it is given that starts with "http:" as a URL and
    // fetch it.
    auto image = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path.string())));
    if (image.get() == nullptr) return {};
    return readImage(*image);
  } catch (...) {
    // exiv2 throws for types it does not know and for broken metadata alike.
    return {};
  }
}

ImageMetadata readFileMetadata(std::span<const std::uint8_t> file) {
  ensureStarted();
  try {
    auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    if (image.get() == nullptr) return {};
    return readImage(*image);
  } catch (...) {
    return {};
  }
}

// Each block has its own try, so a broken one does not keep the others from being read.
ImageMetadata metadataFromBlobs(ImageMetadataBlobs blobs) {
  ensureStarted();
  ImageMetadata metadata;
  try {
    if (!blobs.exif.empty()) {
      Exiv2::ExifData exif;
      const auto payload = withoutExifHeader(blobs.exif);
      Exiv2::ExifParser::decode(exif, payload.data(), static_cast<std::uint32_t>(payload.size()));
      fillExif(metadata, exif);
    }
  } catch (...) {
  }
  try {
    if (!blobs.iptc.empty()) {
      Exiv2::IptcData iptc;
      // This decoder reports bad data through its return code as well, so catching exceptions is
      // not enough.
      if (Exiv2::IptcParser::decode(iptc, blobs.iptc.data(), static_cast<std::uint32_t>(blobs.iptc.size())) ==
          0) {
        fillIptc(metadata, iptc);
      }
    }
  } catch (...) {
  }
  try {
    if (!blobs.xmp.empty()) {
      Exiv2::XmpData xmp;
      const std::string packet(blobs.xmp.begin(), blobs.xmp.end());
      if (Exiv2::XmpParser::decode(xmp, packet) == 0) fillXmp(metadata, xmp);
    }
  } catch (...) {
  }
  // Moved last, since the decoding above still reads the blocks.
  metadata.blobs = std::move(blobs);
  return metadata;
}

}  // namespace kelmora::imageio

#include "Platform/ImageIO/ExifFactsReader.hpp"

#include <exiv2/exiv2.hpp>

#include "Platform/ImageIO/ExivMetadata.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/ImageReader.hpp"

namespace kelmora {
namespace {

// Values past this size (previews, thumbnails) are no facts an import reads as text.
constexpr long kMaxTextValueBytes = 1024;

ExifFacts factsOf(const Exiv2::ExifData& data) {
  ExifFacts facts;
  for (const auto& datum : data) {
    if (datum.key() == "Exif.Photo.MakerNote") {
      facts.makerNote.resize(datum.size());
      if (!facts.makerNote.empty()) datum.copy(facts.makerNote.data(), Exiv2::invalidByteOrder);
      continue;
    }
    if (datum.size() > kMaxTextValueBytes) continue;
    const std::string group = datum.groupName();
    if (group == "Image") {
      facts.tiff[datum.tagName()] = datum.toString();
    } else if (group == "Photo") {
      facts.exif[datum.tagName()] = datum.toString();
    }
  }
  return facts;
}

std::optional<ExifFacts> fromFile(const std::filesystem::path& path) {
  try {
    // A FileIo of our own: exiv2 would take a name that starts with "http:" for a URL and fetch it.
    auto image = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path.string())));
    if (image.get() == nullptr) return std::nullopt;
    image->readMetadata();
    if (image->exifData().empty()) return std::nullopt;
    return factsOf(image->exifData());
  } catch (...) {
    // exiv2 throws for types it does not know (HEIF in 0.27) and for broken metadata alike.
    return std::nullopt;
  }
}

std::optional<ExifFacts> fromBlock(std::span<const std::uint8_t> block) {
  const auto payload = imageio::withoutExifHeader(block);
  if (payload.empty()) return std::nullopt;
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, payload.data(), static_cast<std::uint32_t>(payload.size()));
    if (data.empty()) return std::nullopt;
    return factsOf(data);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<ExifFacts> ExifFactsReader::read(const std::filesystem::path& path) {
  imageio::ensureStarted();
  if (auto facts = fromFile(path)) return facts;
  // HEIF: libheif (through the reader's probe) hands over the EXIF block exiv2 0.27 cannot find.
  const auto info = ImageReader::probe(path);
  if (!info || info->type != ImageFileType::heif) return std::nullopt;
  return fromBlock(info->metadata.blobs.exif);
}

}  // namespace kelmora

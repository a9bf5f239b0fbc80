/*
 * Parses EXIF, IPTC and XMP blocks into exiv2 containers once, lets the setters change those
 * containers in memory, and serialises them on request. Each kind is parsed separately, so one
 * that fails leaves the other two intact. EXIF and IPTC are encoded anew on each request, while
 * XMP goes out as the bytes that came in until an edit sets a flag. All of this sits behind one
 * pointer, which a move leaves null, so a moved-from editor may only be destroyed or assigned to.
 */
#include "Platform/ImageIO/ImageMetadataEditor.hpp"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "Platform/ImageIO/ExivMetadata.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"

namespace kelmora {
namespace {

constexpr std::string_view keywordsKey = "Iptc.Application2.Keywords";
constexpr std::string_view instructionsKey = "Iptc.Application2.SpecialInstructions";
// ISO 2022 escape sequence that marks IPTC text as UTF-8.
constexpr std::string_view utf8CharacterSet = "\x1b%G";

constexpr std::array<std::string_view, 7> iptcLocationKeys = {
    "Iptc.Application2.City",        "Iptc.Application2.SubLocation", "Iptc.Application2.ProvinceState",
    "Iptc.Application2.CountryCode", "Iptc.Application2.CountryName", "Iptc.Application2.LocationCode",
    "Iptc.Application2.LocationName"};
constexpr std::array<std::string_view, 5> xmpLocationKeys = {"Xmp.photoshop.City", "Xmp.photoshop.State",
                                                             "Xmp.photoshop.Country", "Xmp.iptc.Location",
                                                             "Xmp.iptc.CountryCode"};
// Matched as beginnings, not whole keys: "Xmp.exif.GPS" covers "Xmp.exif.GPSLatitude", and the two
// structured properties cover the nested keys below them.
constexpr std::array<std::string_view, 3> xmpLocationPrefixes = {
    "Xmp.exif.GPS", "Xmp.iptcExt.LocationCreated", "Xmp.iptcExt.LocationShown"};

// Tells whether anything went, which removeLocation needs to decide if the XMP packet must be
// rebuilt.
template <typename Container, typename Predicate>
bool eraseIf(Container& container, Predicate predicate) {
  bool erased = false;
  for (auto it = container.begin(); it != container.end();) {
    if (predicate(it->key())) {
      // erase already returns the element after the removed one; advancing here too would skip it.
      it = container.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  return erased;
}

// The cast matters where char is signed: byte 0xC3 would read as -61 and pass for ASCII. Empty
// text counts as ASCII.
bool isAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Adds without replacing, so a caller that means to replace erases the old dataset first. exiv2
// clones the value, and the local pointer still frees its own.
void addIptcString(Exiv2::IptcData& iptc, std::string_view key, const std::string& text) {
  Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
  value->read(text);
  iptc.add(Exiv2::IptcKey(std::string(key)), value.get());
}

// Saturates instead of wrapping: -5 gives 0, and 5,000,000,000 gives 4,294,967,295 where a bare
// cast would give 705,032,704.
std::uint32_t clampedDimension(std::int64_t side) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(side, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

struct ImageMetadataEditor::State {
  Exiv2::ExifData exif;
  Exiv2::ByteOrder byteOrder = Exiv2::littleEndian;
  Exiv2::IptcData iptc;
  Exiv2::XmpData xmp;
  // Filled only when the source packet parsed, so blobs never passes on bytes that exiv2 rejected.
  std::vector<std::uint8_t> originalXmp;
  // Every change to xmp must set this, or blobs returns originalXmp and the change is lost.
  bool xmpEdited = false;
  bool dropped = false;

  void dropThumbnail() {
    Exiv2::ExifThumb thumbnail(exif);
    thumbnail.erase();
  }

  // Sets an XMP property only where the packet already has it, so edits never add XMP to files that
  // had none.
  void updateXmpIfPresent(const char* key, const std::string& value) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) return;
    it->setValue(value);
    xmpEdited = true;
  }
};

ImageMetadataEditor::ImageMetadataEditor(const ImageMetadataBlobs& source)
    : state_(std::make_unique<State>()) {
  // Must come before any parsing, since it sets up exiv2's XMP toolkit and the lock that separate
  // editors on separate threads share.
  imageio::ensureStarted();
  State& s = *state_;
  if (!source.exif.empty()) {
    try {
      const auto payload = imageio::withoutExifHeader(source.exif);
      s.byteOrder =
          Exiv2::ExifParser::decode(s.exif, payload.data(), static_cast<std::uint32_t>(payload.size()));
      if (s.byteOrder == Exiv2::invalidByteOrder) s.byteOrder = Exiv2::littleEndian;
    } catch (...) {
      // Decoding may throw after some tags were added; clearing keeps a half-read block out of the
      // output.
      s.exif.clear();
      s.dropped = true;
    }
  }
  if (!source.iptc.empty()) {
    try {
      // This parser reports failure by its return code as well as by exceptions, so both paths
      // clear and mark the block.
      if (Exiv2::IptcParser::decode(s.iptc, source.iptc.data(),
                                    static_cast<std::uint32_t>(source.iptc.size())) != 0) {
        s.iptc.clear();
        s.dropped = true;
      }
    } catch (...) {
      s.iptc.clear();
      s.dropped = true;
    }
  }
  if (!source.xmp.empty()) {
    try {
      const std::string packet(source.xmp.begin(), source.xmp.end());
      if (Exiv2::XmpParser::decode(s.xmp, packet) == 0) {
        s.originalXmp = source.xmp;
      } else {
        s.xmp.clear();
        s.dropped = true;
      }
    } catch (...) {
      s.xmp.clear();
      s.dropped = true;
    }
  }
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
ImageMetadataEditor::~ImageMetadataEditor() = default;
ImageMetadataEditor::ImageMetadataEditor(ImageMetadataEditor&&) noexcept = default;
ImageMetadataEditor& ImageMetadataEditor::operator=(ImageMetadataEditor&&) noexcept = default;

bool ImageMetadataEditor::droppedUnreadableBlocks() const {
  return state_->dropped;
}

void ImageMetadataEditor::removeLocation() {
  State& s = *state_;
  // The IFD0 tag that points to the GPS directory goes together with the directory's own tags.
  eraseIf(s.exif, [](const std::string& key) {
    return key.starts_with("Exif.GPSInfo.") || key == "Exif.Image.GPSTag";
  });
  eraseIf(s.iptc, [](const std::string& key) {
    return std::ranges::find(iptcLocationKeys, key) != iptcLocationKeys.end();
  });
  const bool xmpChanged = eraseIf(s.xmp, [](const std::string& key) {
    return std::ranges::find(xmpLocationKeys, key) != xmpLocationKeys.end() ||
           std::ranges::any_of(xmpLocationPrefixes,
                               [&](std::string_view prefix) { return key.starts_with(prefix); });
  });
  // Combined with the old value, so a call that finds nothing does not forget an earlier XMP edit.
  // EXIF and IPTC need no such flag.
  s.xmpEdited = s.xmpEdited || xmpChanged;
}

void ImageMetadataEditor::setOrientation(int orientation) {
  State& s = *state_;
  // The C++ type chooses the EXIF type, here a 16-bit SHORT. Out-of-range input is clamped: 0
  // becomes 1 and 9 becomes 8.
  s.exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(std::clamp(orientation, 1, 8));
  s.updateXmpIfPresent("Xmp.tiff.Orientation", std::to_string(std::clamp(orientation, 1, 8)));
  s.dropThumbnail();
}

void ImageMetadataEditor::setPixelSize(std::int64_t width, std::int64_t height) {
  State& s = *state_;
  s.exif["Exif.Photo.PixelXDimension"] = clampedDimension(width);
  s.exif["Exif.Photo.PixelYDimension"] = clampedDimension(height);
  s.updateXmpIfPresent("Xmp.exif.PixelXDimension", std::to_string(clampedDimension(width)));
  s.updateXmpIfPresent("Xmp.exif.PixelYDimension", std::to_string(clampedDimension(height)));
  s.dropThumbnail();
}

std::vector<std::string> ImageMetadataEditor::keywords() const {
  std::vector<std::string> result;
  for (const auto& datum : state_->iptc) {
    if (datum.key() == keywordsKey) result.push_back(datum.toString());
  }
  return result;
}

// Replaces the whole list: an empty vector removes all keywords, and duplicates are kept as given.
void ImageMetadataEditor::setKeywords(const std::vector<std::string>& keywords) {
  State& s = *state_;
  eraseIf(s.iptc, [](const std::string& key) { return key == keywordsKey; });
  for (const auto& keyword : keywords) addIptcString(s.iptc, keywordsKey, keyword);
}

std::string ImageMetadataEditor::specialInstructions() const {
  auto it = state_->iptc.findKey(Exiv2::IptcKey(std::string(instructionsKey)));
  return it == state_->iptc.end() ? std::string() : it->toString();
}

void ImageMetadataEditor::setSpecialInstructions(const std::string& text) {
  State& s = *state_;
  eraseIf(s.iptc, [](const std::string& key) { return key == instructionsKey; });
  if (!text.empty()) addIptcString(s.iptc, instructionsKey, text);
}

std::expected<ImageMetadataBlobs, ImageIOError> ImageMetadataEditor::blobs() const {
  State& s = *state_;
  ImageMetadataBlobs out;
  try {
    if (!s.exif.empty()) {
      Exiv2::Blob blob;
      // With no earlier block passed in, exiv2 writes a new TIFF structure in the byte order of
      // the source, or little-endian if there was none.
      Exiv2::ExifParser::encode(blob, nullptr, 0, s.byteOrder, s.exif);
      out.exif.assign(blob.begin(), blob.end());
    }
    if (!s.iptc.empty()) {
      // Readers take IPTC text as Latin-1 unless the envelope says otherwise.
      const bool needsUtf8 = std::ranges::any_of(
          s.iptc, [](const Exiv2::Iptcdatum& datum) { return !isAscii(datum.toString()); });
      // Works on a copy, so the character set marker added below never enters the editor's state
      // and repeated calls start from the same datasets.
      Exiv2::IptcData iptc = s.iptc;
      if (needsUtf8) {
        eraseIf(iptc, [](const std::string& key) { return key == "Iptc.Envelope.CharacterSet"; });
        addIptcString(iptc, "Iptc.Envelope.CharacterSet", std::string(utf8CharacterSet));
      }
      const Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(iptc);
      out.iptc.assign(buffer.pData_, buffer.pData_ + buffer.size_);
    }
    if (!s.xmpEdited) {
      // An edited packet with no properties left skips both branches, so the output has no XMP
      // block at all.
      out.xmp = s.originalXmp;
    } else if (!s.xmp.empty()) {
      std::string packet;
      if (Exiv2::XmpParser::encode(packet, s.xmp, Exiv2::XmpParser::useCompactFormat) != 0) {
        return std::unexpected(ImageIOError::encodeFailed);
      }
      out.xmp.assign(packet.begin(), packet.end());
    }
  } catch (...) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  return out;
}

}  // namespace kelmora

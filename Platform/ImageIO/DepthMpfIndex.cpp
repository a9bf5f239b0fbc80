/*
 * Walks the marker segments of a JPEG stream up to its first scan, then reads the multi-picture
 * index found there as a TIFF structure to list the byte ranges of further images. multiPicture()
 * starts with streamFacts() on the whole file, gives the index to TiffReader and uses mpfOffset to
 * turn the entries' offsets into file offsets. The spans in the results point into the caller's
 * bytes, which must outlive them. A broken marker sequence gives no result, while an unreadable
 * index still gives the primary's facts.
 */
#include "Platform/ImageIO/DepthMpfIndex.hpp"

#include <cstring>
#include <string_view>

namespace kelmora {

namespace {

// The lengths are spelled out because a view built from the literal alone would end at the first
// NUL, and the NULs are part of the tags.
constexpr std::string_view kExifTag{"Exif\0\0", 6};
constexpr std::string_view kXmpTag{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kMpfTag{"MPF\0", 4};
constexpr std::uint16_t kNumberOfImages = 0xB001, kMpEntry = 0xB002;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view tag) {
  return bytes.size() >= tag.size() && std::memcmp(bytes.data(), tag.data(), tag.size()) == 0;
}

unsigned bigEndian16(const std::uint8_t* p) {
  return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

bool isFrameMarker(std::uint8_t marker) {
  // The three values left out lie in the same range but carry tables or are reserved, not a frame
  // size.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A TIFF structure read in its own byte order, every read checked against its end.
class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Must run before the other reads, since it sets the byte order they use, including for the 42
  // checked here.
  bool readHeader(std::uint32_t& firstIFD) {
    if (bytes_.size() < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I')
      little_ = true;
    else if (bytes_[0] == 'M' && bytes_[1] == 'M')
      little_ = false;
    else
      return false;
    std::uint32_t magic = 0;
    return u16(2, magic) && magic == 42 && u32(4, firstIFD);
  }
  bool u16(std::size_t at, std::uint32_t& out) const {
    // Written as a subtraction because `at + 2` could wrap for a huge offset; the first test keeps
    // the subtraction from doing so.
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    const std::uint8_t* p = bytes_.data() + at;
    out = little_ ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& out) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    const std::uint8_t* p = bytes_.data() + at;
    out = little_ ? (static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                     (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                  : ((static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                     (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]));
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_ = false;
};

}  // namespace

std::optional<JpegStreamFacts> DepthMpfIndex::streamFacts(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  JpegStreamFacts facts;
  std::size_t at = 2;
  while (true) {
    if (at >= jpeg.size() || jpeg[at] != 0xFF) return std::nullopt;
    while (at < jpeg.size() && jpeg[at] == 0xFF) ++at;  // fill bytes
    if (at >= jpeg.size()) return std::nullopt;
    const std::uint8_t marker = jpeg[at++];
    if (marker == 0xD9 || marker == 0xDA) return facts;  // end of image, or the first scan begins
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (jpeg.size() - at < 2) return std::nullopt;
    // The length includes its own two bytes: 16 means 14 bytes of payload. A value below 2 would
    // wrap the subtraction for the payload.
    const std::size_t length = bigEndian16(&jpeg[at]);
    if (length < 2 || jpeg.size() - at < length) return std::nullopt;
    const auto payload = jpeg.subspan(at + 2, length - 2);
    if (isFrameMarker(marker) && payload.size() >= 5) {
      // The payload starts with a precision byte, then height before width: 08 0B D0 0F C0 is 3024
      // high and 4032 wide.
      facts.height = static_cast<int>(bigEndian16(&payload[1]));
      facts.width = static_cast<int>(bigEndian16(&payload[3]));
    } else if (marker == 0xE1 && startsWith(payload, kExifTag) && facts.exif.empty()) {
      facts.exif = payload.subspan(kExifTag.size());
    } else if (marker == 0xE1 && startsWith(payload, kXmpTag) && facts.xmp.empty()) {
      const auto text = payload.subspan(kXmpTag.size());
      facts.xmp.assign(reinterpret_cast<const char*>(text.data()), text.size());
    } else if (marker == 0xE2 && startsWith(payload, kMpfTag) && facts.mpf.empty()) {
      facts.mpf = payload.subspan(kMpfTag.size());
      // Kept because the index's offsets count from here, after the marker, the length and the
      // tag, and not from the start of the file.
      facts.mpfOffset = at + 2 + kMpfTag.size();
    }
    at += length;
  }
}

std::optional<JpegMultiPicture> DepthMpfIndex::multiPicture(std::span<const std::uint8_t> file) {
  auto primary = streamFacts(file);
  if (!primary) return std::nullopt;
  JpegMultiPicture picture;
  picture.primary = *primary;
  if (primary->mpf.empty()) return picture;

  TiffReader tiff(primary->mpf);
  std::uint32_t ifd = 0, entries = 0;
  // From here on a failure returns the picture as filled so far, so a damaged index reads like a
  // photo with no secondaries.
  if (!tiff.readHeader(ifd) || !tiff.u16(ifd, entries) || entries > 64) return picture;
  std::uint32_t count = 0, entryOffset = 0, entryBytes = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t field = static_cast<std::size_t>(ifd) + 2 + 12 * static_cast<std::size_t>(i);
    std::uint32_t tag = 0, valueCount = 0, value = 0;
    if (!tiff.u16(field, tag) || !tiff.u32(field + 4, valueCount) || !tiff.u32(field + 8, value))
      return picture;
    if (tag == kNumberOfImages) count = value;
    if (tag == kMpEntry) {
      // For this tag the value count is the table's size in bytes, and the value is its offset
      // from the TIFF start.
      entryBytes = valueCount;
      entryOffset = value;
    }
  }
  // Each image needs 16 bytes, so three need 48. The cap on count is tested first, which keeps the
  // product from overflowing.
  if (count < 1 || count > maxImages || entryBytes < 16 * count) return picture;
  picture.imageCount = static_cast<int>(count);
  // Entry 0 is the primary itself. imageCount keeps the declared number, so it can exceed the
  // secondaries listed plus one.
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::size_t entry = static_cast<std::size_t>(entryOffset) + 16 * static_cast<std::size_t>(i);
    std::uint32_t size = 0, offset = 0;
    if (!tiff.u32(entry + 4, size) || !tiff.u32(entry + 8, offset)) break;
    // Offsets count from the MPF structure's start; a range that leaves the file is never read.
    const std::size_t base = primary->mpfOffset;
    // Each subtraction relies on the test before it. With a file of 1000 bytes, base 100 and
    // offset 700, 200 bytes remain, so a size of 250 is dropped and the loop goes on to the next
    // entry.
    if (offset == 0 || size < 4 || base > file.size() || offset > file.size() - base ||
        size > file.size() - base - offset)
      continue;
    const auto image = file.subspan(base + offset, size);
    if (image[0] != 0xFF || image[1] != 0xD8) continue;
    picture.secondaries.push_back({base + offset, size});
  }
  return picture;
}

}  // namespace kelmora

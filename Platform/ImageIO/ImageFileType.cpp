/*
 * Decides an image file's type from its first bytes and falls back on the file name only where the
 * bytes leave it open. Signatures are tried in turn and the first match decides, with a second
 * look inside the header for ISO media and BMP files. The name matters in two cases: a TIFF
 * header, which many RAW formats share, and a head that no signature matched. The remaining
 * functions map the resulting type to whether it can be decoded, to a file extension and to a
 * name.
 */
#include "Platform/ImageIO/ImageFileType.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace kelmora {
namespace {

// A head too short for the text gives false, so callers need no length check of their own.
bool startsWith(std::span<const std::uint8_t> head, std::size_t offset, std::string_view text) {
  return head.size() >= offset + text.size() &&
         std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
}

// "a.b/Photo.CR2" gives "cr2". The directory is cut off first, so "a.b/photo" gives nothing, and
// neither does ".dng", where the dot only starts the name.
std::string lowerExtension(std::string_view fileName) {
  const auto slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(fileName.substr(dot + 1));
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can have.
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The RAW extensions the application knows; TIFF-based RAW files are only recognisable by name.
bool isRawExtension(const std::string& ext) {
  // Entries are lower case without a dot, the form lowerExtension returns.
  static constexpr std::array<std::string_view, 9> raw = {"dng", "raw", "cr2", "cr3", "nef",
                                                          "arw", "raf", "orf", "rw2"};
  return std::ranges::find(raw, ext) != raw.end();
}

// ISO base media files (HEIF, AVIF, CR3, MP4) start with an "ftyp" box naming a major brand and
// compatible brands. Only HEVC-coded still images count as HEIF here.
ImageFileType sniffFtyp(std::span<const std::uint8_t> head) {
  // The caller guarantees 16 bytes: box size, "ftyp", major brand and minor version, 4 bytes each.
  // Compatible brands follow from offset 16.
  static constexpr std::array<std::string_view, 6> heifBrands = {"heic", "heix", "heim",
                                                                 "heis", "hevc", "hevx"};
  const std::string_view major(reinterpret_cast<const char*>(head.data()) + 8, 4);
  if (major == "crx ") return ImageFileType::raw;
  if (std::ranges::find(heifBrands, major) != heifBrands.end()) return ImageFileType::heif;
  if (major != "mif1" && major != "msf1") return ImageFileType::other;
  // A generic major brand: look for an HEVC brand among the compatible ones within the head we have.
  const std::uint32_t boxSize = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
  // The declared size is clipped to the bytes at hand. A 28-byte box is searched at offsets 16, 20
  // and 24; a declared size below 20 means no search, and the result is other.
  const std::size_t end = std::min<std::size_t>(boxSize, head.size());
  for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
    const std::string_view brand(reinterpret_cast<const char*>(head.data()) + offset, 4);
    if (std::ranges::find(heifBrands, brand) != heifBrands.end()) return ImageFileType::heif;
  }
  return ImageFileType::other;
}

}  // namespace

ImageFileType sniffImageFileType(std::span<const std::uint8_t> head, std::string_view fileName) {
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFileType::jpeg;
  if (startsWith(head, 0, "\x89PNG\r\n\x1a\n")) return ImageFileType::png;
  if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a")) return ImageFileType::gif;
  // Bytes 4 to 7 hold the RIFF length, which varies from file to file and is skipped.
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) return ImageFileType::webp;
  // The result is final: a file with this box is never judged by its name.
  if (head.size() >= 16 && startsWith(head, 4, "ftyp")) return sniffFtyp(head);
  // The length is given because the literal contains a zero byte. Built from a plain C string, the
  // second text would end at "MM" and match far too much.
  if (startsWith(head, 0, std::string_view("II*\0", 4)) ||
      startsWith(head, 0, std::string_view("MM\0*", 4))) {
    return isRawExtension(lowerExtension(fileName)) ? ImageFileType::raw : ImageFileType::tiff;
  }
  // BMP: "BM", then a DIB header whose size is one of the known versions.
  if (head.size() >= 18 && startsWith(head, 0, "BM")) {
    // The DIB header follows the 14-byte file header and starts with its own size, little-endian.
    // Two letters alone would also match ordinary text.
    const std::uint32_t dib = std::uint32_t{head[14]} | (std::uint32_t{head[15]} << 8) |
                              (std::uint32_t{head[16]} << 16) | (std::uint32_t{head[17]} << 24);
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) {
      return ImageFileType::bmp;
    }
  }
  if (isRawExtension(lowerExtension(fileName))) return ImageFileType::raw;
  return ImageFileType::other;
}

// Written as exclusions, so a newly added type counts as decodable until it is listed here.
bool isDecodableImageFileType(ImageFileType type) {
  return type != ImageFileType::raw && type != ImageFileType::other;
}

// The extension has no leading dot, and is empty for raw and other, which have no single one. The
// views point at literals and stay valid.
std::string_view preferredExtension(ImageFileType type) {
  switch (type) {
    case ImageFileType::jpeg:
      return "jpeg";
    case ImageFileType::png:
      return "png";
    case ImageFileType::webp:
      return "webp";
    case ImageFileType::heif:
      return "heic";
    case ImageFileType::tiff:
      return "tiff";
    case ImageFileType::gif:
      return "gif";
    case ImageFileType::bmp:
      return "bmp";
    case ImageFileType::raw:
    case ImageFileType::other:
      break;
  }
  return {};
}

std::string_view imageFileTypeName(ImageFileType type) {
  switch (type) {
    case ImageFileType::raw:
      return "raw";
    case ImageFileType::other:
      return "other";
    // Needs its own case, as the extension for this type is "heic".
    case ImageFileType::heif:
      return "heif";
    default:
      return preferredExtension(type);
  }
}

}  // namespace kelmora

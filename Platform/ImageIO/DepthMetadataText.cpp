/*
 * Picks single properties out of XMP text by plain search, with no XML parser, and reads the
 * orientation from a raw TIFF structure. description() runs propertyValue() once per property and
 * passes the range texts through number(); auxiliaryKind() and namesDepth() classify by
 * lower-cased substrings. Nothing is kept between calls. A property that is absent or malformed
 * leaves its own optional empty while the others are still filled.
 */
#include "Platform/ImageIO/DepthMetadataText.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace kelmora {

namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// The value of the first attribute (name="v") or simple element (<ns:name>v</ns:name>) whose local name
// is `local`.
std::optional<std::string> propertyValue(std::string_view xmp, std::string_view local) {
  // A rejected hit moves the search on by one character, so a longer name that contains `local`
  // does not hide a later exact one: for "DepthMin", the text DepthMinimum="1" is passed over
  // because an 'i' follows.
  for (std::size_t at = xmp.find(local); at != std::string_view::npos; at = xmp.find(local, at + 1)) {
    // The name must start after a prefix colon (or stand alone) and end right after `local`.
    if (at > 0 && xmp[at - 1] != ':' && isNameChar(xmp[at - 1])) continue;
    const std::size_t end = at + local.size();
    if (end >= xmp.size() || isNameChar(xmp[end])) continue;
    std::size_t p = end;
    while (p < xmp.size() && xmp[p] == ' ') ++p;
    if (p < xmp.size() && xmp[p] == '=') {
      ++p;
      while (p < xmp.size() && xmp[p] == ' ') ++p;
      // An '=' with no quote after it is ordinary text, so the search goes on. An opening quote
      // that is never closed ends the whole search with none.
      if (p >= xmp.size() || (xmp[p] != '"' && xmp[p] != '\'')) continue;
      const char quote = xmp[p];
      const std::size_t close = xmp.find(quote, p + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(xmp.substr(p + 1, close - p - 1));
    }
    // The element form: <a:DepthMin>0.5</a:DepthMin> gives "0.5", everything up to the next '<'.
    // The text is returned as it stands, with entities and white space left in.
    if (p < xmp.size() && xmp[p] == '>' && at > 0 && xmp.rfind('<', at) != std::string_view::npos) {
      const std::size_t close = xmp.find('<', p + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(xmp.substr(p + 1, close - p - 1));
    }
  }
  return std::nullopt;
}

std::optional<float> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  float value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  while (begin < end && *begin == ' ') ++begin;
  // from_chars does not depend on the locale and skips no blanks itself, hence the loop before it.
  // Text after the number is ignored, so "0.5 m" gives 0.5; the self-comparison turns away a
  // parsed NaN.
  auto [ptr, error] = std::from_chars(begin, end, value);
  if (error != std::errc{} || ptr == begin || !(value == value)) return std::nullopt;
  return value;
}

}  // namespace

DepthDescription DepthMetadataText::description(std::string_view xmp) {
  DepthDescription description;
  if (xmp.empty()) return description;
  if (auto format = propertyValue(xmp, "NativeFormat")) {
    if (format->size() == 4 &&
        std::all_of(format->begin(), format->end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
      std::uint32_t code = 0;
      // The first character lands in the highest byte: "hdis" becomes 0x68646973.
      for (char c : *format) code = (code << 8) | static_cast<unsigned char>(c);
      // A four-digit decimal number is a number, not a code.
      if (!std::all_of(format->begin(), format->end(), [](char c) { return c >= '0' && c <= '9'; }))
        description.storedType = code;
    }
    if (!description.storedType) {
      std::uint32_t code = 0;
      // Here the whole text must be digits that fit 32 bits: "1751411059" gives the same code as
      // "hdis", while trailing characters or an overflow leave storedType empty.
      auto [ptr, error] = std::from_chars(format->data(), format->data() + format->size(), code);
      if (error == std::errc{} && ptr == format->data() + format->size()) description.storedType = code;
    }
  }
  description.auxiliaryType = propertyValue(xmp, "AuxiliaryImageType");
  description.rangeMin = number(propertyValue(xmp, "DepthMin"));
  description.rangeMax = number(propertyValue(xmp, "DepthMax"));
  return description;
}

std::optional<int> DepthMetadataText::exifOrientation(std::span<const std::uint8_t> exif) {
  std::size_t base = 0;
  auto startsTiff = [&](std::size_t at) {
    return at + 4 <= exif.size() &&
           ((exif[at] == 'I' && exif[at + 1] == 'I' && exif[at + 2] == 42 && exif[at + 3] == 0) ||
            (exif[at] == 'M' && exif[at + 1] == 'M' && exif[at + 2] == 0 && exif[at + 3] == 42));
  };
  if (!startsTiff(0)) {
    if (exif.size() >= 4) {
      // The offset counts from the byte after itself: 00 00 00 06, then "Exif\0\0", then the TIFF
      // header gives base 10. Comparing the offset with the size first keeps the sum from
      // wrapping.
      const std::size_t offset = (std::size_t{exif[0]} << 24) | (std::size_t{exif[1]} << 16) |
                                 (std::size_t{exif[2]} << 8) | std::size_t{exif[3]};
      if (offset < exif.size() && startsTiff(4 + offset)) base = 4 + offset;
    }
    if (base == 0 && exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0 && startsTiff(6))
      base = 6;
    // Zero stands for "not found" here, since a header at 0 never enters this branch.
    if (base == 0) return std::nullopt;
  }
  const bool little = exif[base] == 'I';
  auto read = [&](std::size_t at, int bytes) -> std::optional<std::uint32_t> {
    if (at + static_cast<std::size_t>(bytes) > exif.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      // The most significant byte is taken first, so a little-endian field is walked backwards: 06
      // 00 reads as 6.
      const std::uint32_t b = exif[at + static_cast<std::size_t>(little ? bytes - 1 - i : i)];
      v = (v << 8) | b;
    }
    return v;
  };
  auto ifd = read(base + 4, 4);
  if (!ifd) return std::nullopt;
  const std::size_t directory = base + *ifd;
  auto count = read(directory, 2);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // A directory is a two-byte count followed by 12-byte entries, with the value eight bytes into
    // each. A two-byte value fills the front of that field in either byte order.
    const std::size_t entry = directory + 2 + 12 * static_cast<std::size_t>(i);
    auto tag = read(entry, 2);
    if (!tag) return std::nullopt;
    if (*tag != 0x0112) continue;
    auto value = read(entry + 8, 2);
    if (!value || *value < 1 || *value > 8) return std::nullopt;
    return static_cast<int>(*value);
  }
  return std::nullopt;
}

bool DepthMetadataText::namesDepth(std::uint32_t code) {
  std::string text;
  // Unpacks the code from its highest byte down: 0x68646570 becomes "hdep" and matches, "hdis"
  // does not.
  for (int shift = 24; shift >= 0; shift -= 8) {
    text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>((code >> shift) & 0xff))));
  }
  return text.find("dep") != std::string::npos;
}

std::optional<DepthAuxiliaryKind> DepthMetadataText::auxiliaryKind(std::string_view text) {
  std::string type(text);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  // The first match wins, so the order matters: the mattes are tested before the maps, and a text
  // holding both "disparity" and "depth" counts as disparity.
  if (type.find("portraiteffectsmatte") != std::string::npos) return DepthAuxiliaryKind::portraitMatte;
  if (type.find("skinmatte") != std::string::npos) return DepthAuxiliaryKind::skin;
  if (type.find("hairmatte") != std::string::npos) return DepthAuxiliaryKind::hair;
  if (type.find("teethmatte") != std::string::npos) return DepthAuxiliaryKind::teeth;
  if (type.find("glassesmatte") != std::string::npos) return DepthAuxiliaryKind::glasses;
  if (type.find("skymatte") != std::string::npos) return DepthAuxiliaryKind::sky;
  if (type.find("disparity") != std::string::npos) return DepthAuxiliaryKind::disparity;
  if (type.find("depth") != std::string::npos) return DepthAuxiliaryKind::depth;
  return std::nullopt;
}

}  // namespace kelmora

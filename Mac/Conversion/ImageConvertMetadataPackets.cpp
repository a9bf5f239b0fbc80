/*
 * Composes the attribute texts and XMP packet, and finds metadata blocks inside existing bytes.
 * mergeXMP locates its insertion point and the attribute block by plain text search, so the tags
 * kelmoraXMPPacket writes must keep exactly the spelling mergeXMP looks for. Both JPEG extractors
 * walk the file through nextJPEGSegment, which carries its position from call to call in the
 * caller's offset.
 */
#include "Mac/Conversion/ImageConvertMetadataPackets.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "Shared/Text/XMLEscape.hpp"

namespace kelmora::ImageConvertMetadataPackets {
namespace {

constexpr std::string_view kXMPSignature = "http://ns.adobe.com/xap/1.0/";  // 28 characters, then NUL
constexpr std::string_view kRDFNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDCNamespace = "http://purl.org/dc/elements/1.1/";

// Decodes each sequence to its code point, because the lead byte alone does not rule out every bad
// form. E2 82 AC gives 2, then 0x82, then 0x20AC, which passes; E0 80 AF gives 0x2F, below 0x800,
// and is rejected as overlong.
bool isValidUTF8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      // Lead bytes C0 and C1 could only begin overlong two-byte forms, so the next range starts at
      // C2.
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + extra and must lie inside the text; a lone C3 at the
    // end fails here, before the loop reads past it.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The view borrows the bytes, so they must outlive it and stay unchanged while it is used.
std::string_view asText(const ImageConvertBytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

ImageConvertBytes asBytes(std::string_view s) {
  return {s.begin(), s.end()};
}

bool startsWith(const ImageConvertBytes& b, std::string_view prefix, bool nulAfter) {
  // Counts the NUL in the needed size, so that reading b[prefix.size()] below stays in range.
  const std::size_t need = prefix.size() + (nulAfter ? 1 : 0);
  if (b.size() < need || !std::equal(prefix.begin(), prefix.end(), b.begin())) return false;
  return !nulAfter || b[prefix.size()] == 0;
}

}  // namespace

std::vector<std::string> keywords(const ImageConvertAttributePairs& pairs,
                                  const std::vector<std::string>& existing) {
  std::vector<std::string> out = existing;
  for (const auto& [name, value] : pairs) out.push_back(name + ":" + value);
  return out;
}

std::string specialInstructions(const ImageConvertAttributePairs& pairs,
                                const std::optional<std::string>& existing) {
  std::string joined(kSpecialInstructionsPrefix);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) joined += "; ";
    joined += pairs[i].first + "=" + pairs[i].second;
  }
  if (existing && !existing->empty()) return *existing + " | " + joined;
  return joined;
}

// Written into one buffer, line by line: a vector of short line strings made g++ 12 at -O3 take its
// growth for an access past a string's end (its -Warray-bounds false positive).
ImageConvertBytes kelmoraXMPPacket(const ImageConvertAttributePairs& pairs) {
  fmt::memory_buffer out;
  const auto line = [&out](std::string_view text) {
    // The break goes before every line but the first, so the packet ends without a newline.
    if (out.size() > 0) out.push_back('\n');
    out.append(text);
  };
  line("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
  line("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
  line(fmt::format(" <rdf:RDF xmlns:rdf=\"{}\">", kRDFNamespace));
  line("  <rdf:Description rdf:about=\"\"");
  line(fmt::format("    xmlns:dc=\"{}\"", kDCNamespace));
  line(fmt::format("    xmlns:kelmora=\"{}\">", kKelmoraNamespace));
  line("   <dc:subject>");
  line("    <rdf:Bag>");
  for (const auto& [name, value] : pairs)
    line(fmt::format("      <rdf:li>{}:{}</rdf:li>", escapedXMLText(name), escapedXMLText(value)));
  line("    </rdf:Bag>");
  line("   </dc:subject>");
  line("   <kelmora:attributes>");
  line("    <rdf:Seq>");
  for (const auto& [name, value] : pairs) {
    line("      <rdf:li>");
    // Here name and value stand inside quoted XML attributes, so a bare quote would end them
    // early; the escaping covers that too.
    line(fmt::format("        <rdf:Description kelmora:name=\"{}\" kelmora:value=\"{}\"/>",
                     escapedXMLText(name), escapedXMLText(value)));
    line("      </rdf:li>");
  }
  line("    </rdf:Seq>");
  line("   </kelmora:attributes>");
  line("  </rdf:Description>");
  line(" </rdf:RDF>");
  line("</x:xmpmeta>");
  line("<?xpacket end=\"w\"?>");
  return asBytes(std::string_view(out.data(), out.size()));
}

ImageConvertBytes mergeXMP(const ImageConvertBytes& existing, const ImageConvertBytes& kelmoraPacket) {
  const std::string_view ours = asText(kelmoraPacket);
  std::string text(asText(existing));
  if (!isValidUTF8(text) || !isValidUTF8(ours)) return kelmoraPacket;
  if (text.find("kelmora:attributes") != std::string::npos) return existing;
  const std::size_t end = text.find("</rdf:Description>");
  if (end == std::string::npos) return kelmoraPacket;
  constexpr std::string_view open = "<kelmora:attributes>";
  constexpr std::string_view close = "</kelmora:attributes>";
  const std::size_t a = ours.find(open);
  if (a == std::string_view::npos) return kelmoraPacket;
  // A value cannot end the block early, because its "<" was escaped when the packet was written.
  const std::size_t b = ours.find(close, a + open.size());
  if (b == std::string_view::npos) return kelmoraPacket;
  const std::string block =
      fmt::format("{}{}{}\n", open, ours.substr(a + open.size(), b - a - open.size()), close);
  // Must come before the namespace edit below, whose replacements lengthen the text and would make
  // the offset in end stale.
  text.insert(end, block);
  if (text.find("xmlns:kelmora=") == std::string::npos) {
    const std::string dc = fmt::format("xmlns:dc=\"{}\"", kDCNamespace);
    const std::string replacement = fmt::format("{} xmlns:kelmora=\"{}\"", dc, kKelmoraNamespace);
    // The replacement begins with the very text searched for, so the search resumes behind it;
    // resuming at pos would find the same declaration forever.
    for (std::size_t pos = text.find(dc); pos != std::string::npos;
         pos = text.find(dc, pos + replacement.size())) {
      text.replace(pos, dc.size(), replacement);
    }
  }
  return asBytes(text);
}

// Walks from marker to marker by the stored lengths. The offset is written only on a match, so
// after a miss it keeps its old value; an offset below 3 starts the walk just after the two SOI
// bytes.
std::optional<ImageConvertBytes> nextJPEGSegment(const ImageConvertBytes& d, std::uint8_t marker,
                                                 std::size_t& offset) {
  if (d.size() <= 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
  std::size_t p = offset < 3 ? 2 : offset;
  while (p + 3 < d.size()) {
    if (d[p] != 0xFF) {
      ++p;
      continue;
    }
    const std::uint8_t m = d[p + 1];
    // Moves one byte only: in a run of FF fill bytes, the second FF may itself begin the marker.
    if (m == 0x00 || m == 0xFF) {
      ++p;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    // The length is big-endian and counts its own two bytes: 00 10 means 16, so the payload is the
    // 14 bytes from p + 4 up to p + 18. A value below 2 would put the payload's end before its
    // start.
    const std::size_t length = (static_cast<std::size_t>(d[p + 2]) << 8) | d[p + 3];
    if (length < 2 || p + 2 + length > d.size()) return std::nullopt;
    if (m == marker) {
      offset = p + 2 + length;
      return ImageConvertBytes(d.begin() + static_cast<std::ptrdiff_t>(p + 4),
                               d.begin() + static_cast<std::ptrdiff_t>(p + 2 + length));
    }
    p += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageConvertBytes> extractJPEGExifTIFFPayload(const ImageConvertBytes& jpeg) {
  std::size_t offset = 0;
  auto app1 = nextJPEGSegment(jpeg, 0xE1, offset);
  // The explicit size keeps the two NULs, at which a plain C string would end.
  constexpr std::string_view header("Exif\0\0", 6);
  if (!app1 || !startsWith(*app1, header, false)) return std::nullopt;
  return ImageConvertBytes(app1->begin() + 6, app1->end());
}

std::optional<ImageConvertBytes> extractJPEGXMPPacket(const ImageConvertBytes& jpeg) {
  std::size_t offset = 0;
  // Each match moves the offset on, so an EXIF APP1 ahead of the XMP one is stepped over.
  while (auto app1 = nextJPEGSegment(jpeg, 0xE1, offset)) {
    if (startsWith(*app1, kXMPSignature, true)) {
      return ImageConvertBytes(app1->begin() + static_cast<std::ptrdiff_t>(kXMPSignature.size() + 1),
                               app1->end());
    }
  }
  return std::nullopt;
}

bool containsGPSMarkers(const std::optional<ImageConvertBytes>& /*exif*/,
                        const std::optional<ImageConvertBytes>& xmp) {
  if (!xmp) return false;
  std::string text(asText(*xmp));
  if (!isValidUTF8(text)) return false;
  // Folds the copy to lower case because the search texts below are lower case; taking unsigned
  // char keeps bytes above 0x7F from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("gpslatitude") != std::string::npos || text.find("exif:gps") != std::string::npos ||
         text.find("nsgps") != std::string::npos;
}

}  // namespace kelmora::ImageConvertMetadataPackets

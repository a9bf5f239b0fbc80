// Guards against attribute metadata that is escaped twice, merged into the wrong place or lost, and against
// a JPEG walk that reads past its data or into the image scan.
#include "Mac/Conversion/ImageConvertMetadataPackets.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ImageConvertMetadataPackets;

// Feeds small hand-built attribute lists, XMP texts and JPEG byte streams to the metadata
// functions and compares the results as text. The two converters below move between strings and
// bytes, and the JPEG builder makes streams whose segment order each test chooses. The texts are
// checked first, then the packet built from the pairs, then its merge into existing XMP, and at
// the end the reading of blocks out of a JPEG.
std::string text(const ImageConvertBytes& b) {
  return {b.begin(), b.end()};
}
ImageConvertBytes bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// SOI, then segments given as (marker, payload), then SOS and a little scan data.
ImageConvertBytes jpeg(const std::vector<std::pair<std::uint8_t, std::string>>& segments) {
  ImageConvertBytes out{0xFF, 0xD8};
  for (const auto& [marker, payload] : segments) {
    // A JPEG segment length counts its own two bytes but not the marker. "JFIF" has 4 bytes, so 6
    // is written, high byte first as 0x00 0x06.
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(),
               {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
  }
  // The scan data holds FF E1 00 04 'x' 'x', which looks like a further APP1 segment. A walk that
  // ran on past SOS would find it.
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xE1, 0x00, 0x04, 'x', 'x', 0xFF, 0xD9});
  return out;
}

// The explicit size keeps the zero bytes, as a plain literal would end at the first one: 4 for
// "Exif", 2 zeros and 4 for the TIFF start make 10.
const std::string kExifPayload = std::string("Exif\0\0MM\0*", 10);
// 28 bytes of namespace, one zero byte and 12 bytes of XML make 41.
const std::string kXmpPayload = std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);

TEST(ImageConvertMetadataPackets, IptcTextsAppendToExistingValues) {
  const ImageConvertAttributePairs pairs{{"Team", "Blue"}, {"Stage", "2"}};
  EXPECT_EQ(keywords(pairs, {"A", "B"}), (std::vector<std::string>{"A", "B", "Team:Blue", "Stage:2"}));
  // A keyword that is already there is added again, not dropped: three existing and one new make
  // four.
  EXPECT_EQ(keywords({{"Team", "Blue"}}, {"A", "B", "Team:Blue"}).size(), 4u);
  EXPECT_EQ(specialInstructions(pairs, std::nullopt), "KelmoraAttributes: Team=Blue; Stage=2");
  EXPECT_EQ(specialInstructions({{"Team", "Blue"}}, "Handle with care"),
            "Handle with care | KelmoraAttributes: Team=Blue");
  // An empty existing text counts as none, so no " | " separator is put in front.
  EXPECT_EQ(specialInstructions({{"Team", "Blue"}}, ""), "KelmoraAttributes: Team=Blue");
}

TEST(ImageConvertMetadataPackets, PacketEscapesOnceAndListsEveryPair) {
  const std::string packet = text(kelmoraXMPPacket({{"R&D <1>", "say \"hi\" & 'go'"}, {"Stage", "2"}}));
  EXPECT_TRUE(packet.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"));
  EXPECT_TRUE(packet.ends_with("</x:xmpmeta>\n<?xpacket end=\"w\"?>"));
  // The apostrophes stay as they are, while &, <, > and the double quotes are escaped.
  EXPECT_NE(packet.find("<rdf:li>R&amp;D &lt;1&gt;:say &quot;hi&quot; &amp; 'go'</rdf:li>"),
            std::string::npos);
  EXPECT_NE(packet.find("kelmora:name=\"Stage\" kelmora:value=\"2\"/>"), std::string::npos);
  // This is what a second round of escaping would make of "&amp;".
  EXPECT_EQ(packet.find("&amp;amp;"), std::string::npos);
}

TEST(ImageConvertMetadataPackets, MergeInsertsBlockOrFallsBack) {
  const auto ours = kelmoraXMPPacket({{"Team", "Blue"}});
  const std::string dc = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  const std::string existing =
      "<x:xmpmeta><rdf:RDF><rdf:Description " + dc + "><dc:title/></rdf:Description></rdf:RDF></x:xmpmeta>";
  const std::string merged = text(mergeXMP(bytes(existing), ours));
  EXPECT_NE(merged.find("<kelmora:attributes>"), std::string::npos);
  // find gives npos, the largest value, when nothing matches, so being below the size means found.
  // The match also pins the block directly before the end tag of the description.
  EXPECT_LT(merged.find("</kelmora:attributes>\n</rdf:Description>"), merged.size());
  EXPECT_NE(merged.find(dc + " xmlns:kelmora=\"http://ns.kelmora.app/attributes/1.0/\""), std::string::npos);

  EXPECT_EQ(text(mergeXMP(bytes(merged), ours)), merged) << "already carries attributes";
  EXPECT_EQ(mergeXMP(bytes("<x:xmpmeta/>"), ours), ours) << "no description end tag";
  // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 cannot be its second byte.
  EXPECT_EQ(mergeXMP(ImageConvertBytes{0xC3, 0x28, '<'}, ours), ours) << "not UTF-8";

  const std::string single =
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'></rdf:Description>";
  const std::string singleMerged = text(mergeXMP(bytes(single), ours));
  EXPECT_NE(singleMerged.find("<kelmora:attributes>"), std::string::npos);
  EXPECT_EQ(singleMerged.find("xmlns:kelmora="), std::string::npos);
}

TEST(ImageConvertMetadataPackets, SegmentWalkFindsBlocksAndStopsSafely) {
  const auto exifThenXmp = jpeg({{0xE0, "JFIF"}, {0xE1, kExifPayload}, {0xE1, kXmpPayload}});
  EXPECT_EQ(text(*extractJPEGExifTIFFPayload(exifThenXmp)), std::string("MM\0*", 4));
  // The XMP lookup gets past the Exif APP1 in front of it, whereas the Exif lookup below gives up
  // when the first APP1 is something else.
  EXPECT_EQ(text(*extractJPEGXMPPacket(exifThenXmp)), "<x:xmpmeta/>");

  const auto xmpThenExif = jpeg({{0xE1, kXmpPayload}, {0xE1, kExifPayload}});
  EXPECT_FALSE(extractJPEGExifTIFFPayload(xmpThenExif)) << "only the first APP1 is examined";
  EXPECT_FALSE(extractJPEGXMPPacket(jpeg({{0xE1, kExifPayload}}))) << "APP1 after the scan is never read";

  ImageConvertBytes notJpeg = exifThenXmp;
  // Turns the start marker FF D8 into FF D9; the segments behind it are intact but must not be
  // read.
  notJpeg[1] = 0xD9;
  EXPECT_FALSE(extractJPEGExifTIFFPayload(notJpeg));

  // 0 and 1 are too small to cover the length field itself. 200 would end at byte 204 of a 12-byte
  // array.
  for (std::uint8_t badLength : {0, 1, 200}) {
    ImageConvertBytes broken{0xFF, 0xD8, 0xFF, 0xE1, 0x00, badLength, 'E', 'x', 'i', 'f', 0, 0};
    std::size_t offset = 0;
    EXPECT_FALSE(nextJPEGSegment(broken, 0xE1, offset)) << int(badLength);
  }
}

TEST(ImageConvertMetadataPackets, GPSMarkersAreSeenInXmpOnly) {
  // The prefix is in capitals here, so its case must not matter.
  EXPECT_TRUE(containsGPSMarkers(std::nullopt, bytes("<rdf:Description EXIF:GPSLatitude=\"1\"/>")));
  EXPECT_FALSE(containsGPSMarkers(bytes("GPSLatitude"), std::nullopt));
  EXPECT_FALSE(containsGPSMarkers(std::nullopt, bytes("<dc:title/>")));
}

}  // namespace
}  // namespace kelmora

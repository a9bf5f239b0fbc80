#pragma once
// The byte-level metadata rules of converted files: the attributes' XMP packet and its merge into an
// existing packet, the IPTC keyword and special-instruction texts, and the JPEG APP1 walk that cuts EXIF
// and XMP blocks out of a JPEG. Pure functions; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mac/Conversion/ImageConvertWebPPackets.hpp"

namespace kelmora {

using ImageConvertAttributePairs = std::vector<std::pair<std::string, std::string>>;

namespace ImageConvertMetadataPackets {

// Bound to the prefix "kelmora" in every packet and merge we write.
inline constexpr std::string_view kKelmoraNamespace = "http://ns.kelmora.app/attributes/1.0/";
inline constexpr std::string_view kSpecialInstructionsPrefix = "KelmoraAttributes: ";

// name ":" value for each pair, appended after `existing` (duplicates kept).
std::vector<std::string> keywords(const ImageConvertAttributePairs& pairs,
                                  const std::vector<std::string>& existing);
// "KelmoraAttributes: a=b; c=d", after `existing` and " | " when existing is a non-empty text.
std::string specialInstructions(const ImageConvertAttributePairs& pairs,
                                const std::optional<std::string>& existing);

// The product packet for a non-empty list (dc:subject repeats the keywords; kelmora:attributes holds an
// rdf:Seq of name/value descriptions). XML-escapes &, <, > and ".
ImageConvertBytes kelmoraXMPPacket(const ImageConvertAttributePairs& pairs);
// Inserts the attribute block before the first </rdf:Description> of `existing`; gives `existing` unchanged
// when it already has kelmora:attributes, and the product packet when either is not UTF-8 or existing has
// no description end tag.
ImageConvertBytes mergeXMP(const ImageConvertBytes& existing, const ImageConvertBytes& kelmoraPacket);

// No conversion step calls the walk: webPPackets takes EXIF and XMP from the metadata editor directly.
//
// Finds the next segment with `marker` at or after `offset` (advanced past it). Stops at SOS or EOI, a
// length below 2, or a segment running past the data; gives its payload without the length bytes.
std::optional<ImageConvertBytes> nextJPEGSegment(const ImageConvertBytes& jpeg, std::uint8_t marker,
                                                 std::size_t& offset);
// The first APP1's payload without "Exif\0\0", only when the first APP1 is EXIF.
std::optional<ImageConvertBytes> extractJPEGExifTIFFPayload(const ImageConvertBytes& jpeg);
// The first APP1 whose payload starts with the XMP signature, without the 29 signature bytes.
std::optional<ImageConvertBytes> extractJPEGXMPPacket(const ImageConvertBytes& jpeg);

// True when the XMP (UTF-8, any case) mentions gpslatitude, exif:gps or nsgps. The EXIF block is ignored.
// No conversion step asks it: the location is removed before the blocks are made (outputBlobs).
bool containsGPSMarkers(const std::optional<ImageConvertBytes>& exif,
                        const std::optional<ImageConvertBytes>& xmp);

}  // namespace ImageConvertMetadataPackets

}  // namespace kelmora

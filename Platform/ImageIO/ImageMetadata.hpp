#pragma once

#include <map>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageMetadataBlobs.hpp"

namespace kelmora {

// Key -> value text. Keys are tag names without group ("DateTimeOriginal", "Make", "GPSLatitude",
// "Keywords", "dc.subject"); values are the tag's text as stored (rationals as "28/1"). A repeated
// IPTC dataset, or an XMP array, has its values joined with ", ".
using MetadataDictionary = std::map<std::string, std::string>;

// The metadata of one image, read for display and for copying into outputs.
struct ImageMetadata {
  MetadataDictionary exif;            // EXIF sub-IFD (exposure, lens, dates)
  MetadataDictionary tiff;            // IFD0 (Make, Model, Software, Orientation, ...)
  MetadataDictionary gps;             // GPS IFD
  MetadataDictionary iptc;            // IPTC-IIM envelope and application records
  MetadataDictionary xmp;             // XMP, keys "<prefix>.<property>" ("dc.subject", "exif.GPSLatitude")
  std::vector<std::string> keywords;  // IPTC keywords, one entry per dataset, in file order
  ImageMetadataBlobs blobs;           // the same metadata as bytes, ready for an encoder or editor
};

}  // namespace kelmora

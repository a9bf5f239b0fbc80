#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ImageIO/DepthAuxiliarySource.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// Everything depth rendering needs of one photo file: the file's facts, which auxiliary data it
// announces, and the map and mattes when they decode. Announced data that does not decode leaves the
// flag set and the map or matte absent, which is how a damaged file differs from one without depth.
struct MacDepthFileRead {
  bool readable = false;
  std::string container = "unknown";
  int width = 0;
  int height = 0;
  int orientation = 1;
  int imageCount = 0;
  bool disparityPresent = false;
  bool depthPresent = false;
  bool portraitMatte = false;
  bool skin = false;
  bool hair = false;
  bool teeth = false;
  bool glasses = false;
  bool sky = false;
  std::optional<DepthAuxiliaryData> depthData;
  std::string sourceKind = "none";  // "disparity", "depth" or "none"
  std::optional<KelmoraDisparityMap> map;
  KelmoraMatteSet mattes;
  std::int64_t loadDepthMs = 0;
  std::int64_t loadMattesMs = 0;
};

// Reads depth and mattes from HEIF and JPEG files without decoding the photo itself. Stateless, never
// throws, never writes; any thread. Files are outside input: sources bound every size they decode.
namespace MacDepthFileReader {

// Files whose extension (any letter case) is heic, heif, jpg or jpeg.
bool isStillImage(std::string_view fileName);

// The source for a file by its content (HEIF brands, JPEG marker); none when neither opens.
std::unique_ptr<DepthAuxiliarySource> open(const std::string& path);

// With `samples` false only the flags, the depth data and its kind are filled.
MacDepthFileRead read(const std::string& path, bool samples = true);
MacDepthFileRead read(DepthAuxiliarySource& source, bool samples = true);

// Names of the announced semantic mattes in the order skin, hair, teeth, glasses, sky.
std::vector<std::string> semanticNames(const MacDepthFileRead& read);

// Four ASCII characters, most significant byte first; the decimal number when a byte is not printable.
std::string fourCC(std::uint32_t code);

// The map of decoded depth data as 32-bit floats with its statistics; none for a plane below 2 × 2,
// one whose bytes do not cover its rows, or a format it cannot read.
std::optional<KelmoraDisparityMap> floatMap(const DepthAuxiliaryData& data, int orientation, bool portrait,
                                            std::vector<std::string> semantic);

// A matte of values 0…1: grey8 / 255, grey16 / 65535, float clamped (non-finite as 0); none for any
// other format, a plane below 2 × 2 or bytes that do not cover the rows.
std::optional<KelmoraMatteMap> floatMatte(const DepthAuxiliaryPlane& plane, int orientation);

// Portrait, hair, skin, glasses and teeth mattes, each on its own (a failure leaves only that one out).
// The sky matte is never loaded.
KelmoraMatteSet loadMattes(DepthAuxiliarySource& source, int orientation);

}  // namespace MacDepthFileReader

// The HEIF source (libheif) and the JPEG source (multi-picture index); none when the file is not of
// that kind or cannot be opened.
std::unique_ptr<DepthAuxiliarySource> openHeifDepthSource(const std::string& path);
std::unique_ptr<DepthAuxiliarySource> openJpegDepthSource(const std::string& path);

}  // namespace kelmora

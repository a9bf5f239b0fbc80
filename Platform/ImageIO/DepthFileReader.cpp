/*
 * Turns the auxiliary planes of a photo file into float maps and mattes. The file's first bytes
 * choose the HEIF or JPEG source; read then copies that source's facts and flags, tries disparity
 * before depth, and hands decoded planes to floatMap and floatMatte. Both converters pass a plane
 * through planeFits before touching its bytes, because sampleAt checks no bounds itself. No state
 * is kept between calls: failures travel as null pointers, empty optionals or a result whose
 * readable flag stays false. The flags must be filled before the samples, since the map carries
 * the semantic names built from them.
 */
#include "Platform/ImageIO/DepthFileReader.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {

namespace {

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

// Zero marks a format the reader cannot handle, which planeFits turns into a refusal. floatMap
// also uses the size to tell half floats from full floats once the grey formats are ruled out.
std::size_t bytesPerSample(std::uint32_t format) {
  using namespace DepthPixelFormat;
  if (format == grey8) return 1;
  if (format == grey16 || format == greyHalf || format == disparityHalf || format == depthHalf) return 2;
  if (format == greyFloat || format == disparityFloat || format == depthFloat) return 4;
  return 0;
}

// The plane's rows lie inside its bytes and its sides are within the cap.
bool planeFits(const DepthAuxiliaryPlane& plane) {
  const std::size_t sample = bytesPerSample(plane.pixelFormat);
  if (sample == 0 || plane.width < 2 || plane.height < 2) return false;
  if (plane.width > maxDepthPlaneSide || plane.height > maxDepthPlaneSide) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(plane.width) * sample;
  if (plane.bytesPerRow < rowBytes) return false;
  // The last row needs its samples but not its padding: a 3 × 2 grey8 plane with 4 bytes per row
  // needs 4 · 1 + 3 = 7 bytes.
  return plane.bytes.size() >= plane.bytesPerRow * static_cast<std::size_t>(plane.height - 1) + rowBytes;
}

// T must have the size bytesPerSample gives for the plane's format, and x and y must lie inside a
// plane that passed planeFits.
template <typename T>
T sampleAt(const DepthAuxiliaryPlane& plane, int x, int y) {
  T value;
  // Copied rather than read through a typed pointer, because a row may start at an offset that is
  // not aligned for T.
  std::memcpy(&value, plane.bytes.data() + plane.bytesPerRow * static_cast<std::size_t>(y) + sizeof(T) * x,
              sizeof(T));
  return value;
}

// Widens a 16-bit half float to 32 bits without rounding; each half value has an exact float
// counterpart.
float halfToFloat(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000u) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1f;
  const std::uint32_t mantissa = h & 0x3ff;
  std::uint32_t bits;
  if (exponent == 0) {
    // Returning the sign bit alone keeps negative zero distinct from zero.
    if (mantissa == 0) return std::bit_cast<float>(sign);
    // Subnormal half: value = mantissa · 2^-24.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -magnitude : magnitude;
  }
  if (exponent == 31) {
    // An all-ones exponent stays all ones: 0x7C00 becomes infinity, and a non-zero mantissa stays
    // NaN.
    bits = sign | 0x7f800000u | (mantissa << 13);
  } else {
    // The exponent bias moves from 15 to 127, hence 112, and the mantissa grows from 10 to 23
    // bits, hence 13. For 0x3C00 the exponent 15 becomes 127 and the result is 1.0; 0xC000 gives
    // -2.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  }
  return std::bit_cast<float>(bits);
}

}  // namespace

bool MacDepthFileReader::isStillImage(std::string_view fileName) {
  // The directory part is cut off first, so that a dot in a folder name is not taken for an
  // extension: "a.jpg/notes" has none.
  const auto slash = fileName.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(name.substr(dot + 1));
  // std::tolower is undefined for negative values other than EOF, so each byte passes through
  // unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "heic" || extension == "heif" || extension == "jpg" || extension == "jpeg";
}

std::unique_ptr<DepthAuxiliarySource> MacDepthFileReader::open(const std::string& path) {
  unsigned char head[12] = {};
  {
    // The inner block closes this stream before a source opens the same path.
    std::ifstream file(path, std::ios::binary);
    if (!file) return nullptr;
    file.read(reinterpret_cast<char*>(head), sizeof head);
    // Three bytes are enough for the JPEG test. In a file shorter than 12 bytes the rest of the
    // buffer stays zero, so the HEIF test below compares defined bytes.
    if (file.gcount() < 3) return nullptr;
  }
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return openJpegDepthSource(path);
  // An ISO media file starts with a four-byte box size, so the box type sits at offset 4.
  if (std::memcmp(head + 4, "ftyp", 4) == 0) return openHeifDepthSource(path);
  return nullptr;
}

MacDepthFileRead MacDepthFileReader::read(const std::string& path, bool samples) {
  auto source = open(path);
  if (!source) return {};
  return read(*source, samples);
}

MacDepthFileRead MacDepthFileReader::read(DepthAuxiliarySource& source, bool samples) {
  MacDepthFileRead result;
  result.readable = true;
  result.container = source.container().empty() ? "unknown" : source.container();
  result.imageCount = source.imageCount();
  result.width = std::max(0, source.width());
  result.height = std::max(0, source.height());
  const int orientation = source.orientation();
  // Values outside 2…8 become 1, so later steps receive a valid EXIF orientation.
  result.orientation = orientation >= 2 && orientation <= 8 ? orientation : 1;
  result.disparityPresent = source.has(DepthAuxiliaryKind::disparity);
  result.depthPresent = source.has(DepthAuxiliaryKind::depth);
  result.portraitMatte = source.has(DepthAuxiliaryKind::portraitMatte);
  result.skin = source.has(DepthAuxiliaryKind::skin);
  result.hair = source.has(DepthAuxiliaryKind::hair);
  result.teeth = source.has(DepthAuxiliaryKind::teeth);
  result.glasses = source.has(DepthAuxiliaryKind::glasses);
  result.sky = source.has(DepthAuxiliaryKind::sky);

  if (result.disparityPresent) {
    result.sourceKind = "disparity";
    result.depthData = source.depthData(DepthAuxiliaryKind::disparity);
  }
  // Depth is the fallback both when disparity is absent and when it was announced but did not
  // decode. sourceKind names the kind tried last, even if that attempt yields no data.
  if (!result.depthData && result.depthPresent) {
    result.sourceKind = "depth";
    result.depthData = source.depthData(DepthAuxiliaryKind::depth);
  }
  if (!samples || !result.depthData) return result;

  auto start = std::chrono::steady_clock::now();
  result.map = floatMap(*result.depthData, result.orientation, result.portraitMatte, semanticNames(result));
  result.loadDepthMs = millisecondsSince(start);
  start = std::chrono::steady_clock::now();
  result.mattes = loadMattes(source, result.orientation);
  result.loadMattesMs = millisecondsSince(start);
  return result;
}

std::vector<std::string> MacDepthFileReader::semanticNames(const MacDepthFileRead& read) {
  std::vector<std::string> names;
  if (read.skin) names.emplace_back("skin");
  if (read.hair) names.emplace_back("hair");
  if (read.teeth) names.emplace_back("teeth");
  if (read.glasses) names.emplace_back("glasses");
  if (read.sky) names.emplace_back("sky");
  return names;
}

std::string MacDepthFileReader::fourCC(std::uint32_t code) {
  std::string text;
  // Takes the bytes from the top down: 0x66646570 gives "fdep". One unprintable byte drops the
  // text gathered so far, so code 1 gives "1".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xff);
    if (c < 0x20 || c > 0x7e) return std::to_string(code);
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::optional<KelmoraDisparityMap> MacDepthFileReader::floatMap(const DepthAuxiliaryData& data,
                                                                int orientation, bool portrait,
                                                                std::vector<std::string> semantic) {
  const DepthAuxiliaryPlane& plane = data.plane;
  if (!planeFits(plane)) return std::nullopt;
  KelmoraDisparityMap map;
  map.width = plane.width;
  map.height = plane.height;
  map.values.resize(static_cast<std::size_t>(plane.width) * plane.height);
  using namespace DepthPixelFormat;
  const std::uint32_t format = plane.pixelFormat;
  const float range = data.rangeMax - data.rangeMin;
  for (int y = 0; y < plane.height; ++y) {
    float* out = map.values.data() + static_cast<std::size_t>(y) * plane.width;
    for (int x = 0; x < plane.width; ++x) {
      float v;
      if (format == grey8) {
        // Codes are scaled to 0…1 and then onto the range: with a range of 1…3, code 51 is 51 /
        // 255 = 0.2 and gives 1.4.
        v = data.rangeMin + range * (sampleAt<std::uint8_t>(plane, x, y) / 255.0f);
      } else if (format == grey16) {
        v = data.rangeMin + range * (sampleAt<std::uint16_t>(plane, x, y) / 65535.0f);
      } else if (bytesPerSample(format) == 2) {
        // Float samples, half or full, are taken as they are; the range is not applied, and
        // non-finite values are kept.
        v = halfToFloat(sampleAt<std::uint16_t>(plane, x, y));
      } else {
        v = sampleAt<float>(plane, x, y);
      }
      out[x] = v;
    }
  }
  // Must follow the loops, as the statistics are computed from the finished values.
  KelmoraDisparityStatistics::of(map.values).applyTo(map);
  map.orientation = orientation;
  map.typeFourCC = fourCC(data.storedType);
  map.portraitMatte = portrait;
  map.semanticMattes = std::move(semantic);
  return map;
}

std::optional<KelmoraMatteMap> MacDepthFileReader::floatMatte(const DepthAuxiliaryPlane& plane,
                                                              int orientation) {
  using namespace DepthPixelFormat;
  const std::uint32_t format = plane.pixelFormat;
  // Half floats would pass planeFits, so the accepted formats are listed here.
  if (format != grey8 && format != grey16 && format != greyFloat) return std::nullopt;
  if (!planeFits(plane)) return std::nullopt;
  KelmoraMatteMap matte;
  matte.width = plane.width;
  matte.height = plane.height;
  matte.values.resize(static_cast<std::size_t>(plane.width) * plane.height);
  for (int y = 0; y < plane.height; ++y) {
    float* out = matte.values.data() + static_cast<std::size_t>(y) * plane.width;
    for (int x = 0; x < plane.width; ++x) {
      if (format == grey8) {
        out[x] = sampleAt<std::uint8_t>(plane, x, y) / 255.0f;
      } else if (format == grey16) {
        out[x] = sampleAt<std::uint16_t>(plane, x, y) / 65535.0f;
      } else {
        const float v = sampleAt<float>(plane, x, y);
        // std::clamp returns NaN unchanged, so finiteness is tested first. Infinity therefore
        // becomes 0 rather than 1.
        out[x] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
      }
    }
  }
  matte.orientation = orientation;
  matte.pixelFormat = fourCC(format);
  return matte;
}

KelmoraMatteSet MacDepthFileReader::loadMattes(DepthAuxiliarySource& source, int orientation) {
  KelmoraMatteSet set;
  auto load = [&](DepthAuxiliaryKind kind) -> std::optional<KelmoraMatteMap> {
    if (!source.has(kind)) return std::nullopt;
    auto plane = source.matte(kind);
    if (!plane) return std::nullopt;
    return floatMatte(*plane, orientation);
  };
  set.portrait = load(DepthAuxiliaryKind::portraitMatte);
  set.hair = load(DepthAuxiliaryKind::hair);
  set.skin = load(DepthAuxiliaryKind::skin);
  set.glasses = load(DepthAuxiliaryKind::glasses);
  set.teeth = load(DepthAuxiliaryKind::teeth);
  return set;
}

}  // namespace kelmora

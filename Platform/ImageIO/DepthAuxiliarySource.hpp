#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The auxiliary images of a photo's first image, decoded but not yet interpreted: what the depth
// reader needs of a container, so the reader's rules can be fed plain arrays in tests.
//
// A plane holds `height` rows of `bytesPerRow` bytes, `width` samples each, one component per sample;
// `pixelFormat` says how a sample is stored (the four-character codes below). Sources check that the
// bytes cover the rows and that the sides stay within `maxPlaneSide` before they hand a plane out.
struct DepthAuxiliaryPlane {
  std::uint32_t pixelFormat = 0;
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;
  std::vector<std::uint8_t> bytes;
};

// Four-character codes of planes and stored depth types (most significant byte first).
constexpr std::uint32_t depthFourCC(char a, char b, char c, char d) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}
namespace DepthPixelFormat {
inline constexpr std::uint32_t grey8 = depthFourCC('L', '0', '0', '8');
inline constexpr std::uint32_t grey16 = depthFourCC('L', '0', '1', '6');
inline constexpr std::uint32_t greyHalf = depthFourCC('L', '0', '0', 'h');
inline constexpr std::uint32_t greyFloat = depthFourCC('L', '0', '0', 'f');
inline constexpr std::uint32_t disparityHalf = depthFourCC('h', 'd', 'i', 's');
inline constexpr std::uint32_t disparityFloat = depthFourCC('f', 'd', 'i', 's');
inline constexpr std::uint32_t depthHalf = depthFourCC('h', 'd', 'e', 'p');
inline constexpr std::uint32_t depthFloat = depthFourCC('f', 'd', 'e', 'p');
}  // namespace DepthPixelFormat

// Maps and mattes larger than this on a side are refused: a phone's maps are far smaller, and a larger
// one in a file is damage or an attack on the memory of the reader.
inline constexpr int maxDepthPlaneSide = 4096;

// Decoded disparity or depth data. Integer planes (grey8, grey16) hold codes that map linearly onto
// `rangeMin`…`rangeMax`; float planes hold the values themselves. `storedType` is the code of the data
// as the file keeps it ('hdis', 'fdep', …), the kind the consumers go by.
struct DepthAuxiliaryData {
  std::uint32_t storedType = DepthPixelFormat::disparityFloat;
  DepthAuxiliaryPlane plane;
  float rangeMin = 0;
  float rangeMax = 1;
};

enum class DepthAuxiliaryKind { disparity, depth, portraitMatte, skin, hair, teeth, glasses, sky };

// One open photo file. Implementations: HEIF through libheif, JPEG through its multi-picture index.
// Not thread-safe; one read uses one source on one thread.
class DepthAuxiliarySource {
 public:
  virtual ~DepthAuxiliarySource() = default;

  virtual std::string container() const = 0;  // the type identifier, e.g. "public.heic"
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int orientation() const = 0;  // EXIF 1…8; 1 when absent
  virtual int imageCount() const = 0;

  // Whether the first image announces the data (decoding may still fail).
  virtual bool has(DepthAuxiliaryKind kind) const = 0;
  // The decoded disparity or depth data; none when absent or undecodable.
  virtual std::optional<DepthAuxiliaryData> depthData(DepthAuxiliaryKind kind) = 0;
  // A decoded matte plane; none when absent or undecodable.
  virtual std::optional<DepthAuxiliaryPlane> matte(DepthAuxiliaryKind kind) = 0;
};

}  // namespace kelmora

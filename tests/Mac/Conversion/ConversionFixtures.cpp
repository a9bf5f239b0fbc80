/*
 * Makes the images the conversion tests feed in and reads results back with outside tools. Pixels
 * come from patternBitmap, go through ImageEncoder in writeImageFile and reach the disk by
 * writeFile; writeTaggedJPEG then has exiftool add metadata to such a file. Failed encoding or
 * tagging throws, while the reading helpers hand back whatever the tool printed, or a zero size,
 * so a tool that cannot run shows up as a wrong value in the calling test.
 */
#include "tests/Mac/Conversion/ConversionFixtures.hpp"

#include <stdexcept>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"

namespace kelmora::testing {
namespace {
// Strips the end alone: tools finish with a newline that would break comparisons.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}
}  // namespace

ImageBitmapRef patternBitmap(std::int32_t width, std::int32_t height, bool alpha) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint32_t state = 12345;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;  // fixed seed: the same texture in every run
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // A ramp from 0 to 255: at width 24, x = 12 gives 3060 / 23 = 133. max() avoids dividing by
      // zero for a single column.
      p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
      // Takes the top byte because the low bits of such a generator repeat after short periods.
      p[2] = static_cast<std::uint8_t>(state >> 24);
      p[3] = alpha && x < width / 2 ? 0 : 255;
    }
  }
  auto bitmap = ImageBitmap::fromStraightRGBA(width, height, rgba);
  if (!bitmap) throw std::runtime_error("fixture bitmap");
  return *bitmap;
}

void writeImageFile(const ImageBitmap& bitmap, const std::filesystem::path& path, bool png) {
  ImageEncodeOptions options;
  options.format = png ? ImageEncodeFormat::png : ImageEncodeFormat::jpeg;
  options.quality = 0.9;
  auto bytes = ImageEncoder::encode(bitmap, options);
  if (!bytes) throw std::runtime_error("fixture encode");
  writeFile(path, *bytes);
}

void writeTaggedJPEG(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                     int orientation) {
  writeImageFile(*patternBitmap(width, height), path);
  // "#=" stores the raw orientation number instead of a description, and -overwrite_original
  // leaves no backup file in the folder. The XMP latitude 47,22.2N equals the EXIF one: 47 + 22.2
  // / 60 = 47.37.
  auto r = runTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=" + std::to_string(orientation),
                    "-GPSLatitude=47.37", "-GPSLatitudeRef=N", "-GPSLongitude=8.54", "-GPSLongitudeRef=E",
                    "-XMP-exif:GPSLatitude=47,22.2N", "-XMP-photoshop:City=Zurich", "-IPTC:Keywords=A",
                    "-IPTC:Keywords=B", "-IPTC:City=Zurich", "-IPTC:SpecialInstructions=Handle with care",
                    "-EXIF:Make=TestCam", path.string()});
  if (r.exitCode != 0) throw std::runtime_error("exiftool: " + r.out);
}

std::string exifTag(const std::filesystem::path& path, const std::string& tag) {
  // Three -s options print the bare value without the tag name.
  return trimmed(runTool({"exiftool", "-s", "-s", "-s", "-" + tag, path.string()}).out);
}

std::string exifDump(const std::filesystem::path& path) {
  return runTool({"exiftool", "-a", "-G1", "-s", path.string()}).out;
}

std::map<std::string, std::string> exifTags(const std::filesystem::path& path) {
  std::map<std::string, std::string> tags;
  const std::string out = runTool({"exiftool", "-a", "-G0", "-s", "-n", path.string()}).out;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    // "[IPTC]          Keywords                        : A, B"
    const auto close = line.find(']');
    const auto colon = line.find(" : ");
    // Skips lines of another shape, such as warnings, since runTool mixes stderr into the output.
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    // Cuts the padded name between "]" and the first " : ", so a value may itself contain " : ".
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    tags.emplace(line.substr(1, close - 1) + ":" + tag, line.substr(colon + 3));
  }
  return tags;
}

PixelSize vipsSize(const std::filesystem::path& path) {
  auto w = runTool({"vipsheader", "-f", "width", path.string()});
  auto h = runTool({"vipsheader", "-f", "height", path.string()});
  if (w.exitCode != 0 || h.exitCode != 0) return {};
  // stoll stops at the trailing newline, so no trimming is needed.
  return {std::stoll(w.out), std::stoll(h.out)};
}

std::string identifyFormat(const std::filesystem::path& path) {
  // "[0]" picks the first frame; otherwise the format would be printed once per frame.
  return trimmed(runTool({"identify", "-format", "%m", path.string() + "[0]"}).out);
}

}  // namespace kelmora::testing

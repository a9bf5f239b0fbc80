/*
 * Answers the viewer's small questions about file kinds, bitmap sizes and text with stateless
 * functions that work from their arguments alone.
 */
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora::ShootingWorkspaceViewerRules {

bool isRawPath(const std::filesystem::path& path) {
  return ShootingMediaRules::isRawFilename(path.filename().string());
}

bool isVideoPath(const std::filesystem::path& path) {
  return ShootingMediaRules::isVideoContainer(path.filename().string());
}

std::int64_t longEdge(const ImageBitmapRef& bitmap) {
  return bitmap ? std::max(bitmap->width(), bitmap->height()) : 0;
}

std::string lastCharacters(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  std::size_t taken = 0;
  while (start > 0 && taken < count) {
    // Bytes of the form 10xxxxxx continue a character, so the walk goes on to its first byte.
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    ++taken;
  }
  return std::string(text.substr(start));
}

bool isNativeResolution(std::int64_t bitmapLongEdge, std::int64_t originalLongEdge) {
  if (bitmapLongEdge < 1) return false;
  const std::int64_t original = std::max<std::int64_t>(originalLongEdge, 1);
  // An original of 6000 needs 5400. One of 3300 gives 2970, below the screen limit, so there any
  // bitmap above 3200 passes.
  const auto threshold = static_cast<std::int64_t>(std::floor(nativeAdequateFraction * double(original)));
  if (original <= screenMaxEdge) return threshold < 2 || bitmapLongEdge >= threshold;
  if (bitmapLongEdge <= screenMaxEdge) return false;
  return threshold <= screenMaxEdge + 1 || bitmapLongEdge >= threshold;
}

std::pair<std::int64_t, std::int64_t> orientedSize(std::int64_t width, std::int64_t height, int orientation) {
  // EXIF orientations 5 to 8 include a quarter turn: 6000 by 4000 with orientation 6 becomes 4000
  // by 6000.
  if (orientation >= 5 && orientation <= 8) std::swap(width, height);
  return {std::max<std::int64_t>(width, 1), std::max<std::int64_t>(height, 1)};
}

}  // namespace kelmora::ShootingWorkspaceViewerRules

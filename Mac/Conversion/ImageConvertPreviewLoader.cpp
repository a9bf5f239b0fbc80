/*
 * Screens a file by its name alone before handing it to the thumbnail store at a bounded size.
 */
#include "Mac/Conversion/ImageConvertPreviewLoader.hpp"

#include <algorithm>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

namespace kelmora::ImageConvertPreviewLoader {

ImageBitmapRef loadLocalOriented(const std::filesystem::path& url, std::int64_t maxPixel) {
  const std::string name = url.filename().string();
  if (ImageConvertStandaloneInput::isRawFilename(name) ||
      !ImageConvertStandaloneInput::isAllowedFilename(name))
    return nullptr;
  // A request for 200 becomes 512, and one above maxSide becomes maxSide, before the value is
  // narrowed to int.
  const std::int64_t edge = std::clamp<std::int64_t>(maxPixel, 512, ImageBitmap::maxSide);
  return ShootingThumbnailStore::thumbnail(url, static_cast<int>(edge));
}

}  // namespace kelmora::ImageConvertPreviewLoader

#pragma once
// The shooting workspace model as the converter sees it: names, attribute pairs, source properties and
// renders of the photos it shows. Holds the model weakly; every answer is empty once it is gone.
// Main thread, except the renders, which take their inputs (file, develop settings, crop) on the main
// thread when the run starts and then run on the run's threads.

#include <functional>
#include <memory>

#include "Mac/Conversion/ImageConvertShootingPhotos.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

class ShootingConvertExportRender final : public ImageConvertShootingPhotos {
 public:
  // `previewThumbnail` gives the workspace's own small image of a photo (its filmstrip bitmap); none
  // when not given.
  explicit ShootingConvertExportRender(
      std::weak_ptr<ImageCaptureBackgroundShootingService> service,
      std::function<ImageBitmapRef(const std::string&)> previewThumbnail = {});

  bool isAvailable() const override;
  std::optional<Photo> photo(const std::string& photoID) const override;
  std::optional<ImageConvertExportAspect::PixelSize> exportSize(const std::string& photoID) const override;
  // The last component of the workspace file's path.
  std::optional<std::string> convertExportFilename(const std::string& photoID) const override;
  // The name the shooting records for the photo (none for an internal storage name), else the camera's
  // own name of the workspace file.
  std::optional<std::string> convertExportCameraOriginalFilename(const std::string& photoID) const override;
  ImageBitmapRef convertExportPreviewThumbnail(const std::string& photoID) const override;
  // (attribute, value) display names in the attributes' sort order, of the reviewed shooting or the
  // current save-to-folder session.
  ImageConvertAttributePairs convertExportAttributePairs(const std::string& photoID) const override;
  std::optional<ImageMetadata> convertExportSourceProperties(const std::string& photoID) const override;
  std::map<std::string, std::string> plannedDestinationNames(
      const std::vector<std::string>& photoIDs, ImageConvertOutputFormat format,
      const std::filesystem::path& folder) const override;
  ImageConvertJobSource::Render makeRender(const std::string& photoID, std::optional<std::int64_t> maxWidth,
                                           std::optional<std::int64_t> maxHeight) const override;
  ImageConvertJobSource::Render makePreviewRender(const std::string& photoID,
                                                  std::int64_t maxPixel) const override;
  // A RAW photo at 16 bits: developed as makeRender develops it, cropped the same way; nothing when its
  // export size is known and the bounds scale it.
  // A rendered photo whose white balance and develop settings work pixel by pixel, with a crop that is
  // neither turned nor straightened or none, converted to a bounded JPEG without a size limit straight
  // from its file in one pipeline: the file makeRender and the engine give.
  ImageConvertJobSource::StreamedConvert makeStreamedConvert(
      const std::string& photoID, const ImageConvertSettings& settings) const override;
  ImageConvertJobSource::DeepRender makeDeepRender(const std::string& photoID,
                                                   std::optional<std::int64_t> maxWidth,
                                                   std::optional<std::int64_t> maxHeight) const override;

 private:
  ImageConvertJobSource::Render makeRenderFor(const std::string& photoID,
                                              std::optional<std::int64_t> maxWidth,
                                              std::optional<std::int64_t> maxHeight, bool forScreen) const;

  std::weak_ptr<ImageCaptureBackgroundShootingService> service_;
  std::function<ImageBitmapRef(const std::string&)> previewThumbnail_;
};

}  // namespace kelmora

#pragma once
// One shooting workspace as the converter sees it: the facts, names, metadata and rendering of the
// photos it shows. The conversion session holds one after a hand-off; the workspace model behind it may
// go away, after which every answer is empty and isAvailable is false. Main thread, except the renders
// that makeRender gives, which run on the run's threads.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Shared/Conversion/ImageConvertExportAspect.hpp"

namespace kelmora {

class ImageConvertShootingPhotos {
 public:
  virtual ~ImageConvertShootingPhotos() = default;

  // The workspace model still exists.
  virtual bool isAvailable() const = 0;

  struct Photo {
    std::filesystem::path path;  // the file the workspace holds for the photo
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
  };
  // The filmstrip entry of the photo; nothing when the workspace does not show it.
  virtual std::optional<Photo> photo(const std::string& photoID) const = 0;
  // The upright, cropped output size; nothing when unknown.
  virtual std::optional<ImageConvertExportAspect::PixelSize> exportSize(const std::string& photoID) const = 0;

  virtual std::optional<std::string> convertExportFilename(const std::string& photoID) const = 0;
  virtual std::optional<std::string> convertExportCameraOriginalFilename(
      const std::string& photoID) const = 0;
  virtual ImageBitmapRef convertExportPreviewThumbnail(const std::string& photoID) const = 0;
  virtual ImageConvertAttributePairs convertExportAttributePairs(const std::string& photoID) const = 0;
  virtual std::optional<ImageMetadata> convertExportSourceProperties(const std::string& photoID) const = 0;

  // The output names the original-export naming rule gives the photos in `folder`, by photo ID; empty
  // when no plan can be made.
  virtual std::map<std::string, std::string> plannedDestinationNames(
      const std::vector<std::string>& photoIDs, ImageConvertOutputFormat format,
      const std::filesystem::path& folder) const = 0;

  // The photo's render as the conversion exports it (white balance, develop settings and crop applied,
  // full size), with the edits read now; the function may run on any thread, keeps what it needs alive
  // and gives nothing when cancelled or when the photo cannot be rendered. Nothing when the workspace
  // is gone or does not show the photo. With bounds (the output's, or the preview's box) a rendered
  // photo decodes at the least size whose crop still covers them, so no full-size copy is held; the
  // result may exceed the bounds by a few pixels and the caller makes the exact size. Without bounds,
  // the full size.
  virtual ImageConvertJobSource::Render makeRender(const std::string& photoID,
                                                   std::optional<std::int64_t> maxWidth,
                                                   std::optional<std::int64_t> maxHeight) const = 0;
  // The photo's render at 16 bits per channel for outputs that keep them: a RAW photo developed at the
  // sensor's size as makeRender gives it, its crop applied. Nothing for other photos (their pixels have
  // 8 bits), for an output the bounds would scale (a scaled output has 8 bits, so the 8-bit render is
  // the one to make) and when the workspace is gone or does not show the photo.
  virtual ImageConvertJobSource::DeepRender makeDeepRender(const std::string&, std::optional<std::int64_t>,
                                                           std::optional<std::int64_t>) const {
    return {};
  }
  // The photo converted straight from its file under `settings` where its edits allow it (see
  // ImageConvertJobSource::StreamedConvert), with the edits read now; nothing where they never do and
  // when the workspace is gone or does not show the photo.
  virtual ImageConvertJobSource::StreamedConvert makeStreamedConvert(const std::string&,
                                                                     const ImageConvertSettings&) const {
    return {};
  }
  // makeRender for the preview window, fitted into a `maxPixel` square: the same photo as edited, decoded
  // for the least memory rather than for the conversion's exact pixels.
  virtual ImageConvertJobSource::Render makePreviewRender(const std::string& photoID,
                                                          std::int64_t maxPixel) const {
    return makeRender(photoID, maxPixel, maxPixel);
  }
};

}  // namespace kelmora

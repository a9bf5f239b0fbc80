#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include "Shared/Develop/ShootingRawRenderRequest.hpp"

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

using ShootingViewerIntent = ShootingViewerFitDevelopPolicy::Intent;

// A zoom the workspace's keyboard commands and the viewer footer ask for.
struct ShootingZoomKind {
  enum class Case { scale, none, fit, hundred };
  Case kind = Case::fit;
  double scale = 1;  // for `scale`
};

// What a compare pane receives.
enum class ShootingCompareDisplayTier { placeholder, preview, developed };

// A large preview as the loader answers it.
struct LoadedLargePreview {
  ImageBitmapRef image;
  std::int64_t width = 1;  // the photo's pixel size as its file states it, upright, each at least 1
  std::int64_t height = 1;
  std::int64_t bytes = 0;       // file size
  int orientation = 1;          // EXIF orientation
  std::string identity;         // the file identity the bitmap was made from
  bool fromDisk = false;        // read from the preview disk cache
  bool rawPlaceholder = false;  // a RAW's quick rendering, a placeholder until a develop delivers
};

// One remembered large preview (`previewCache`).
struct PreviewCacheEntry {
  ShootingDisplayImage large;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t bytes = 0;
  int orientation = 1;
  std::string identity;
};

// One selection JPEG (`viewerJPEGRAM`): the render key it was made for, or "portable".
struct ViewerJPEGEntry {
  std::string key;
  ShootingDisplayImage image;
};

// A fit prefetch result: the bitmap (at most 3200 on its long edge) and the photo's upright size.
struct FitPrefetchResult {
  ImageBitmapRef image;
  std::int64_t layoutWidth = 1;
  std::int64_t layoutHeight = 1;
};

// What a rendered fit prefetch reads of the model, copied on the main thread when the job starts.
struct FitPrefetchJobInputs {
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection;
  std::optional<ShootingDevelopSettings> develop;
};

// One fit prefetch job as the scheduling pass hands it over.
struct FitPrefetchJob {
  std::string photoID;
  std::filesystem::path url;
  bool isRaw = false;
  std::int64_t workspaceGeneration = 0;
  std::int64_t fitPrefetchGeneration = 0;
  ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::backgroundFit;
  std::string editToken;
  std::set<std::string> protect;
  std::string attemptKey;
  FitPrefetchJobInputs inputs;
  // A RAW photo's fit render, built on the main thread from the model, and the file identity that
  // begins its keys.
  std::optional<ShootingRawRenderRequest> rawRequest;
  std::string fileIdentity;
};

}  // namespace kelmora

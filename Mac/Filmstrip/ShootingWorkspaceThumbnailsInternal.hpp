#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"

namespace kelmora {

// What a developed-thumbnail key of a rendered photo depends on besides the file.
struct ShootingWorkspaceThumbnails::RenderedKeyParts {
  ShootingRenderedWhiteBalance correction;  // zero shifts when the photo has none
  ShootingDevelopSettings develop;          // normalised
};

// What a decode reads of the model, copied on the main queue when the thumbnail was requested.
struct ShootingWorkspaceThumbnails::DecodeContext {
  std::optional<UUID> sessionID;
  std::filesystem::path libraryRoot;
  std::optional<std::string> cropToken;  // the photo's crop, when it has one
  RenderedKeyParts rendered;
};

namespace workspace_thumbnails {

inline constexpr int kThumbnailMaxPixel = 360;
inline constexpr int kCropThumbMaxEdge = 512;
inline constexpr int kCropSourceMaxPixel = 3200;

// The one builder of developed filmstrip thumbnail keys. `identity` is the file's cache identity (the
// photo ID without a stamp); `cropToken` is "none" for an uncropped thumbnail.
std::string developedRenderKey(const std::filesystem::path& file, const std::string& identity,
                               const ShootingWorkspaceThumbnails::RenderedKeyParts& parts,
                               const std::string& cropToken,
                               const std::optional<ShootingRawRenderRequest>& raw);

std::string fileIdentity(const std::string& photoID, const std::optional<ShootingFileStamp>& stamp);

// The display image of a decoded bitmap: its own size as layout size, the bitmap remembered as source.
ShootingDisplayImage wrap(const ImageBitmapRef& bitmap);

}  // namespace workspace_thumbnails

}  // namespace kelmora

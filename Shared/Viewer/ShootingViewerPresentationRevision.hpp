#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// What a viewer layer shows and what it was last asked for, so that the old geometry stays on screen
// until the bitmap of the newest request is committed. A value owned and changed by its layer.
struct ShootingViewerPresentationRevision {
  std::string presentedRevision;
  std::string requestedRevision;
  std::string presentedCropToken;
  std::string targetCropToken;
  bool hasPresentedDetail = false;
  bool awaitingPresentation = false;

  // The crop token the layer lays out: the presented one while a newer request is awaited.
  const std::string& layoutCropToken() const {
    return awaitingPresentation ? presentedCropToken : targetCropToken;
  }

  void request(const std::string& revision, const std::string& cropToken, bool sourceMatchesRevision);
  // Taken (true) only for the revision last requested; an older render's commit changes nothing.
  bool commit(const std::string& revision, const std::string& cropToken, bool hasDetail);
  // Ends the wait only when the failed request is the newest one.
  void failOrCancel(const std::string& requestRevision);

  friend bool operator==(const ShootingViewerPresentationRevision&,
                         const ShootingViewerPresentationRevision&) = default;
};

// The one render of a kind in flight: its key and the generation it was started in.
struct ShootingViewerRenderFlight {
  std::string key;
  std::int64_t token = 0;
  friend bool operator==(const ShootingViewerRenderFlight&, const ShootingViewerRenderFlight&) = default;
};

// What to do with crop detail after a change.
enum class ShootingViewerCropDetailBind { bindAndSchedule, dropWaitForImage, none };

namespace ShootingViewerCropDetailBinds {
ShootingViewerCropDetailBind action(bool revisionChanged, bool imageChanged, bool sourceMatchesRevision);
}

// The kind of bitmap the viewer shows. `placeholder` is `medium` and `nativeRAW` is `original`.
enum class ShootingViewerDisplayedBitmapRole { thumbnail, medium, original, jpeg };
inline constexpr ShootingViewerDisplayedBitmapRole placeholderBitmapRole =
    ShootingViewerDisplayedBitmapRole::medium;
inline constexpr ShootingViewerDisplayedBitmapRole nativeRAWBitmapRole =
    ShootingViewerDisplayedBitmapRole::original;
std::string_view rawValue(ShootingViewerDisplayedBitmapRole role);
// Only the four raw values, exactly as written.
std::optional<ShootingViewerDisplayedBitmapRole> shootingViewerDisplayedBitmapRole(std::string_view raw);

enum class ShootingViewerDisplayedResourceHint { thumbnail, medium, original };
std::string_view rawValue(ShootingViewerDisplayedResourceHint hint);
std::optional<ShootingViewerDisplayedResourceHint> shootingViewerDisplayedResourceHint(std::string_view raw);

}  // namespace kelmora

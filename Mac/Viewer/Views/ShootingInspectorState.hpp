#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "Shared/Develop/ShootingAdjustmentsSections.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;
class ShootingCropSession;
struct ShootingDisplayImage;
struct ShootingFilmstripItem;
class ShootingLiveViewContext;

// What every inspector page reads: the workspace of the view, the selection and the items actions
// apply to, the crop session and the open panels. Owned by the inspector; main thread only.
struct ShootingInspectorState {
  ShootingLiveViewContext& context;
  ShootingCropSession* crop = nullptr;
  ShootingAdjustmentsSections sections = ShootingAdjustmentsSections::initial();

  ImageCaptureBackgroundShootingService* model() const;
  std::optional<std::string> selectedPhotoID() const;
  // The selected photo's filmstrip item; null without one.
  const ShootingFilmstripItem* selected() const;
  const ShootingFilmstripItem* item(const std::string& photoID) const;
  // The multi-selection, else the selected photo.
  std::set<std::string> actionIDs() const;
  // Their items in visible filmstrip order, or in the full list's order when none is visible.
  std::vector<ShootingFilmstripItem> actionItems() const;
  bool photoFileExists(const std::string& photoID, const std::string& path) const;
  // Edits apply to the original only: false while the viewer shows a stored version.
  bool editable() const;
  // The size text of the item: its byte count, else the file's size when it exists; none when unknown.
  std::optional<std::string> fileSize(const ShootingFilmstripItem& item) const;
};

// The bitmap the viewer shows for the selected photo: its inspection bitmap while it has one for that
// photo's file, else its large preview when that is the selected photo's; none otherwise (a preview of
// the photo before is never taken for the new one).
std::optional<ShootingDisplayImage> viewerDisplayImage(const ShootingLiveViewContext& context);

QString qtext(const std::string& text);
// A catalog text as a QString.
QString ltext(const char* key);
// A menu item's text for user data: "&" doubled so that it is shown, not read as a mnemonic.
QString menuText(const std::string& userText);

}  // namespace kelmora

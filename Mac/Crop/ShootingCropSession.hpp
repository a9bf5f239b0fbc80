#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Crop/CropEditorSessionRestore.hpp"
#include "Shared/Crop/StandardizationReferenceGeometry.hpp"
#include "Shared/Viewer/ShootingInspectorPane.hpp"

namespace kelmora {

// The one crop draft of a workspace window while its inspector shows the crop page: when a session opens,
// how it follows a larger preview of the same photo, what it carries to the next photo, what makes it
// dirty, what applying and cancelling write, and the inspector-page choice that is tied to it. The
// workspace's stored crop changes only through `Host::rememberCrop`.
//
// Threads: main queue only. Owned by the inspector; the host's functions must outlive it.
class ShootingCropSession {
 public:
  // The viewer's display image of the selected photo: its identity (the bitmap's id) and pixel size.
  struct DisplayImage {
    std::uint64_t id = 0;
    PhotoCropPixelSize pixelSize;
  };
  struct Host {
    std::function<std::optional<std::string>()> selectedPhotoID;
    // The selected filmstrip item is a video (false without one).
    std::function<bool()> selectedIsVideo;
    std::function<std::optional<DisplayImage>()> displayImage;
    // The stored crop of a photo (stored form), none without one.
    std::function<std::optional<PhotoCropGeometry>(const std::string& photoID)> storedCrop;
    std::function<void(const std::optional<PhotoCropGeometry>& crop, const std::string& photoID)>
        rememberCrop;
    // Set while a reference geometry is edited; no session opens then.
    std::function<std::optional<std::string>()> editingGeometryPhotoID;
    // The stored inspector page text and its write.
    std::function<std::string()> paneRaw;
    std::function<void(std::string_view raw)> setPaneRaw;
    // A session closed by apply, cancel or restore: the viewer fits with a new zoom command, drops its
    // wish for native detail and clears a loading flag no inspection stands behind.
    std::function<void()> sessionClosed;
    // Any state of this object changed.
    std::function<void()> changed;
  };

  // The draft of one photo's crop. Equal drafts have the same photo, model and lock.
  struct Editing {
    std::string photoID;
    CropEditorModel model;
    CropAspectLock aspectLock;
    bool operator==(const Editing&) const = default;
  };

  explicit ShootingCropSession(Host host) : host_(std::move(host)) {}

  const std::optional<Editing>& editing() const { return editing_; }
  bool armed() const { return armed_; }
  bool showCustomAspect() const { return showCustomAspect_; }
  void setShowCustomAspect(bool show);
  const std::optional<CropAspectLock>& carriedAspect() const { return carriedAspect_; }
  const std::optional<PhotoCropUnitRect>& carriedCrop() const { return carriedCrop_; }

  // The inspector page binding: unknown text and "test" read as adjustments; leaving the crop page is
  // refused while the draft is dirty (the page stays and re-arms).
  ShootingInspectorPane pane() const;
  void choosePane(ShootingInspectorPane pane);
  // A click on a tab: the crop tab on the crop page re-arms without writing the page.
  void clickTab(ShootingInspectorPane pane);
  bool tabEnabled(ShootingInspectorPane pane) const;

  bool ensureCropEditing();
  void reloadCropSession(const std::string& photoID);
  void replaceCropSession(const std::optional<std::string>& newID);
  void refreshCropSessionAfterPreviewChange();
  bool cropDraftIsDirty() const;
  void applyCrop();
  void cancelCrop();

  // The model the canvas edits; the 1 by 1 full crop without a session. Setting it without a session
  // does nothing.
  CropEditorModel model() const;
  void setModel(const CropEditorModel& model);
  double straightenAngle() const;
  void setStraightenAngle(double angleDegrees);
  // Straightens the draft so that a reference edge drawn on the upright photo shows level or upright,
  // whichever it is nearer, keeping the draft's lock. Opens a session when none is open.
  void straightenByReference(const StandardizationReferenceEdge& edge);
  CropAspectLock visibleAspectLock() const;

  // The crop controls.
  void applyAspect(const CropAspectLock& lock);
  void rotate(bool clockwise);
  void resetStraighten();
  bool canRestoreOriginalGeometry() const;
  void restoreOriginalGeometry();
  // The crop's output size for the selected item's native size; none without a session for the
  // selected photo, an unknown size, or a side below 1.
  std::optional<PhotoCropPixelSize> cropOutputPixelSize(int pixelWidth, int pixelHeight) const;

 private:
  bool current() const;
  void noteCarriedRegion(const CropEditorModel& model);
  void close();
  void notify() const;

  Host host_;
  std::optional<Editing> editing_;
  bool armed_ = false;
  std::optional<std::uint64_t> sessionImageID_;
  std::optional<CropAspectLock> carriedAspect_;
  std::optional<PhotoCropUnitRect> carriedCrop_;
  bool showCustomAspect_ = false;
};

}  // namespace kelmora

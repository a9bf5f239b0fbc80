/*
 * Keeps one optional crop draft and ties its life to the selected photo, the inspector page and
 * the display image, all read afresh through host callbacks. The editing calls first go through
 * ensureCropEditing, which opens a draft from the stored crop plus the carried aspect and region,
 * and then change that draft alone. Applying and restoring hand a result to the host, while
 * cancelling just drops the draft. The armed flag remembers that a draft is wanted when none could
 * open yet, so a later preview change can try again.
 */
#include "Mac/Crop/ShootingCropSession.hpp"

#include <cmath>

namespace kelmora {

namespace {
// An unset host function reads as an empty optional or false, so the callers need no check of
// their own.
template <class T>
T call(const std::function<T()>& f) {
  return f ? f() : T{};
}
}  // namespace

void ShootingCropSession::notify() const {
  if (host_.changed) host_.changed();
}

void ShootingCropSession::setShowCustomAspect(bool show) {
  showCustomAspect_ = show;
  notify();
}

ShootingInspectorPane ShootingCropSession::pane() const {
  return ShootingInspectorPanes::shown(host_.paneRaw ? host_.paneRaw() : std::string());
}

// The page text is written before ensureCropEditing because that method refuses to open anything
// unless pane() already reads crop. With a dirty draft, a request for another page takes the same
// branch and keeps the draft.
void ShootingCropSession::choosePane(ShootingInspectorPane pane) {
  const ShootingInspectorPane target =
      pane == ShootingInspectorPane::test ? ShootingInspectorPane::adjustments : pane;
  if (target == ShootingInspectorPane::crop || cropDraftIsDirty()) {
    if (host_.setPaneRaw) host_.setPaneRaw(ShootingInspectorPanes::rawValue(ShootingInspectorPane::crop));
    armed_ = true;
    ensureCropEditing();
  } else {
    editing_.reset();
    sessionImageID_.reset();
    showCustomAspect_ = false;
    if (host_.setPaneRaw) host_.setPaneRaw(ShootingInspectorPanes::rawValue(target));
    armed_ = false;
  }
  notify();
}

void ShootingCropSession::clickTab(ShootingInspectorPane pane) {
  if (pane == ShootingInspectorPane::crop && this->pane() == ShootingInspectorPane::crop) {
    armed_ = true;
    ensureCropEditing();
    notify();
    return;
  }
  choosePane(pane);
}

bool ShootingCropSession::tabEnabled(ShootingInspectorPane pane) const {
  return pane == ShootingInspectorPane::crop || !cropDraftIsDirty();
}

// A draft counts only while its photo is still the selected one. After a selection change an old
// draft may remain in editing_, so holding one is not enough.
bool ShootingCropSession::current() const {
  const auto selected = call(host_.selectedPhotoID);
  return editing_ && selected && editing_->photoID == *selected;
}

// True means editing_ is set and belongs to the selected photo, so callers may dereference it.
// False also covers a display image that is absent or too small; the draft then has to wait for
// refreshCropSessionAfterPreviewChange.
bool ShootingCropSession::ensureCropEditing() {
  if (current()) return true;
  if (pane() != ShootingInspectorPane::crop) return false;
  if (call(host_.editingGeometryPhotoID)) return false;
  const auto selected = call(host_.selectedPhotoID);
  if (!selected) return false;
  editing_.reset();
  reloadCropSession(*selected);
  return current();
}

void ShootingCropSession::reloadCropSession(const std::string& photoID) {
  if (call(host_.selectedPhotoID) != photoID) return;
  const auto image = call(host_.displayImage);
  // Written as a negated comparison so that a NaN side is turned away along with sides of 1 or
  // less.
  if (!image || !(image->pixelSize.width > 1) || !(image->pixelSize.height > 1)) return;
  const auto stored = host_.storedCrop ? host_.storedCrop(photoID) : std::nullopt;
  auto opened = CropEditorSessionRestore::open(image->pixelSize, stored, carriedAspect_, carriedCrop_);
  editing_ = Editing{photoID, opened.model, opened.aspectLock};
  sessionImageID_ = image->id;
  notify();
}

// Follows a selection change. On the crop page the old draft is discarded even when dirty, and the
// carried aspect and region survive to shape the next photo's draft. On other pages both are
// forgotten.
void ShootingCropSession::replaceCropSession(const std::optional<std::string>& newID) {
  if (pane() == ShootingInspectorPane::crop) {
    if (call(host_.editingGeometryPhotoID)) return;
    if (editing_ && newID && *newID == editing_->photoID) return;
    if (!editing_ && !newID) return;
    editing_.reset();
    sessionImageID_.reset();
    showCustomAspect_ = false;
    if (newID && call(host_.selectedPhotoID) == newID && !call(host_.selectedIsVideo)) {
      // Armed before loading: if the new photo has no usable image yet, the reload returns without
      // a draft and the next preview change opens it.
      armed_ = true;
      reloadCropSession(*newID);
      notify();
      return;
    }
    armed_ = false;
  } else {
    if (editing_) {
      editing_.reset();
      sessionImageID_.reset();
    }
    carriedAspect_.reset();
    carriedCrop_.reset();
  }
  notify();
}

void ShootingCropSession::refreshCropSessionAfterPreviewChange() {
  const auto image = call(host_.displayImage);
  if (!image) return;
  if (editing_) {
    if (!current()) return;
    if (sessionImageID_ == image->id) return;
    if (!(image->pixelSize.width > 1) || !(image->pixelSize.height > 1)) return;
    // Only the pixel size moves to the new preview. When a 1500 by 1000 image gives way to a 6000
    // by 4000 one, the crop, angle and lock being edited stay as they are.
    editing_->model.imageSize = image->pixelSize;
    sessionImageID_ = image->id;
    notify();
    return;
  }
  if (armed_) ensureCropEditing();
}

// Compares the form that would be written with the stored form, not the raw models. Two absent
// crops are equal, so a draft that yields no portable crop is clean on a photo without a stored
// one, and dirty on a photo that has one.
bool ShootingCropSession::cropDraftIsDirty() const {
  if (!editing_) return false;
  const auto draft = editing_->model.portableCrop(editing_->aspectLock);
  const auto stored =
      PhotoCropGeometry::stored(host_.storedCrop ? host_.storedCrop(editing_->photoID) : std::nullopt);
  if (draft.has_value() != stored.has_value()) return true;
  if (!draft) return false;
  return !(*draft == *stored);
}

// Leaves the carried aspect and region in place for the next photo, and leaves the change notice
// to the caller.
void ShootingCropSession::close() {
  editing_.reset();
  sessionImageID_.reset();
  armed_ = false;
  showCustomAspect_ = false;
  if (host_.sessionClosed) host_.sessionClosed();
}

void ShootingCropSession::applyCrop() {
  if (!editing_) return;
  armed_ = false;
  // A copy, because rememberCrop receives the photo ID by reference and must still have a valid
  // one if the host's reaction resets editing_.
  const Editing done = *editing_;
  if (host_.rememberCrop) host_.rememberCrop(done.model.portableCrop(done.aspectLock), done.photoID);
  close();
  notify();
}

void ShootingCropSession::cancelCrop() {
  if (!editing_) return;
  close();
  notify();
}

CropEditorModel ShootingCropSession::model() const {
  return editing_ ? editing_->model : CropEditorModel({1, 1}, std::nullopt);
}

// Only an unturned, practically level crop is carried over: an angle of 0.005 degrees still
// qualifies, 0.01 does not. Otherwise the region noted earlier stays.
void ShootingCropSession::noteCarriedRegion(const CropEditorModel& model) {
  if (model.quarterTurns == 0 && std::fabs(model.straightenAngle) < 0.01) {
    carriedCrop_ = CropEditorSessionRestore::carriedRegion(model.crop);
  }
}

void ShootingCropSession::setModel(const CropEditorModel& model) {
  if (!editing_) return;
  editing_->model = model;
  noteCarriedRegion(model);
  notify();
}

// Without a draft the stored crop's angle is shown, so the control reads correctly before a
// session opens.
double ShootingCropSession::straightenAngle() const {
  if (editing_) return editing_->model.straightenAngle;
  if (const auto selected = call(host_.selectedPhotoID); selected && host_.storedCrop) {
    if (const auto stored = host_.storedCrop(*selected)) return stored->angleDegrees;
  }
  return 0;
}

void ShootingCropSession::setStraightenAngle(double angleDegrees) {
  if (!ensureCropEditing()) return;
  editing_->model = editing_->model.withStraighten(angleDegrees, editing_->aspectLock);
  notify();
}

void ShootingCropSession::straightenByReference(const StandardizationReferenceEdge& edge) {
  if (!ensureCropEditing()) return;
  const auto stored = edge.stored();
  if (!stored) return;
  editing_->model = PhotoGeometryTools::straighten(editing_->model, editing_->aspectLock, *stored,
                                                   editing_->model.imageSize);
  notify();
}

CropAspectLock ShootingCropSession::visibleAspectLock() const {
  if (editing_) return editing_->aspectLock;
  if (const auto selected = call(host_.selectedPhotoID); selected && host_.storedCrop) {
    if (const auto stored = host_.storedCrop(*selected)) return CropAspectLock::restored(stored->aspectLock);
  }
  return CropAspectLock::free();
}

void ShootingCropSession::applyAspect(const CropAspectLock& lock) {
  if (!ensureCropEditing()) return;
  if (!lock.isFree()) {
    editing_->model = editing_->model.withAspect(lock);
    carriedAspect_ = lock;
  } else {
    carriedAspect_.reset();
  }
  // Runs after withAspect so that the region carried on is the one already reshaped to the lock.
  // Choosing the free lock leaves the region alone and only forgets the carried aspect.
  noteCarriedRegion(editing_->model);
  editing_->aspectLock = lock;
  notify();
}

void ShootingCropSession::rotate(bool clockwise) {
  if (!ensureCropEditing()) return;
  editing_->model = editing_->model.rotated(clockwise);
  notify();
}

void ShootingCropSession::resetStraighten() {
  if (!ensureCropEditing()) return;
  editing_->model = editing_->model.withStraighten(0, editing_->aspectLock);
  notify();
}

// A stored crop is enough, with or without a draft. Failing that, the open draft must hold a crop
// or a lock that is not free.
bool ShootingCropSession::canRestoreOriginalGeometry() const {
  const auto selected = call(host_.selectedPhotoID);
  if (!selected || call(host_.selectedIsVideo)) return false;
  if (PhotoCropGeometry::stored(host_.storedCrop ? host_.storedCrop(*selected) : std::nullopt)) return true;
  if (!current()) return false;
  return editing_->model.portableCrop(editing_->aspectLock).has_value() || !editing_->aspectLock.isFree();
}

// Needs a selected photo but no draft: writing an empty crop clears the stored one, and any open
// draft goes with it.
void ShootingCropSession::restoreOriginalGeometry() {
  const auto selected = call(host_.selectedPhotoID);
  if (!selected) return;
  armed_ = false;
  if (host_.rememberCrop) host_.rememberCrop(std::nullopt, *selected);
  close();
  notify();
}

std::optional<PhotoCropPixelSize> ShootingCropSession::cropOutputPixelSize(int pixelWidth,
                                                                           int pixelHeight) const {
  if (!current() || pixelWidth <= 0 || pixelHeight <= 0) return std::nullopt;
  const auto size =
      editing_->model.croppedPixelSize({static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)});
  if (size.width < 1 || size.height < 1) return std::nullopt;
  return size;
}

}  // namespace kelmora

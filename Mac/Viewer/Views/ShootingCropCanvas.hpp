#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

class ShootingCropSession;
class ShootingCropSurface;
class ShootingReferenceEditing;
class ShootingReferenceEditor;
class ShootingLiveViewContext;

// The crop surface laid over the viewer while a crop of the selected photo is edited, bound to the crop
// session of the inspector of the same workspace view: the viewer's display image, the session's model
// (taken from the session only while no drag runs) and aspect lock, the stored guide-grid settings,
// and as detail the viewer's inspection bitmap once it matches the selection. Models the surface makes
// go back to the session. Over the surface lie the photo's reference tools (line, lasso outline, brush
// strokes; kept in the library's References folder, traced on the picture the viewer shows). It hides
// itself while no session is open for the selected photo.
// Main thread only.
class ShootingCropCanvas : public QWidget {
 public:
  ShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent);
  ~ShootingCropCanvas() override;

  ShootingCropSurface& surface() { return *surface_; }
  ShootingReferenceEditor& referenceEditor() { return *referenceEditor_; }
  // The whole turned image and the crop frame, in widget coordinates (for the viewer and tests).
  QRectF imageRect() const;
  QRectF cropRect() const;

  // Asks the viewer, once per photo, for the native-resolution render the surface uses as detail;
  // nothing while the viewer already has it for the selection.
  void requestCropDetail();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();

  ShootingLiveViewContext& context_;
  ShootingCropSurface* surface_ = nullptr;
  std::unique_ptr<ShootingReferenceEditing> referenceEditing_;
  ShootingReferenceEditor* referenceEditor_ = nullptr;
  int listener_ = 0;
  std::deque<Subscription> subscriptions_;
  std::optional<std::string> cropDetailRequestedPhotoID_;
};

// The registry's factory for the crop canvas.
ShootingCropCanvas* makeShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora

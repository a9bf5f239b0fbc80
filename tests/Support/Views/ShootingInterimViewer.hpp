#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "Mac/Viewer/ShootingZoomCommand.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// A plain viewer for workspace view tests that do not build the application's: the selected photo's
// large preview as the model's viewer component publishes it, fitted into the viewer (or at one image
// pixel per screen pixel, centred, while zoomed to 100 %). It compares nothing; navigation moves the
// selection. Like the real viewer it lays the parts' player over its picture (none: nothing plays),
// shows the selected video or Live Photo in it, and opens every new photo fitted. Main thread only.
class ShootingInterimViewer : public ShootingViewerPart {
 public:
  ShootingInterimViewer(ShootingLiveViewContext& context, QWidget* parent);
  // A new photo: back to fit.
  void openFitted();
  void setHundredPercent(bool hundred);
  bool hundredPercent() const { return hundred_; }
  const ShootingZoomCommand& zoom() const { return zoom_; }

  void toggleZoom() override;
  void zoomFit() override { openFitted(); }
  QWidget* makeModeChips(QWidget*) override { return nullptr; }
  bool togglePlayback() override;
  void navigate(int step) override;
  bool offersCompare() const override { return false; }
  void assignCompareSide(const std::string&, int) override {}
  std::optional<int> compareFocusSide() const override { return std::nullopt; }
  bool leaveCompare() override { return false; }
  // The preview shown now (null when none).
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void selectedPhotoChanged();
  void updatePlayer();

  ShootingLiveViewContext& context_;
  ShootingPlayerPart* player_ = nullptr;
  QImage image_;
  ShootingZoomCommand zoom_;
  bool hundred_ = false;
  std::optional<std::string> shownSelectedID_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora

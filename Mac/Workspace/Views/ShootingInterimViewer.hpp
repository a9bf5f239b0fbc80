#pragma once

#include <vector>

#include <QImage>

#include "Mac/Viewer/ShootingZoomCommand.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// The workspace's plain viewer while the real one is not installed: the selected photo's large preview
// as the model's viewer component publishes it, fitted into the viewer (or at one image pixel per
// screen pixel, centred, while zoomed to 100 %). It compares nothing; navigation moves the selection.
// Main thread only.
class ShootingInterimViewer : public ShootingViewerPart {
 public:
  ShootingInterimViewer(ShootingLiveViewContext& context, QWidget* parent);
  // The player laid over it (the view's; none: nothing plays).
  void setPlayer(ShootingPlayerPart* player) { player_ = player; }
  // A new photo: back to fit.
  void openFitted();
  void setHundredPercent(bool hundred);
  bool hundredPercent() const { return hundred_; }
  const ShootingZoomCommand& zoom() const { return zoom_; }

  void toggleZoom() override;
  bool togglePlayback() override;
  void navigate(int step) override;
  bool offersCompare() const override { return false; }
  void assignCompareSide(const std::string&, int) override {}
  std::optional<int> compareFocusSide() const override { return std::nullopt; }
  // The preview shown now (null when none).
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ShootingLiveViewContext& context_;
  ShootingPlayerPart* player_ = nullptr;
  QImage image_;
  ShootingZoomCommand zoom_;
  bool hundred_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora

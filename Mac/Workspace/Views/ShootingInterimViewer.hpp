#pragma once

#include <vector>

#include <QImage>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// The workspace's plain viewer while the real one is not installed: the selected photo's large preview
// as the model's viewer component publishes it, fitted into the viewer (or at one image pixel per
// screen pixel, centred, while zoomed to 100 %). Main thread only.
class ShootingInterimViewer : public ShootingViewerPart {
 public:
  ShootingInterimViewer(ShootingLiveViewContext& context, QWidget* parent);
  void setHundredPercent(bool hundred);
  bool hundredPercent() const { return hundred_; }
  // The preview shown now (null when none).
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ShootingLiveViewContext& context_;
  QImage image_;
  bool hundred_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora

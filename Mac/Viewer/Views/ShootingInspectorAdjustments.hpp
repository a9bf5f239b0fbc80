#pragma once

#include <QWidget>

class QLabel;

namespace kelmora {

class ShootingDepthSection;
class ShootingFileInfoPanel;
class ShootingInspectorDisclosure;
class ShootingPhotoWhiteBalanceSection;
struct ShootingInspectorState;

// The adjustments page: the unavailable note while a stored version is shown, the white-balance panel
// (for RAW and rendered files), the focus and depth section while the photo's depth is available, and
// the image-information panel. Of the develop panels only white balance exists; the others (histogram,
// automatic tone, light, colour, mixer) come with RAW development.
class ShootingInspectorAdjustments : public QWidget {
 public:
  ShootingInspectorAdjustments(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  ShootingInspectorDisclosure* whiteBalancePanel() const { return whiteBalancePanel_; }
  ShootingPhotoWhiteBalanceSection* whiteBalance() const { return whiteBalance_; }
  ShootingDepthSection* depth() const { return depth_; }
  QLabel* unavailableNote() const { return unavailable_; }

 private:
  ShootingInspectorState& state_;
  QLabel* unavailable_ = nullptr;
  ShootingInspectorDisclosure* whiteBalancePanel_ = nullptr;
  ShootingPhotoWhiteBalanceSection* whiteBalance_ = nullptr;
  ShootingDepthSection* depth_ = nullptr;
  ShootingFileInfoPanel* info_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <QWidget>

class QLabel;

namespace kelmora {

class ShootingDepthSection;
class ShootingDevelopInspector;
class ShootingFileInfoPanel;
class ShootingInspectorDisclosure;
class ShootingPhotoWhiteBalanceSection;
struct ShootingInspectorState;

// The adjustments page: the unavailable note while a stored version is shown, a note in place of the
// develop panel while nothing is selected or a video is (there is nothing its controls could edit), the
// develop panel
// (histogram, automatic tone, white balance for RAW and rendered files, light, colour, mixer, reset all),
// the focus and depth section while the photo's depth is available, and the image-information panel.
class ShootingInspectorAdjustments : public QWidget {
 public:
  ShootingInspectorAdjustments(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  ShootingInspectorDisclosure* whiteBalancePanel() const;
  ShootingDevelopInspector* develop() const { return develop_; }
  ShootingPhotoWhiteBalanceSection* whiteBalance() const { return whiteBalance_; }
  ShootingDepthSection* depth() const { return depth_; }
  ShootingFileInfoPanel* fileInfo() const { return info_; }
  QLabel* unavailableNote() const { return unavailable_; }
  QLabel* nothingToDevelopNote() const { return nothingToDevelop_; }

 private:
  ShootingInspectorState& state_;
  QLabel* unavailable_ = nullptr;
  QLabel* nothingToDevelop_ = nullptr;
  ShootingDevelopInspector* develop_ = nullptr;
  ShootingPhotoWhiteBalanceSection* whiteBalance_ = nullptr;
  ShootingDepthSection* depth_ = nullptr;
  ShootingFileInfoPanel* info_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <vector>

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

class ShootingFileInfoPanel;
struct ShootingInspectorState;

// The crop page of the inspector: aspect presets and the custom ratio entry, the output size, quarter
// turns, straightening, the guide-grid settings (user defaults "shooting.crop.guideGrid.*"), restoring
// the uncropped geometry, and Escape / Return while the page is shown. Every control works on the
// inspector's crop session. Main thread only.
class ShootingCropControls : public QWidget {
 public:
  ShootingCropControls(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  const std::vector<QToolButton*>& presetButtons() const { return presets_; }
  QToolButton* customButton() const { return custom_; }
  QLineEdit* customWidth() const { return customWidth_; }
  QLineEdit* customHeight() const { return customHeight_; }
  QPushButton* customApply() const { return customApply_; }
  QFrame* customPopover() const { return popover_; }
  QLabel* outputSize() const { return outputSize_; }
  QSlider* straightenSlider() const { return straighten_; }
  QLabel* straightenLabel() const { return straightenLabel_; }
  QLineEdit* horizontalLines() const { return horizontal_; }
  QLineEdit* verticalLines() const { return vertical_; }
  QPushButton* restoreButton() const { return restore_; }
  QToolButton* rotateLeft() const { return rotateLeft_; }
  QToolButton* rotateRight() const { return rotateRight_; }

 private:
  // Construction, top to bottom of the section; every control works on the inspector's crop session.
  void buildAspectChips(QVBoxLayout& layout);
  void buildOutputSize(QVBoxLayout& layout);
  void buildCustomAspectPopover();
  void buildRotate(QVBoxLayout& layout);
  void buildStraighten(QVBoxLayout& layout);
  void buildGuideGrid(QVBoxLayout& layout);
  void buildRestore(QVBoxLayout& layout);
  void installShortcuts();
  void syncGuideGridFieldTexts();
  void commitLines(QLineEdit* field, const char* key, bool finalize);
  void updateCustomApply();

  ShootingInspectorState& state_;
  QLabel* unavailable_ = nullptr;
  QWidget* section_ = nullptr;
  std::vector<QToolButton*> presets_;
  QToolButton* custom_ = nullptr;
  QFrame* popover_ = nullptr;
  QLineEdit* customWidth_ = nullptr;
  QLineEdit* customHeight_ = nullptr;
  QPushButton* customApply_ = nullptr;
  QWidget* outputRow_ = nullptr;
  QLabel* outputSize_ = nullptr;
  QToolButton* rotateLeft_ = nullptr;
  QToolButton* rotateRight_ = nullptr;
  QLabel* straightenLabel_ = nullptr;
  QSlider* straighten_ = nullptr;
  QCheckBox* grid_ = nullptr;
  QLineEdit* horizontal_ = nullptr;
  QLineEdit* vertical_ = nullptr;
  QPushButton* restore_ = nullptr;
  ShootingFileInfoPanel* info_ = nullptr;
  bool refreshing_ = false;
};

// Cancel and Apply, pinned below the crop page.
class ShootingCropFooter : public QWidget {
 public:
  ShootingCropFooter(ShootingInspectorState& state, QWidget* parent);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }

 private:
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace kelmora

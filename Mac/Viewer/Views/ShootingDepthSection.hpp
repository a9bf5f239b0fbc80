#pragma once

#include <deque>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Depth/KelmoraDepthInteractionStatus.hpp"

class QLabel;
class QPushButton;
class QSlider;
class QVariantAnimation;

namespace kelmora {

struct ShootingInspectorState;
class ShootingLiveViewContext;

// The focus and depth controls of the selected photo: aperture (f/1.4...16) and blur strength
// (0.25...1.5) sliders whose labels show the values the workspace holds, the focus hint while no crop
// is edited, and the reset. The adjustments page shows it only while depth is `available`.
class ShootingDepthSection : public QWidget {
 public:
  ShootingDepthSection(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  QSlider* apertureSlider() const { return aperture_; }
  QSlider* blurSlider() const { return blur_; }
  QLabel* apertureValue() const { return apertureValue_; }
  QPushButton* resetButton() const { return reset_; }

 private:
  ShootingInspectorState& state_;
  QSlider* aperture_ = nullptr;
  QSlider* blur_ = nullptr;
  QLabel* apertureValue_ = nullptr;
  QLabel* blurValue_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* reset_ = nullptr;
  bool refreshing_ = false;
};

// The refocus status pill over the viewer's top-trailing corner: hidden while idle, else the phase
// (and "slow" when the render takes long). The viewer places it; it observes the workspace itself. A
// photo without depth data never leaves idle, so there the pill stays hidden.
class ShootingDepthStatusPill : public QWidget {
 public:
  ShootingDepthStatusPill(ShootingLiveViewContext& context, QWidget* parent);
  const KelmoraDepthInteractionStatus& status() const { return status_; }
  QString text() const;
  // The ease-out that runs on each change of phase or of the slow flag (0.25 s); its end value is the
  // opacity the pill settles at (0 when it went idle, then it hides).
  QVariantAnimation* fade() const { return fade_; }
  double opacity() const { return opacity_; }
  QSize sizeHint() const override;
  // Sizes it to its text and puts it 12 points in from its parent's top-trailing corner.
  void place();

 protected:
  void paintEvent(class QPaintEvent* event) override;

 private:
  void apply(const KelmoraDepthInteractionStatus& status);

  KelmoraDepthInteractionStatus status_;
  QVariantAnimation* fade_ = nullptr;
  double opacity_ = 0;
  std::deque<Subscription> subscriptions_;
};

// The attach seam the viewer calls to put the pill over its image.
ShootingDepthStatusPill* makeShootingDepthStatusPill(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora

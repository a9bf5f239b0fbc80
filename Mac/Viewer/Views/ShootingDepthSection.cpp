/*
 * Lets the user set aperture and blur strength of the photo's depth edit, and shows the progress
 * of a refocus in a fading pill. Slider changes, presses and releases are queued on the main queue
 * and reach the workspace edits in the order they happened. refresh carries the model's values
 * back to the sliders while refreshing_ is set, so they are not sent out again as edits. The pill
 * works apart from the section: it subscribes to the interaction status, and apply stores each
 * status and starts the matching fade.
 */
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Depth/KelmoraDepthStatusText.hpp"

namespace kelmora {

namespace {

// Sliders work in integer steps: aperture in tenths, blur strength in hundredths.
constexpr int apertureSteps = 10, blurSteps = 100;
// The pill's distance from the viewer's top and trailing edges.
constexpr int kPillInset = 12;
constexpr int kPillFadeMilliseconds = 250;

// Held weakly so that a queued change does not keep the edits alive. Without a workspace the
// pointer is empty, lock() fails and the callers do nothing.
std::weak_ptr<ShootingWorkspaceEdits> weakEdits(const ShootingInspectorState& state) {
  return state.context.workspace() ? state.context.workspace()->edits() : nullptr;
}

}  // namespace

ShootingDepthSection::ShootingDepthSection(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* heading = new QLabel(ltext("shooting.inspector.edit.depth"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);

  const auto labelRow = [this, layout](const char* key, QLabel*& valueLabel) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(ltext(key), this));
    row->addStretch(1);
    valueLabel = new QLabel(this);
    valueLabel->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(valueLabel);
    layout->addLayout(row);
  };
  labelRow("shooting.depth.aperture", apertureValue_);
  aperture_ = new QSlider(Qt::Horizontal, this);
  // The range is in tenths, so 14 is f/1.4 and 160 is f/16. A position of 28 reaches the model as
  // 28 / 10 = 2.8.
  aperture_->setRange(14, 16 * apertureSteps);
  layout->addWidget(aperture_);
  labelRow("shooting.depth.debug.blurStrength", blurValue_);
  blur_ = new QSlider(Qt::Horizontal, this);
  blur_->setRange(25, 150);
  layout->addWidget(blur_);
  hint_ = new QLabel(ltext("shooting.inspector.edit.focus"), this);
  hint_->setWordWrap(true);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(hint_);
  reset_ = new QPushButton(ltext("shooting.depth.reset"), this);
  layout->addWidget(reset_, 0, Qt::AlignLeft);

  // The model takes the value on a later turn of the main queue, as the slider's own change ends first.
  connect(aperture_, &QSlider::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    DispatchQueue::main().async([weak = weakEdits(state_), v] {
      if (auto e = weak.lock()) e->setDepthAperture(static_cast<float>(v) / apertureSteps);
    });
  });
  connect(blur_, &QSlider::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    DispatchQueue::main().async([weak = weakEdits(state_), v] {
      if (auto e = weak.lock()) e->setDepthBlurStrength(static_cast<float>(v) / blurSteps);
    });
  });
  // A held slider is one refocus for undo; the press and release go the values' way, after them.
  for (QSlider* slider : {aperture_, blur_}) {
    // begin and end are queued like the values between them. Called directly, the end of the
    // gesture could reach the model before the last value of the drag.
    connect(slider, &QSlider::sliderPressed, this, [this] {
      DispatchQueue::main().async([weak = weakEdits(state_)] {
        if (auto e = weak.lock()) e->beginDepthGesture();
      });
    });
    connect(slider, &QSlider::sliderReleased, this, [this] {
      DispatchQueue::main().async([weak = weakEdits(state_)] {
        if (auto e = weak.lock()) e->endDepthGesture();
      });
    });
  }
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (auto e = weakEdits(state_).lock()) e->resetDepthEdit();
  });
  // The starting positions f/4.0 and 1.00 are only for display. Without the flag, setValue would
  // emit valueChanged and queue them as edits.
  refreshing_ = true;
  aperture_->setValue(4 * apertureSteps);
  blur_->setValue(blurSteps);
  refreshing_ = false;
}

void ShootingDepthSection::refresh() {
  auto e = weakEdits(state_).lock();
  if (!e) return;
  // The sliders follow the model (another photo, an undo), except the one the user holds.
  refreshing_ = true;
  // The model's value is rounded to the nearest step, so a blur strength of 0.75 becomes position
  // 75. Moving a held slider would pull it away from the pointer.
  if (!aperture_->isSliderDown())
    aperture_->setValue(static_cast<int>(std::lround(e->depthAperture.value() * apertureSteps)));
  if (!blur_->isSliderDown())
    blur_->setValue(static_cast<int>(std::lround(e->depthBlurStrengthScale.value() * blurSteps)));
  refreshing_ = false;
  apertureValue_->setText(QString::asprintf("f/%.1f", static_cast<double>(e->depthAperture.value())));
  blurValue_->setText(QString::asprintf("%.2f", static_cast<double>(e->depthBlurStrengthScale.value())));
  hint_->setVisible(!(state_.crop && state_.crop->editing()));
  reset_->setEnabled(e->depthEdit.value().has_value());
  const bool editable = state_.editable();
  setEnabled(editable);
}

ShootingDepthStatusPill::ShootingDepthStatusPill(ShootingLiveViewContext& context, QWidget* parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(kPillFadeMilliseconds);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  // The status is checked again at the end, so the pill hides only if it is still idle. stop()
  // does not emit finished, so a fade cut short by a new phase does not hide it.
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    if (status_.phase == KelmoraDepthStatusPhase::idle) hide();
  });
  hide();
  if (context.workspace() && context.workspace()->edits()) {
    subscriptions_.push_back(context.workspace()->edits()->depthInteractionStatus.subscribe(
        [this](const KelmoraDepthInteractionStatus& s) { apply(s); }));
  }
}

void ShootingDepthStatusPill::apply(const KelmoraDepthInteractionStatus& status) {
  // Compared before status_ is overwritten. A status with the same phase and slow flag leaves a
  // running fade alone and only repaints.
  const bool changed = status.phase != status_.phase || status.slow != status_.slow;
  status_ = status;
  const bool idle = status.phase == KelmoraDepthStatusPhase::idle;
  // status_ is already the new one here, because place sizes the pill from its text. Going idle
  // skips this step: the pill keeps its place while it fades out.
  if (!idle) {
    setVisible(true);
    place();
  }
  if (changed && (!idle || isVisible())) {
    // A new phase comes in from half strength so the change reads as one; going idle fades out.
    fade_->stop();
    // A pill at full strength drops to 0.5 and rises to 1, while one that was hidden at 0 starts
    // from 0. Going idle starts at the current opacity, so a fade-in that is interrupted does not
    // jump.
    fade_->setStartValue(idle ? opacity_ : std::min(opacity_, 0.5));
    fade_->setEndValue(idle ? 0.0 : 1.0);
    fade_->start();
  }
  update();
}

QString ShootingDepthStatusPill::text() const {
  const std::string_view key = KelmoraDepthStatusText::titleKey(status_);
  return key.empty() ? QString() : ltext(std::string(key).c_str());
}

void ShootingDepthStatusPill::place() {
  resize(sizeHint());
  // In a parent 800 wide, a pill 100 wide goes to x = 800 - 100 - 12 = 688 and y = 12. The resize
  // has to come first, because the position depends on the new width.
  if (QWidget* over = parentWidget()) move(over->width() - width() - kPillInset, kPillInset);
  raise();
}

QSize ShootingDepthStatusPill::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 10};
}

void ShootingDepthStatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill =
      status_.phase == KelmoraDepthStatusPhase::failed ? QColor(160, 40, 40, 210) : QColor(20, 20, 20, 190);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  // A corner radius of half the height makes both ends full half circles, whatever the length of
  // the text.
  painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  painter.setPen(Qt::white);
  painter.drawText(r, Qt::AlignCenter, text());
}

ShootingDepthStatusPill* makeShootingDepthStatusPill(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingDepthStatusPill(context, parent);
}

}  // namespace kelmora

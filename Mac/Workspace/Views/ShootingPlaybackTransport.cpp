/*
 * Draws the playback bar and turns mouse work on its slider into scrub callbacks. The slider
 * counts milliseconds, while the bar's setters and callbacks speak seconds. A press, drag and
 * release pass from the slider through the bar to its owner; in the other direction the player's
 * setters write the slider with its signals blocked, so a position shown by the player does not
 * come back as a scrub. While `scrubbing_` is set, the user's hand wins and shown positions are
 * dropped.
 */
#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Shared/Workspace/ShootingPlaybackTransportPolicy.hpp"

namespace kelmora {
namespace {

// A duration change this small is noise from the decoder, not a new duration.
constexpr double kDurationNoiseSeconds = 0.05;

QString qText(const std::string& text) {
  return QString::fromStdString(text);
}

// The play triangle or the two pause bars, white, drawn at the button's scale.
QIcon playbackIcon(bool pause) {
  constexpr int side = 26;  // 13 points at twice the resolution
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  if (pause) {
    painter.drawRoundedRect(QRectF(5, 3, 6, 20), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(15, 3, 6, 20), 1.5, 1.5);
  } else {
    QPainterPath triangle;
    triangle.moveTo(6, 3);
    triangle.lineTo(23, 13);
    triangle.lineTo(6, 23);
    triangle.closeSubpath();
    painter.drawPath(triangle);
  }
  painter.end();
  // Set only after painting, so the coordinates above count raw pixels of the 26 by 26 canvas. Set
  // before, the painter would double them and push the shapes off its edge.
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

QLabel* timeLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("00:00"), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  // Digits of equal width keep the text from shifting as the time runs.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  return label;
}

}  // namespace

ShootingScrubSlider::ShootingScrubSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::NoFocus);
  setTracking(true);
}

void ShootingScrubSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  // The hold begins before the jump below, so the owner hears onBegin with the value from before
  // the click and then gets the jump as the first change of the scrub.
  held_ = true;
  if (onBegin) onBegin();
  // A click on the groove jumps there, so the handle is under the mouse for the drag that follows.
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (!handle.contains(event->position().toPoint())) {
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The handle's left edge travels `span` pixels, and half its width is taken off to centre it
    // on the mouse. With a 200 pixel groove at 0 and a 20 pixel handle, a click at 100 gives 90 of
    // 180, the middle of the range.
    const int span = std::max(groove.width() - handle.width(), 1);
    const int x = static_cast<int>(event->position().x()) - groove.x() - handle.width() / 2;
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span));
  }
  QSlider::mousePressEvent(event);
}

void ShootingScrubSlider::mouseReleaseEvent(QMouseEvent* event) {
  // The base class lets go of the handle first, so onEnd reads the slider's settled value.
  QSlider::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && held_) {
    held_ = false;
    if (onEnd) onEnd();
  }
}

ShootingVideoTransportBar::ShootingVideoTransportBar(QWidget* parent)
    : QWidget(parent),
      playButton_(new QToolButton(this)),
      currentLabel_(timeLabel(this)),
      durationLabel_(timeLabel(this)),
      slider_(new ShootingScrubSlider(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  playButton_->setAutoRaise(true);
  playButton_->setFocusPolicy(Qt::NoFocus);
  playButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  playButton_->setIconSize(QSize(13, 13));
  playButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  setPlaying(false);
  QObject::connect(playButton_, &QToolButton::clicked, this, [this] {
    if (onPlayPause) onPlayPause();
  });

  slider_->setRange(0, 0);
  slider_->setAccessibleName(qText(L::text("shooting.playback.timeline")));
  slider_->onBegin = [this] {
    scrubbing_ = true;
    if (onScrubBegin) onScrubBegin(sliderSeconds());
  };
  slider_->onEnd = [this] {
    // Cleared before the callback: the owner answers by calling showPosition, which would ignore
    // the final position while the flag is set.
    scrubbing_ = false;
    if (onScrubEnd) onScrubEnd(sliderSeconds());
  };
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int) {
    currentLabel_->setText(qText(ShootingPlaybackClockFormat::text(sliderSeconds())));
    if (scrubbing_ && onScrub) onScrub(sliderSeconds());
  });
  layOut();
}

void ShootingVideoTransportBar::setPlaying(bool playing) {
  showsPause_ = playing;
  playButton_->setIcon(playbackIcon(playing));
  const QString name = qText(L::text(playing ? "shooting.playback.pause" : "shooting.playback.play"));
  playButton_->setAccessibleName(name);
  playButton_->setToolTip(name);
}

void ShootingVideoTransportBar::setDuration(double seconds) {
  const double value = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  // Compared with the last duration accepted, so small steps add up: after 10.00, 10.04 is ignored
  // but 10.08 is taken.
  if (std::abs(value - durationSeconds_) <= kDurationNoiseSeconds) return;
  durationSeconds_ = value;
  const QSignalBlocker blocker(slider_);
  // At least 10 ms, so a duration that falls back to 0 still leaves a range to divide.
  slider_->setMaximum(static_cast<int>(std::llround(std::max(value, 0.01) * 1000.0)));
  durationLabel_->setText(qText(ShootingPlaybackClockFormat::text(value)));
}

void ShootingVideoTransportBar::showPosition(double seconds) {
  if (scrubbing_ || !std::isfinite(seconds)) return;
  // With a duration of 10 s, 10.2 shows as 10. With none known, the label follows the position
  // although the slider's empty range holds it at 0.
  const double limit = durationSeconds_ > 0 ? durationSeconds_ : seconds;
  const double shown = std::min(limit, std::max(seconds, 0.0));
  {
    const QSignalBlocker blocker(slider_);
    slider_->setValue(static_cast<int>(std::llround(shown * 1000.0)));
  }
  currentLabel_->setText(qText(ShootingPlaybackClockFormat::text(shown)));
}

void ShootingVideoTransportBar::reset() {
  scrubbing_ = false;
  durationSeconds_ = 0;
  setPlaying(false);
  // The callbacks stay wired, so a bar attached once serves item after item.
  const QSignalBlocker blocker(slider_);
  slider_->setRange(0, 0);
  currentLabel_->setText(QStringLiteral("00:00"));
  durationLabel_->setText(QStringLiteral("00:00"));
}

double ShootingVideoTransportBar::sliderSeconds() const {
  return static_cast<double>(slider_->value()) / 1000.0;
}

void ShootingVideoTransportBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.62 * 255)));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ShootingVideoTransportBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void ShootingVideoTransportBar::layOut() {
  const int w = width();
  // Qualified because the class's own constant `height` hides the function.
  const int h = QWidget::height();
  playButton_->setGeometry(6, (h - 28) / 2, 36, 28);
  const int labelY = (h - 16) / 2;
  currentLabel_->setGeometry(42, labelY, 64, 16);
  durationLabel_->setGeometry(w - 72, labelY, 64, 16);
  // right() is the last pixel inside, hence the 1. At a width of 400 the slider starts at 112 and
  // is 328 - 6 - 112 = 210 wide; below 230 it stays at 40.
  const int sliderX = currentLabel_->geometry().right() + 1 + 6;
  const int sliderWidth = std::max(durationLabel_->geometry().left() - 6 - sliderX, 40);
  slider_->setGeometry(sliderX, (h - 18) / 2, sliderWidth, 18);
}

}  // namespace kelmora

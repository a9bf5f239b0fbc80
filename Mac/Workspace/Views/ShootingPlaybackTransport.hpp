#pragma once

#include <functional>

#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

namespace kelmora {

// The transport's timeline: a horizontal slider in milliseconds that tells its owner when the mouse
// takes hold of it and lets go, and jumps to where it is clicked.
class ShootingScrubSlider : public QSlider {
 public:
  explicit ShootingScrubSlider(QWidget* parent = nullptr);

  std::function<void()> onBegin;
  std::function<void()> onEnd;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool held_ = false;
};

// The bar under a video: play/pause, elapsed time, timeline and duration on a dark rounded plate. The
// player drives it (setPlaying, setDuration, showPosition); the user's presses come back through the
// callbacks. A bar without scrub callbacks (the idle transport before a video plays) only moves its
// slider and elapsed label. Main thread only.
class ShootingVideoTransportBar : public QWidget {
 public:
  static constexpr int height = 40;
  static constexpr int inset = 12;

  explicit ShootingVideoTransportBar(QWidget* parent = nullptr);

  std::function<void()> onPlayPause;
  std::function<void(double seconds)> onScrubBegin;
  std::function<void(double seconds)> onScrub;
  std::function<void(double seconds)> onScrubEnd;

  // Shows pause while playing, play otherwise.
  void setPlaying(bool playing);
  // Ignores a duration that moves by 0.05 s or less; one that is not positive and finite counts as 0.
  void setDuration(double seconds);
  // Puts `seconds` on the slider and the elapsed label, unless the slider is held.
  void showPosition(double seconds);
  // Back to play, 00:00 and an empty timeline.
  void reset();

  double durationSeconds() const { return durationSeconds_; }
  bool scrubbing() const { return scrubbing_; }
  bool showsPause() const { return showsPause_; }
  double sliderSeconds() const;
  QToolButton* playButton() const { return playButton_; }
  QLabel* currentLabel() const { return currentLabel_; }
  QLabel* durationLabel() const { return durationLabel_; }
  ShootingScrubSlider* slider() const { return slider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();

  QToolButton* playButton_;
  QLabel* currentLabel_;
  QLabel* durationLabel_;
  ShootingScrubSlider* slider_;
  double durationSeconds_ = 0;
  bool scrubbing_ = false;
  bool showsPause_ = false;
};

}  // namespace kelmora

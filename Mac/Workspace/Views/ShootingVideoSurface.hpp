#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace kelmora {

// Paints the player's current frame, fitted and centred on black, or, when the item failed, a message
// in place of the picture. An ordinary widget (not a native video window), so the transport can sit
// over it and grab() captures it. Main thread only.
class ShootingVideoSurface : public QWidget {
 public:
  explicit ShootingVideoSurface(QWidget* parent = nullptr);

  void setFrame(QImage frame);
  // Shows `message` (plain text) until the next frame or clear().
  void setFailure(const QString& message);
  void clear();

  const QImage& frame() const { return frame_; }
  const QString& failure() const { return failure_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
  QString failure_;
};

}  // namespace kelmora

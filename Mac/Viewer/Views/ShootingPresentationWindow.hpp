#pragma once

#include <cstdint>
#include <memory>

#include <QWidget>

#include "Mac/Workspace/ShootingPresentationMirror.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QScrollArea;

namespace kelmora {

class Defaults;
class ImageCaptureBackgroundShootingService;

// Draws the mirror's bitmap framed by its viewport: the visible region fitted into the bounds, taken
// from the bitmap through the crop composition. Frames apply in generation order only, so a late,
// older frame never replaces a newer one. Main thread only.
class ShootingPresentationCanvas : public QWidget {
 public:
  explicit ShootingPresentationCanvas(QWidget* parent = nullptr);
  void applyFrame(const ShootingPresentationMirror& mirror);
  std::uint64_t appliedGeneration() const { return appliedGeneration_; }
  bool hasContents() const { return !image_.isNull(); }
  // Where the image is drawn within the canvas.
  QRectF imageFrame() const;

 protected:
  void paintEvent(class QPaintEvent* event) override;

 private:
  ShootingPresentationViewport correctedViewport() const;
  std::uint64_t appliedGeneration_ = 0;
  bool applied_ = false;
  ShootingPresentationViewport viewport_;
  std::optional<ShootingViewerRect> crop_;
  QImage image_;
};

// The second-screen window: the photo as the viewer frames it, on black, with the assigned attribute
// values in a dark panel beside a portrait photo (a column that scrolls up and down, its values wrapped
// to at most three lines) and above a landscape one (a row that scrolls sideways); an empty text when
// nothing is selected. The program picks no screen: the user places it, its geometry is saved under
// "Kelmora.ShootingPresentationWindow" when it closes (it is deleted then) and restored when it is built.
// It tells the mirror when it opens and closes; Escape closes it. Main thread only.
class ShootingPresentationWindow : public QWidget {
 public:
  static constexpr const char* frameKey = "Kelmora.ShootingPresentationWindow";

  ShootingPresentationWindow(std::shared_ptr<ImageCaptureBackgroundShootingService> model,
                             std::shared_ptr<Defaults> defaults, QWidget* parent = nullptr);
  ~ShootingPresentationWindow() override;

  ShootingPresentationCanvas* canvas() const { return canvas_; }
  // The panel's scroll area; its widget holds one block per assigned value.
  QScrollArea* attributePanel() const { return panel_; }
  bool panelBesideImage() const { return besides_; }
  void toggleFullScreen();

 protected:
  void showEvent(class QShowEvent* event) override;
  void closeEvent(class QCloseEvent* event) override;
  void resizeEvent(class QResizeEvent* event) override;

 private:
  void apply();
  void layoutContent();
  std::weak_ptr<ImageCaptureBackgroundShootingService> model_;
  const ShootingPresentationMirror* mirror_ = nullptr;
  std::shared_ptr<Defaults> defaults_;
  ShootingPresentationCanvas* canvas_ = nullptr;
  QScrollArea* panel_ = nullptr;
  QLabel* empty_ = nullptr;
  bool besides_ = false;
  bool showsPanel_ = false;
  Subscription frameChanges_;
};

// The scene's window over the mirror of the model named in ShootingPresentationScene (null when none
// is known), geometry kept in `defaults` (the standard domain when null).
std::unique_ptr<QWidget> makeShootingPresentationWindow(std::shared_ptr<Defaults> defaults = nullptr);

}  // namespace kelmora

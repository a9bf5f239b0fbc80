#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "Shared/Viewer/ShootingCompareAssignment.hpp"

class QLabel;

namespace kelmora {

class ShootingReviewMarkPair;
class ShootingViewerProcessingOverlayGate;
class ShootingZoomView;
struct ShootingZoomViewInputs;

// One compare pane: its photo in a zoom view (or the placeholder and unavailable texts), the busy gate,
// the review mark pair, and a focus border. A click focuses it; a dropped text names the photo to
// show (cut at "," and line feeds, the first piece). Main thread only.
class ShootingComparePane : public QWidget {
 public:
  ShootingComparePane(ShootingCompareSide side, QWidget* parent = nullptr);

  struct State {
    bool hasItem = false;
    bool hasImage = false;
    bool isLoading = false;
    bool focused = false;
    bool pick = false;
    bool reject = false;
  };
  void update(const State& state, const ShootingZoomViewInputs* zoom);

  std::function<void()> onClick;
  std::function<void(const std::string& photoID)> onDropPhoto;
  std::function<void()> onTogglePick;
  std::function<void()> onToggleReject;

  ShootingZoomView* zoomView() const { return zoom_; }
  ShootingReviewMarkPair* markPair() const { return marks_; }
  ShootingCompareSide side() const { return side_; }
  // The photo ID a dropped text names; none for an empty text.
  static std::optional<std::string> droppedPhotoID(const std::string& text);

 protected:
  void mousePressEvent(class QMouseEvent* event) override;
  void dragEnterEvent(class QDragEnterEvent* event) override;
  void dropEvent(class QDropEvent* event) override;
  void paintEvent(class QPaintEvent* event) override;
  void resizeEvent(class QResizeEvent* event) override;

 private:
  void place();
  ShootingCompareSide side_;
  State state_;
  ShootingZoomView* zoom_ = nullptr;
  QLabel* text_ = nullptr;
  ShootingViewerProcessingOverlayGate* gate_ = nullptr;
  ShootingReviewMarkPair* marks_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "Mac/Foundation/Views/ShootingKeyCap.hpp"

class QToolButton;

namespace kelmora {

// The compact pick/reject pair laid over one photo: on a filmstrip thumbnail (`filmstrip`) or at the
// top trailing corner of a compare pane (`viewerOverlay`). It shows the two marks it is given and calls
// only its two actions; the owner passes new marks with setMarks when the photo's item changes. A
// button reads as checked (the selected trait) while its mark is set. Main thread.
class ShootingReviewMarkPair : public QWidget {
  Q_OBJECT

 public:
  enum class Style { filmstrip, viewerOverlay };

  ShootingReviewMarkPair(bool isPicked, bool isRejected, Style style, std::function<void()> onTogglePick,
                         std::function<void()> onToggleReject, QWidget* parent = nullptr,
                         ShootingReviewKeyLabels keyLabels = {});

  // The titles of the two buttons for the marks a photo carries; the help adds the key label.
  static std::string pickTitle(bool isPicked);
  static std::string rejectTitle(bool isRejected);

  void setMarks(bool isPicked, bool isRejected);
  void setKeyLabels(const ShootingReviewKeyLabels& keyLabels);
  bool isPicked() const { return isPicked_; }
  bool isRejected() const { return isRejected_; }
  Style style() const { return style_; }
  QToolButton* pickButton() const { return pick_; }
  QToolButton* rejectButton() const { return reject_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  bool isPicked_;
  bool isRejected_;
  Style style_;
  std::function<void()> onTogglePick_;
  std::function<void()> onToggleReject_;
  ShootingReviewKeyLabels keyLabels_;
  QToolButton* pick_;
  QToolButton* reject_;
};

}  // namespace kelmora

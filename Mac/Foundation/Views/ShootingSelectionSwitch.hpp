#pragma once

#include <vector>

#include <optional>

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>

#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Workspace/ShootingSelectionSwitchRules.hpp"

namespace kelmora {

class ImageCaptureBackgroundShootingService;

// One pressable pill of the workspace's filter controls: an optional symbol, a one-line title and a
// count, on a rounded fill while active; `trailingCheckmark` adds a check mark that shows while
// active (the filter list's rows). Reads as checked while active. Texts are shown as given.
class ShootingSelectionSwitchSegment : public QAbstractButton {
  Q_OBJECT

 public:
  struct Look {
    int radius = 5;
    double activeOpacity = 0.5;
    bool trailingCheckmark = false;
    bool stretchesTitle = false;
    int minimumHeight = 32;
  };
  ShootingSelectionSwitchSegment(Look look, QWidget* parent = nullptr);

  void setContent(const QString& title, std::optional<QIcon> symbol, std::int64_t count, bool active);
  bool isActive() const { return isChecked(); }
  QString title() const { return text(); }
  std::int64_t count() const { return count_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;

  Look look_;
  std::optional<QIcon> symbol_;
  std::int64_t count_ = 0;
  QString countText_;
};

// The switch between all photos, the chosen ones and the rejected ones of the workspace model: three
// segments with their counts on one rounded control. Presses go to the model's filter setters (through
// `topics`, the model's); it follows the model while it lives. Main thread.
class ShootingSelectionSwitch : public QFrame {
  Q_OBJECT

 public:
  using Segment = ShootingSelectionSwitchRules::Segment;

  ShootingSelectionSwitch(std::shared_ptr<ImageCaptureBackgroundShootingService> service,
                          ShootingWorkspaceTopics topics, QWidget* parent);

  ShootingSelectionSwitchSegment* segment(Segment which) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void press(Segment which);

  std::weak_ptr<ImageCaptureBackgroundShootingService> service_;
  ShootingWorkspaceTopics topics_;
  ShootingSelectionSwitchSegment* all_;
  ShootingSelectionSwitchSegment* chosen_;
  ShootingSelectionSwitchSegment* rejected_;
  std::vector<Subscription> modelChanges_;
  bool countsQueued_ = false;
};

}  // namespace kelmora

#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

// One foldable inspector panel: a header that toggles it (chevron, title, the summary while closed, a
// dot when changed), an optional reset button, the content while open, and a divider. The open state
// belongs to the caller: `isExpanded` reads it and `setExpanded` writes it. Main thread only.
class ShootingInspectorDisclosure : public QWidget {
 public:
  struct Fields {
    std::function<bool()> isExpanded;
    std::function<void(bool)> setExpanded;
    std::string title;
    std::optional<std::string> summary;
    bool changed = false;
    std::optional<std::string> resetHelp;
    bool resetDisabled = false;
    std::function<void()> onReset;
  };

  ShootingInspectorDisclosure(Fields fields, QWidget* content, QWidget* parent = nullptr);

  // New texts and flags; the content stays.
  void update(Fields fields);
  bool isExpanded() const;
  // Shows the caller's open state again after the caller changed it.
  void refresh();
  QToolButton* resetButton() const { return reset_; }
  QWidget* content() const { return content_; }
  // "Expanded, Changed, <summary>" as accessibility reads it.
  QString accessibilityValue() const;

 protected:
  void mousePressEvent(class QMouseEvent* event) override;

 private:
  Fields fields_;
  QWidget* header_ = nullptr;
  QLabel* chevron_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* dot_ = nullptr;
  QToolButton* reset_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace kelmora

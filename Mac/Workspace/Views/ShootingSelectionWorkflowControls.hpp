#pragma once

#include <vector>

#include <functional>
#include <set>
#include <string>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kelmora {

class ShootingAttributeFilterBar;
class ShootingSelectionSwitch;
class ShootingLiveViewContext;

// The view's hand-offs the row offers while photos are selected; an empty one leaves its button out.
struct ShootingSelectionWorkflowActions {
  std::function<void(const std::set<std::string>& photoIDs)> beginOriginalExport;
  std::function<void(const std::set<std::string>& photoIDs)> beginConvertExport;
};

// The selection workflow row above the workspace body: the toggle of the attribute filter section
// (with a badge counting the filters in force while it is closed), the selection switch and, while the
// section is open and the shooting has attributes, the attribute filter bar, the viewer's Single and
// Compare chips (when the view has a viewer with modes), then, while photos are selected, the export
// and convert buttons, which pass the selection as it is at the press. The section
// starts open. Every change goes to the model; it follows the model while it lives. Main thread.
class ShootingSelectionWorkflowControls : public QWidget {
  Q_OBJECT

 public:
  ShootingSelectionWorkflowControls(ShootingLiveViewContext& context,
                                    ShootingSelectionWorkflowActions actions, QWidget* parent);

  bool filterSectionExpanded() const { return expanded_; }
  void setFilterSectionExpanded(bool expanded);

  QToolButton* sectionToggle() const { return toggle_; }
  QLabel* badge() const { return badge_; }
  ShootingSelectionSwitch* selectionSwitch() const { return switch_; }
  // None while hidden (section closed or no attributes).
  ShootingAttributeFilterBar* attributeFilterBar() const;
  QFrame* divider() const { return divider_; }
  // Null without a viewer that offers them.
  QWidget* modeChips() const { return modeChips_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* convertButton() const { return convert_; }

 private:
  void refresh();

  ShootingLiveViewContext& context_;
  ShootingSelectionWorkflowActions actions_;
  bool expanded_ = true;
  QToolButton* toggle_;
  QLabel* badge_;
  QScrollArea* scroll_;
  ShootingSelectionSwitch* switch_;
  ShootingAttributeFilterBar* filterBar_;
  QWidget* modeChips_ = nullptr;
  QFrame* divider_;
  QPushButton* export_;
  QPushButton* convert_;
  std::vector<Subscription> modelChanges_;
};

// The registry's `selectionWorkflowControls`.
QWidget* makeShootingSelectionWorkflowControls(ShootingLiveViewContext& context, QWidget* parent,
                                               ShootingSelectionWorkflowActions actions = {});

}  // namespace kelmora

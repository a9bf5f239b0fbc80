#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "Shared/Overview/ShootingsOverviewSections.hpp"

class QButtonGroup;
class QLineEdit;
class QToolButton;

namespace kelmora {

// The overview's controls row: the status filter segments, the search field (its clear button shows
// while it holds text) and the list/grid switch. The first two change only the overview's view state;
// the switch is the one control that writes a setting. Main thread.
class ShootingsOverviewControls : public QWidget {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void(const std::string&)> search;
    std::function<void(OverviewStatusFilter)> filter;
    std::function<void(bool grid)> layout;
  };

  explicit ShootingsOverviewControls(Callbacks callbacks, QWidget* parent = nullptr);

  // Shows the stored choice without writing it.
  void showLayout(bool grid);

  QLineEdit* searchField() const { return search_; }
  QToolButton* statusButton(OverviewStatusFilter filter) const;
  QToolButton* layoutButton(bool grid) const { return grid ? gridButton_ : listButton_; }

 private:
  Callbacks callbacks_;
  QButtonGroup* status_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QToolButton* gridButton_ = nullptr;
};

}  // namespace kelmora

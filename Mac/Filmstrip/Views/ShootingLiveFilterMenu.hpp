#pragma once

#include <vector>

#include <memory>

#include <QToolButton>

#include "Platform/Observation/Subscription.hpp"

class QMenu;

namespace kelmora {

class ShootingFilmstripModelView;

// The review filter menu of the workspace: a borderless button labelled with the filter in force
// (semibold while one is) whose menu offers "none", and the rejected and picked photos; with
// `includesSelection` it covers the selection slice too (its label names the slice, its reset clears
// both). Choosing the filter that carries the check mark switches it off (the model's toggle rule).
// Follows the model while it lives; main thread.
class ShootingLiveFilterMenu : public QToolButton {
  Q_OBJECT

 public:
  ShootingLiveFilterMenu(std::shared_ptr<ShootingFilmstripModelView> service, bool includesSelection,
                         QWidget* parent);

  // The label as shown, without its chevron.
  QString title() const { return title_; }
  bool isCleared() const;
  // The menu as it is about to show, rebuilt from the model.
  QMenu* filterMenu() const { return menu_; }

 private:
  void refresh();
  void rebuildMenu();

  std::shared_ptr<ShootingFilmstripModelView> service_;  // holds the model weakly
  bool includesSelection_;
  QString title_;
  QMenu* menu_;
  std::vector<Subscription> modelChanges_;
};

}  // namespace kelmora

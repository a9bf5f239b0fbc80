#pragma once

#include <QWidget>

#include <memory>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

class QToolButton;

namespace kelmora {

class ShootingFilmstripModelView;
class ShootingFilmstripView;
class ShootingReviewFilterList;

// The filmstrip part of the workspace view: the chrome (sort menu, placement toggle, grouping menu,
// columns toggle, review filter list) above the strip's scroll area; its strip answers the keys' layout
// questions. The placement and columns buttons write the shared user defaults, which every workspace
// window follows. Main thread.
class ShootingFilmstripPane final : public ShootingFilmstripPart {
 public:
  ShootingFilmstripPane(ShootingLiveViewContext& context, std::shared_ptr<ShootingFilmstripModelView> model,
                        QWidget* parent);
  ~ShootingFilmstripPane() override;

  void setStrip(FilmstripPlacement placement, double extent, int columnsPreference, bool live) override;
  int effectiveColumns() const override;
  std::optional<int> rowDelta(int rows) const override;
  void revealSelection() override;
  ShootingFilmstripView& strip() { return *view_; }
  QToolButton* sortButton() const { return sortButton_; }
  QToolButton* groupingButton() const { return groupingButton_; }
  QToolButton* placementButton(FilmstripPlacement placement) const;
  QToolButton* columnsButton() const { return columnsButton_; }
  ShootingReviewFilterList* filterList() const { return filterList_; }
  // Rebuilds the chrome's titles, check marks and visibility from the model and settings.
  void refreshChrome();

 private:
  void fillSortMenu();
  void fillGroupingMenu();

  ShootingLiveViewContext& context_;
  std::shared_ptr<ShootingFilmstripModelView> model_;
  ShootingFilmstripView* view_ = nullptr;
  QToolButton* sortButton_ = nullptr;
  QToolButton* groupingButton_ = nullptr;
  QToolButton* leadingButton_ = nullptr;
  QToolButton* bottomButton_ = nullptr;
  QToolButton* columnsButton_ = nullptr;
  QWidget* secondRow_ = nullptr;
  ShootingReviewFilterList* filterList_ = nullptr;
  FilmstripPlacement placement_ = FilmstripPlacement::leading;
  int columnsPreference_ = 2;
  std::shared_ptr<void> subscription_;
};

// The filmstrip part of the workspace view, reading the model through `model`.
ShootingFilmstripPart* makeShootingFilmstripPart(ShootingLiveViewContext& context,
                                                 std::shared_ptr<ShootingFilmstripModelView> model,
                                                 QWidget* parent);

}  // namespace kelmora

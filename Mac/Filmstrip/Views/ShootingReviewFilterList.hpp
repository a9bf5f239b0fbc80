#pragma once

#include <vector>

#include <memory>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

class ShootingFilmstripModelView;
class ShootingLiveFilterMenu;
class ShootingSelectionSwitchSegment;

// The filmstrip's filter list: rows for all, picked and rejected photos with their counts over the
// whole shooting (no attribute filter or group scope), then the review filter menu. Pressing a row
// chooses its filter; pressing the active row switches it off (all stays all). Follows the model while
// it lives; main thread.
class ShootingReviewFilterList : public QWidget {
  Q_OBJECT

 public:
  ShootingReviewFilterList(std::shared_ptr<ShootingFilmstripModelView> service, QWidget* parent);

  ShootingSelectionSwitchSegment* row(ShootingReviewFilter filter) const;
  ShootingLiveFilterMenu* menu() const { return menu_; }

 private:
  void refresh();

  std::shared_ptr<ShootingFilmstripModelView> service_;  // holds the model weakly
  ShootingSelectionSwitchSegment* all_;
  ShootingSelectionSwitchSegment* picks_;
  ShootingSelectionSwitchSegment* rejected_;
  ShootingLiveFilterMenu* menu_;
  std::vector<Subscription> modelChanges_;
};

}  // namespace kelmora

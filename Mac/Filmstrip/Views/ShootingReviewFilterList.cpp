/*
 * Builds a column of three filter rows with photo counts and a filter menu below them. A click on
 * a row only sends its filter to the model; the change comes back through the observation, and
 * refresh() then rewrites all three rows together. It also runs when the filmstrip items change,
 * which keeps the counts current.
 */
#include "Mac/Filmstrip/Views/ShootingReviewFilterList.hpp"

#include <QVBoxLayout>

#include "Mac/Filmstrip/Views/ShootingLiveFilterMenu.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"
#include "Mac/Foundation/Views/ShootingSelectionWorkflowObservation.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"

namespace kelmora {

ShootingReviewFilterList::ShootingReviewFilterList(
    std::shared_ptr<ImageCaptureBackgroundShootingService> service, QWidget* parent)
    : QWidget(parent), service_(service) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(1);
  column->setContentsMargins(6, 0, 6, 6);
  ShootingSelectionSwitchSegment::Look look;
  look.radius = 4;
  look.activeOpacity = 0.45;
  look.trailingCheckmark = true;
  look.stretchesTitle = true;
  look.minimumHeight = 22;
  // Each pair holds the address of a member pointer, so one loop creates the row and stores it in
  // its member. The order of the pairs is the order on screen.
  for (auto [slot, filter] :
       {std::pair{&all_, ShootingReviewFilter::all}, std::pair{&picks_, ShootingReviewFilter::picks},
        std::pair{&rejected_, ShootingReviewFilter::rejected}}) {
    auto* row = new ShootingSelectionSwitchSegment(look, this);
    *slot = row;
    column->addWidget(row);
    std::weak_ptr<ImageCaptureBackgroundShootingService> weak = service;
    // The handler does not mark the row active; that waits for refresh(), so the highlight shows
    // what the model accepted.
    connect(row, &QAbstractButton::clicked, this, [weak, filter] {
      if (auto model = weak.lock()) model->filters().updateReviewFilter(filter);
    });
  }
  menu_ = new ShootingLiveFilterMenu(service, false, this);
  column->addWidget(menu_, 0, Qt::AlignLeft);
  if (service) {
    modelChanges_ =
        observeShootingModelFields([this] { refresh(); }, service->filmstripItems, service->reviewFilter);
  }
  // Must come after the loop, because refresh() uses all three row pointers without checking them.
  refresh();
}

// Any filter other than picks and rejected gives the "all" row, so the result is never null once
// the constructor has run.
ShootingSelectionSwitchSegment* ShootingReviewFilterList::row(ShootingReviewFilter filter) const {
  if (filter == ShootingReviewFilter::picks) return picks_;
  if (filter == ShootingReviewFilter::rejected) return rejected_;
  return all_;
}

void ShootingReviewFilterList::refresh() {
  auto service = service_.lock();
  std::int64_t all = 0;
  std::int64_t picks = 0;
  std::int64_t rejected = 0;
  if (service) {
    for (const auto& item : service->filmstripItems.value()) {
      // Every item counts here, marked or not: ten photos with three picked and two rejected show
      // 10, 3 and 2.
      ++all;
      if (item.pick) ++picks;
      if (item.reject) ++rejected;
    }
  }
  // Without a model the counts stay at zero and the "all" row is shown as active.
  const auto current = service ? service->reviewFilter.value() : ShootingReviewFilter::all;
  auto title = [](ShootingReviewFilter filter) {
    return QString::fromStdString(L::text(shootingReviewFilterTitle(filter).text));
  };
  all_->setContent(title(ShootingReviewFilter::all), std::nullopt, all, current == ShootingReviewFilter::all);
  picks_->setContent(title(ShootingReviewFilter::picks), std::nullopt, picks,
                     current == ShootingReviewFilter::picks);
  rejected_->setContent(title(ShootingReviewFilter::rejected), std::nullopt, rejected,
                        current == ShootingReviewFilter::rejected);
}

}  // namespace kelmora

/*
 * Implements a tool button that names the filter in force and whose popup menu changes it. A
 * change of either filter in the model runs refresh(), which redoes the label, weight and colour;
 * the menu's actions are rebuilt separately, each time the menu is about to show. Choosing an
 * action only updates the model, and the label follows through the observation. Without a model
 * the button shows its plain label and the menu stays empty.
 */
#include "Mac/Filmstrip/Views/ShootingLiveFilterMenu.hpp"

#include <QMenu>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingSelectionWorkflowObservation.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Shared/Filmstrip/ShootingReviewFilterRules.hpp"
#include "Shared/Workspace/ShootingLiveFilterMenuRules.hpp"

namespace kelmora {

namespace {

QString titleText(const ShootingReviewFilterTitle& title) {
  // Catalog keys are looked up for translation; other titles are shown exactly as given.
  return QString::fromStdString(title.isCatalogKey ? L::text(title.text) : std::string(title.text));
}

}  // namespace

ShootingLiveFilterMenu::ShootingLiveFilterMenu(std::shared_ptr<ImageCaptureBackgroundShootingService> service,
                                               bool includesSelection, QWidget* parent)
    : QToolButton(parent), service_(service), includesSelection_(includesSelection), menu_(new QMenu(this)) {
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setStyleSheet(
      "QToolButton { padding: 4px 8px; border: none; } QToolButton::menu-indicator { image: none; }");
  setMenu(menu_);
  const char* accessible = includesSelection ? "shooting.selection.more" : "shooting.review.filter";
  setAccessibleName(QString::fromStdString(L::text(accessible)));
  setToolTip(QString::fromStdString(
      L::text(includesSelection ? "shooting.selection.more.help" : "shooting.review.filter")));
  // aboutToShow fires before the menu appears, so the check marks match the model at that moment
  // and refresh() need not touch them.
  connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
  if (service) {
    modelChanges_ =
        observeShootingModelFields([this] { refresh(); }, service->reviewFilter, service->selectionFilter);
  }
  refresh();
  rebuildMenu();
}

bool ShootingLiveFilterMenu::isCleared() const {
  auto service = service_.lock();
  // No model counts as no filter, which gives the dimmed, normal-weight label.
  if (!service) return true;
  return ShootingLiveFilterMenuRules::isCleared(includesSelection_, service->reviewFilter.value(),
                                                service->selectionFilter.value());
}

void ShootingLiveFilterMenu::refresh() {
  auto service = service_.lock();
  const auto review = service ? service->reviewFilter.value() : ShootingReviewFilter::all;
  const auto slice = service ? service->selectionFilter.value() : PhotoSelectionSlice::all;
  const auto parts = ShootingLiveFilterMenuRules::titleParts(includesSelection_, review, slice);
  if (parts.empty()) {
    title_ = QString::fromStdString(
        L::text(includesSelection_ ? "shooting.selection.more" : "shooting.review.filter"));
  } else {
    QStringList texts;
    for (const auto& part : parts) texts << titleText({part.text, part.isCatalogKey});
    // Two parts A and B become "A · B". The chevron is added only to the button text, so title()
    // stays free of it.
    title_ = texts.join(QStringLiteral(" \u00B7 "));
  }
  setText(title_ + QStringLiteral("  \u25BE"));
  const bool cleared = isCleared();
  QFont caption = font();
  caption.setWeight(cleared ? QFont::Normal : QFont::DemiBold);
  setFont(caption);
  QPalette colours = palette();
  // Starts from the default palette, not the button's own, which may still carry the 0.6 alpha of
  // an earlier refresh. Setting a filter therefore brings back the full colour.
  QColor text = QPalette().color(QPalette::ButtonText);
  if (cleared) text.setAlphaF(0.6);
  colours.setColor(QPalette::ButtonText, text);
  setPalette(colours);
}

void ShootingLiveFilterMenu::rebuildMenu() {
  // Deletes the actions the menu owns, and their connections with them, so repeated rebuilds do
  // not pile up handlers.
  menu_->clear();
  auto service = service_.lock();
  if (!service) return;
  // The actions capture this weak pointer, so an open menu does not keep the model alive.
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = service;
  QAction* reset = menu_->addAction(QString::fromStdString(L::text("shooting.review.filter.none")));
  reset->setCheckable(true);
  reset->setChecked(isCleared());
  const bool includesSelection = includesSelection_;
  connect(reset, &QAction::triggered, this, [weak, includesSelection] {
    auto model = weak.lock();
    if (!model) return;
    // The reset clears just what this button covers: without the selection part, an active
    // selection filter is left alone.
    if (includesSelection) {
      model->filters().clearReviewAndSelectionFilters();
    } else {
      model->filters().updateReviewFilter(ShootingReviewFilter::all);
    }
  });
  menu_->addSeparator();
  // Rejected is offered in both forms; picks follows it only when the selection part is left out.
  std::vector<ShootingReviewFilter> offered{ShootingReviewFilter::rejected};
  if (includesSelection_) {
    menu_->addSection(QString::fromStdString(L::text("shooting.review.sight.section")));
  } else {
    offered.push_back(ShootingReviewFilter::picks);
  }
  for (ShootingReviewFilter filter : offered) {
    QAction* action = menu_->addAction(titleText(shootingReviewFilterTitle(filter)));
    action->setCheckable(true);
    // Qt flips a checkable action by itself when it is clicked; the next rebuild sets the mark
    // from the model again.
    action->setChecked(service->reviewFilter.value() == filter);
    action->setData(QString::fromUtf8(rawValue(filter).data(), static_cast<int>(rawValue(filter).size())));
    connect(action, &QAction::triggered, this, [weak, filter] {
      if (auto model = weak.lock()) model->filters().updateReviewFilter(filter);
    });
  }
}

}  // namespace kelmora

/*
 * Shows today's groups by reconciling the cards already on the page with a new list. The section
 * matches cards to groups by id, makes or retires the difference, and puts the result in the
 * list's order; each card then refreshes its header and hands its records to its rows view. A
 * click on a card's header changes nothing here: it passes the group's id to `onToggle`, and the
 * card opens or closes when a later `showGroups` carries a changed `expanded` set.
 */
#include "Mac/Receive/Views/ReceiveTodaySection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"
#include "Mac/Receive/Views/ReceivedFileRows.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

// Skips labels that already read `text`, so a refresh that changes one count does not touch the
// others.
void setTextIfNew(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// Out of the window at once, deleted on a later turn: the change may come from a click inside it.
void retireWidget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  // Taken out of the layout now, since until the deferred deletion it would still hold an index
  // there and shift those `arrangeInOrder` counts on.
  if (QWidget* parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr)
    parent->layout()->removeWidget(widget);
  widget->deleteLater();
}

// Puts `wanted` into `layout` from index `first` on, in that order, moving only the widgets out of
// place: a row added at the top is one insertion, whatever the number of rows below it.
void arrangeInOrder(QVBoxLayout* layout, int first, const std::vector<QWidget*>& wanted) {
  // Slots before `at` are already right, so a wanted widget further down can be removed without
  // moving `at`. Example: with the title at 0 and cards A, B at 1 and 2, wanting N, A, B from 1 on
  // inserts N at 1; A and B then match at 2 and 3 and are left alone.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int at = first + static_cast<int>(i);
    QLayoutItem* item = layout->itemAt(at);
    if (item != nullptr && item->widget() == wanted[i]) continue;
    layout->removeWidget(wanted[i]);
    layout->insertWidget(at, wanted[i]);
    // A child made after its parent was shown starts hidden, so a new card is shown here; one that
    // was merely moved is visible already.
    if (wanted[i]->isHidden()) wanted[i]->show();
  }
}

}  // namespace

// Builds the fixed frame with empty texts and a closed, hidden rows view; `showGroup` must follow
// before the card has an id or anything to show. The breadcrumb and the folder button are made by
// `showHeader` when a group calls for them.
TodayDestinationGroupCard::TodayDestinationGroupCard(MacReceiverService& receiver,
                                                     std::function<void()> onToggle, QWidget* parent)
    : DashboardCard(parent), receiver_(receiver) {
  setObjectName("todayDestinationGroup");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 10, 12, 10);
  column_->setSpacing(4);
  header_ = new QHBoxLayout;
  header_->setSpacing(10);
  toggle_ = new QPushButton(this);
  toggle_->setObjectName("groupDisclosure");
  toggle_->setFlat(true);
  toggle_->setCursor(Qt::PointingHandCursor);
  toggle_->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  // The chevron and title lie inside the button and take no mouse presses themselves, so a click
  // on either reaches the button.
  auto* toggleRow = new QHBoxLayout(toggle_);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(8);
  chevron_ = new DisclosureChevron(false, toggle_);
  toggleRow->addWidget(chevron_, 0, Qt::AlignTop);
  texts_ = new QVBoxLayout;
  texts_->setSpacing(2);
  title_ = plainLabel({}, toggle_);
  title_->setObjectName("groupTitle");
  styleFont(title_, 1.0, true);
  texts_->addWidget(title_);
  toggleRow->addLayout(texts_);
  connect(toggle_, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  header_->addWidget(toggle_, 1);
  count_ = captionedLabel({}, this, 1.0);
  count_->setObjectName("groupCount");
  header_->addWidget(count_, 0, Qt::AlignTop);
  column_->addLayout(header_);
  auto* rowsRoom = new QHBoxLayout;
  // 20 is the chevron's width of 12 plus the spacing of 8, so the rows start under the title.
  rowsRoom->setContentsMargins(20, 0, 0, 0);
  rows_ = new ReceivedFileRowsView(receiver_, this);
  rows_->hide();
  rowsRoom->addWidget(rows_);
  column_->addLayout(rowsRoom);
}

// Returns early when nothing differs. `shown_` covers the first call, when a closed group could
// equal the default `group_` and the header would stay blank. A change of places gets through with
// an equal group, as the breadcrumb may read differently.
void TodayDestinationGroupCard::showGroup(const TodayDestinationGroup& group, bool open,
                                          const MacDisplayBreadcrumb::Sources& places, bool placesChanged) {
  if (shown_ && open == open_ && group == group_ && !placesChanged) return;
  showHeader(group, open, places, placesChanged);
  open_ = open;
  // A closed card holds no records, so files arriving in it cost a header refresh and no rows.
  rows_->setRecords(open ? group.items : std::vector<ReceivedTransferRecord>{});
  rows_->setVisible(open);
  group_ = group;
  shown_ = true;
}

void TodayDestinationGroupCard::showHeader(const TodayDestinationGroup& group, bool open,
                                           const MacDisplayBreadcrumb::Sources& places, bool placesChanged) {
  chevron_->setOpen(open);
  const QString title =
      group.displayName.empty() ? catalogText("mac.receive.unknown_destination") : qtext(group.displayName);
  setTextIfNew(title_, title);
  QString accessible = title;
  // Named again only when folders may be named otherwise: every file received changes the group.
  if (placesChanged || !crumbOf_ || crumbOf_->first != group.folderPath) {
    // The key is the folder path, itself possibly absent; an absent or empty path stores an empty
    // breadcrumb, which removes the label below. While the path stays the same, a new file reuses
    // the stored text.
    crumbOf_.emplace(group.folderPath,
                     group.folderPath && !group.folderPath->empty()
                         ? qtext(MacDisplayBreadcrumb::makeForPath(*group.folderPath, places))
                         : QString());
  }
  const QString crumb = crumbOf_->second;
  if (crumb.isEmpty()) {
    delete crumb_;
    crumb_ = nullptr;
  } else {
    if (crumb_ == nullptr) {
      // Cut at its head to the room the row leaves, so the folder's own name at the end stays in view.
      crumb_ = new MiddleElidedLabel(crumb, toggle_, Qt::ElideLeft);
      crumb_->setObjectName("groupBreadcrumb");
      styleFont(crumb_, 0.85, false);
      makeSecondary(crumb_);
      texts_->addWidget(crumb_);
      crumb_->show();
    } else if (crumb_->text() != crumb) {
      crumb_->setText(crumb);
    }
    // Made from the whole breadcrumb, as the label may show it cut.
    if (const QString tip = plainToolTip(crumb); crumb_->toolTip() != tip) crumb_->setToolTip(tip);
    accessible += ", " + crumb;
  }
  // The button has no text of its own, so its name is put together here: title "Rome" with
  // breadcrumb "Trips/Rome" gives "Rome, Trips/Rome".
  toggle_->setAccessibleName(accessible);
  // Its value, as the count beside it says it.
  const QString count = QString::number(group.items.size());
  toggle_->setAccessibleDescription(count);
  // A push button sizes itself by its own text and icon, not by a layout inside it, so without
  // this the title and breadcrumb could be squeezed. It comes after the breadcrumb is added or
  // removed, so the height counts the lines now present.
  toggle_->setMinimumHeight(toggle_->layout()->sizeHint().height());
  setTextIfNew(count_, count);
  if (!group.folderPath) {
    delete openFolder_;
    openFolder_ = nullptr;
  } else if (openFolder_ == nullptr) {
    openFolder_ = new QPushButton(symbolIcon("folder"), catalogText("mac.folder.open"), this);
    openFolder_->setObjectName("groupOpenFolder");
    InterfaceFonts::makeSmallControl(*openFolder_);
    openFolder_->setToolTip(catalogText("mac.folder.open_finder"));
    openFolder_->setAccessibleName(catalogText("mac.folder.open_finder"));
    connect(openFolder_, &QPushButton::clicked, this, [this] {
      // Reads `group_` at the click, not a path captured when the button was made: the button
      // stays through later updates and opens the folder shown by then.
      if (group_.folderPath) receiver_.openHistoryDestination(*group_.folderPath);
    });
    header_->addWidget(openFolder_, 0, Qt::AlignTop);
    openFolder_->show();
  }
}

ReceiveTodaySection::ReceiveTodaySection(MacReceiverService& receiver,
                                         std::function<void(const std::string&)> onToggle, QWidget* parent)
    : QWidget(parent), receiver_(receiver), onToggle_(std::move(onToggle)) {
  setObjectName("todaySection");
  keepsContentsOnResize(this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
  title_ = new QHBoxLayout;
  QLabel* heading = plainLabel(catalogText("mac.receive.today"), this);
  styleFont(heading, 1.1, true);
  title_->addWidget(heading);
  title_->addStretch(1);
  column_->addLayout(title_);
}

// Either the empty text or the count and cards are present, never both. Leaving one state deletes
// its labels, and returning to it makes them again.
void ReceiveTodaySection::showGroups(const std::vector<TodayDestinationGroup>& groups,
                                     const std::set<std::string>& expanded,
                                     const MacDisplayBreadcrumb::Sources& places, bool placesChanged) {
  if (groups.empty()) {
    delete count_;
    count_ = nullptr;
    for (TodayDestinationGroupCard* card : cards_) retireWidget(card);
    cards_.clear();
    if (empty_ == nullptr) {
      empty_ = captionedLabel(catalogText("mac.receive.today_empty"), this, 1.0);
      empty_->setObjectName("todayEmpty");
      column_->addWidget(empty_);
      empty_->show();
    }
    return;
  }
  delete empty_;
  empty_ = nullptr;
  std::int64_t total = 0;
  // Closed groups count too: groups of 3 and 2 items give 5, whichever of them are open.
  for (const auto& group : groups) total += static_cast<std::int64_t>(group.items.size());
  const QString count = qtext(L::iPhonePeerFileCount(total));
  if (count_ == nullptr) {
    count_ = captionedLabel(count, this, 1.0);
    count_->setObjectName("todayCount");
    title_->addWidget(count_);
    count_->show();
  }
  setTextIfNew(count_, count);

  // Keyed by the id each card took from its last `showGroup`. A card is erased from the map when
  // its group claims it, so what is left at the end belongs to groups that are gone.
  std::map<std::string, TodayDestinationGroupCard*> kept;
  for (TodayDestinationGroupCard* card : cards_) kept.emplace(card->groupID(), card);
  std::vector<TodayDestinationGroupCard*> next;
  for (const auto& group : groups) {
    TodayDestinationGroupCard* card = nullptr;
    if (auto at = kept.find(group.id); at != kept.end()) {
      card = at->second;
      kept.erase(at);
    } else {
      // The id is copied, since `group` belongs to the caller's list and the click comes later.
      // `onToggle_` is called without a check, so it must hold a function.
      card = new TodayDestinationGroupCard(
          receiver_, [this, id = group.id] { onToggle_(id); }, this);
    }
    card->showGroup(group, expanded.contains(group.id), places, placesChanged);
    next.push_back(card);
  }
  for (auto& [id, card] : kept) retireWidget(card);
  // Index 0 is the title row, so cards start at 1; the empty text and the gone cards have left the
  // column by now.
  arrangeInOrder(column_, 1, std::vector<QWidget*>(next.begin(), next.end()));
  cards_ = std::move(next);
}

}  // namespace kelmora

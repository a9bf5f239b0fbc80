/*
 * Shows the shootings of a library and keeps the picture up to date through two queued paths. A
 * signal from the environment queues reload, which compares fresh inputs with the held ones,
 * recomputes the day sections when the sessions changed and ends in rebuildContent. A thumbnail or
 * size change queues rebuildContent alone, and a new search, filter or layout calls it directly.
 * rebuildContent filters the sections, keeps size slots and cached texts for the shown rows only,
 * and hands the row items to the list or the grid. Sections therefore have to be current before
 * rebuildContent runs.
 */
#include "Mac/Overview/Views/ShootingsOverview.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <set>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Overview/Views/ShootingOverviewDialogs.hpp"
#include "Mac/Overview/Views/ShootingRowActions.hpp"
#include "Mac/Overview/Views/ShootingSessionGrid.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Overview/Views/ShootingSessionRow.hpp"
#include "Mac/Overview/Views/ShootingsOverviewControls.hpp"
#include "Mac/Overview/Views/ShootingsOverviewHeader.hpp"
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace Style = ShootingsOverviewStyle;

namespace {

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// QLabel guesses the format of its text by default; fixing it to plain text shows markup
// characters in a string as they are.
QLabel* plainLabel(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Gives a reference that is valid even when the host passed no actions, so callers need no null
// check. The fallback is one static object shared by all such screens, which works because it
// holds no state. Actions passed by the host are not owned here and have to outlive the screen.
ShootingsOverviewActions& actionsOf(const ShootingsOverview::Environment& environment) {
  static ShootingsOverview::NoActions none;
  return environment.actions ? *environment.actions : none;
}

QPushButton* newShootingButton(QWidget* parent) {
  auto* button = new QPushButton(QIcon::fromTheme("list-add"), text("shooting.history.new"), parent);
  button->setDefault(true);
  button->setAutoDefault(false);
  button->setToolTip(text("shooting.history.new.help"));
  return button;
}

}  // namespace

// actions_ is worked out from environment_, not from the moved-from parameter. This relies on
// environment_ being declared before actions_ in the class, since members are initialised in
// declaration order.
ShootingsOverview::ShootingsOverview(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), actions_(actionsOf(environment_)) {
  setObjectName("shootingsOverview");
  defaults_ = environment_.defaults ? environment_.defaults : Defaults::standard();
  thumbnails_ = ShootingOverviewThumbnailModel::make(environment_.thumbnails, environment_.thumbnailQueue,
                                                     environment_.notifications);
  subscriptions_.push_back(thumbnails_->objectWillChange().subscribe([this] { scheduleItems(); }));
  // Null entries in the list of signals are skipped. The callbacks hold a bare pointer to this
  // screen, so the subscriptions must end with it.
  for (const Signal<>* changes : environment_.changes) {
    if (changes != nullptr) subscriptions_.push_back(changes->subscribe([this] { scheduleReload(); }));
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  dialogs_ = new ShootingOverviewDialogs(*this, actions_);
  rowMenu_ = new QMenu(this);
  rowMenu_->setObjectName("rowActions");
  rowMenu_->setAccessibleName(text("shooting.manage.menu"));
  header_ = new ShootingsOverviewHeader(
      actions_, [this] { showRenameLibrary(); }, this);
  column->addWidget(header_);
  ShootingsOverviewControls::Callbacks controls;
  controls.search = [this](const std::string& text) { setSearchText(text); };
  controls.filter = [this](OverviewStatusFilter filter) { setStatusFilter(filter); };
  controls.layout = [this](bool grid) { setGridLayout(grid); };
  controls_ = new ShootingsOverviewControls(std::move(controls), this);
  column->addWidget(controls_);

  contentArea_ = new QWidget(this);
  auto* contentLayout = new QVBoxLayout(contentArea_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);

  list_ = new ShootingSessionList(contentArea_);
  grid_ = new ShootingSessionGrid(contentArea_);
  // List and grid share one layout and the same callbacks, so a press does the same in both;
  // rebuildContent makes at most one of them visible.
  for (ShootingSessionScrollArea* area :
       {static_cast<ShootingSessionScrollArea*>(list_), static_cast<ShootingSessionScrollArea*>(grid_)}) {
    ShootingSessionScrollArea::Callbacks callbacks;
    callbacks.select = [this](const ShootingsOverviewRow& row) { select(row); };
    callbacks.open = [this](const ShootingsOverviewRow& row) { actions_.openLive(row.id); };
    callbacks.menu = [this](const ShootingsOverviewRow& row, const QPoint& at) { showRowMenu(row, at); };
    area->setCallbacks(std::move(callbacks));
    contentLayout->addWidget(area, 1);
  }

  emptyState_ = new QWidget(contentArea_);
  emptyState_->setObjectName("overviewEmptyState");
  {
    auto* layout = new QVBoxLayout(emptyState_);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    QLabel* title = plainLabel(text("shooting.history.empty.title"), emptyState_);
    QFont font = InterfaceFonts::title3(title->font());
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    QLabel* body = plainLabel(text("shooting.history.empty.body"), emptyState_);
    body->setWordWrap(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, Style::secondary(palette));
    body->setPalette(palette);
    layout->addWidget(body);
    layout->addSpacing(6);
    auto* row = new QHBoxLayout;
    QPushButton* create = newShootingButton(emptyState_);
    create->setObjectName("emptyNewShooting");
    connect(create, &QPushButton::clicked, this, [this] { actions_.newShooting(); });
    row->addWidget(create);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
  }
  contentLayout->addWidget(emptyState_, 1);

  noResultsState_ = new QWidget(contentArea_);
  noResultsState_->setObjectName("overviewNoResults");
  {
    auto* layout = new QVBoxLayout(noResultsState_);
    layout->setContentsMargins(0, 48, 0, 48);
    layout->setSpacing(8);
    auto* symbol = new QLabel(noResultsState_);
    symbol->setAlignment(Qt::AlignCenter);
    const QIcon find = QIcon::fromTheme("edit-find");
    // The icon theme may lack this symbol; the label then stays blank and the message below still
    // shows.
    if (!find.isNull()) symbol->setPixmap(find.pixmap(28, 28));
    layout->addWidget(symbol);
    QLabel* message = plainLabel(text("shooting.overview.no_results"), noResultsState_);
    message->setAlignment(Qt::AlignCenter);
    QFont font = InterfaceFonts::headline(message->font());
    message->setFont(font);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, Style::secondary(palette));
    message->setPalette(palette);
    layout->addWidget(message);
    layout->addStretch();
  }
  contentLayout->addWidget(noResultsState_, 1);
  column->addWidget(contentArea_, 1);

  // Comes last because the first load already writes to the header, the dialogs, the controls and
  // all four content pieces.
  reload();
}

// The midnight item and the subscriptions call back into this object through a bare pointer, so
// they are ended before any member goes away. The child widgets are deleted later, by the QWidget
// base.
ShootingsOverview::~ShootingsOverview() {
  if (midnight_) midnight_->cancel();
  subscriptions_.clear();
  sizes_.clear();
}

void ShootingsOverview::setSearchText(const std::string& text) {
  if (searchText_ == text) return;
  searchText_ = text;
  rebuildContent();
}

void ShootingsOverview::setStatusFilter(OverviewStatusFilter filter) {
  if (statusFilter_ == filter) return;
  statusFilter_ = filter;
  rebuildContent();
}

// The choice is kept in the defaults and not in a field. It has to be stored before the rebuild,
// because rebuildContent reads it back through showsGrid.
void ShootingsOverview::setGridLayout(bool grid) {
  defaults_->setString(kLayoutKey, grid ? "grid" : "list");
  rebuildContent();
}

void ShootingsOverview::showRenameLibrary() {
  dialogs_->requestRename(inputs_.activeLibraryName);
}

QMenu* ShootingsOverview::rowMenu() const {
  return rowMenu_ != nullptr && rowMenu_->isVisible() ? rowMenu_ : nullptr;
}

void ShootingsOverview::showRowMenu(const ShootingsOverviewRow& row, const QPoint& globalPosition) {
  // The menu stays open after this method returns, and a rebuild may replace the rows meanwhile,
  // so the callbacks copy the id and do not hold the row.
  const UUID id = row.id;
  // Capturing this reference by reference binds to the actions object itself and not to the local
  // name, so the callbacks stay valid after the method ends.
  Actions& a = actions_;
  ShootingRowActions::Callbacks callbacks;
  callbacks.open = [this, id] { actions_.openLive(id); };
  callbacks.duplicate = [&a, id] { a.duplicateLive(id); };
  callbacks.move = [&a, id] { a.moveLive(id); };
  callbacks.moveToLibrary = [&a, id](const UUID& library) { a.moveLiveToLibrary(id, library); };
  callbacks.reveal = [&a, id] { a.revealLive(id); };
  callbacks.locate = [&a, id] { a.locateLive(id); };
  // Taken from the row as it is now: the confirmation names it so.
  const ShootingOverviewDialogs::LiveDelete pending{id, row.liveTitle.value_or(""), row.photoCount};
  callbacks.deleteLive = [this, pending] { dialogs_->requestDelete(pending); };
  ShootingRowActions::fill(*rowMenu_, row, inputs_.libraries, callbacks);
  rowMenu_->popup(globalPosition);
}

// Gathers several signals into one read: three changes in the same turn set the flag once and
// start one timer. The timer has this screen as its context, so it does not fire once the screen
// is destroyed.
void ShootingsOverview::scheduleReload() {
  if (reloadQueued_) return;
  reloadQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct reload in the meantime clears the flag, and the timer then has nothing left to do.
    if (reloadQueued_) reload();
  });
}

// The same gathering for thumbnail and size changes, which can arrive in bursts; rebuildContent
// clears the flag.
void ShootingsOverview::scheduleItems() {
  if (itemsQueued_) return;
  itemsQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (itemsQueued_) rebuildContent();
  });
}

// Ends in one of three ways: nothing when the inputs are equal, the transfer sheet alone when only
// the copy moved on, or a full update. The first call takes the full way even if the inputs equal
// the default ones, because loaded_ is still false.
void ShootingsOverview::reload() {
  reloadQueued_ = false;
  Inputs next = environment_.inputs ? environment_.inputs() : Inputs{};
  if (loaded_ && next == inputs_) return;
  // A copy's progress changes the sheet alone; the rows and the header stay as they are.
  Inputs withoutTransfer = next;
  // Putting the old transfer into the copy makes the comparison below cover everything except the
  // transfer.
  withoutTransfer.transfer = inputs_.transfer;
  if (loaded_ && withoutTransfer == inputs_) {
    inputs_ = std::move(next);
    dialogs_->showTransfer(inputs_.transfer);
    return;
  }
  // Has to be decided before inputs_ is overwritten, since it compares the new sessions with the
  // old ones.
  const bool rowsChanged = !loaded_ || next.liveSessions != inputs_.liveSessions ||
                           next.activeLiveSessionID != inputs_.activeLiveSessionID;
  inputs_ = std::move(next);
  loaded_ = true;
  header_->update(inputs_);
  dialogs_->showTransfer(inputs_.transfer);
  dialogs_->showNotice(inputs_.manageNotice);
  if (rowsChanged) {
    recomputeSections();
    const std::string token = ShootingsOverviewSections::thumbnailToken(inputs_.liveSessions);
    // While the screen is hidden the new token is stored without a refresh. Nothing is lost,
    // because showEvent refreshes whenever the screen is shown again by the application.
    if (token != thumbnailToken_) {
      thumbnailToken_ = token;
      if (isVisible()) refreshThumbnails();
    }
  }
  // Runs even when the sessions are unchanged, because the opened session and its crops also go
  // into the row items.
  rebuildContent();
}

// Works out backing, calendar and sections in that order, as the sections need the other two. It
// changes sections_ only, so callers follow it with rebuildContent.
void ShootingsOverview::recomputeSections() {
  // Each summary's backing is asked once while the summary stays the same.
  std::map<UUID, std::pair<ShootingHistoryLiveSummary, bool>> backed;
  // The map is built anew, so sessions no longer listed drop out. A summary that differs in any
  // compared field is asked again, even under the same id.
  for (const ShootingHistoryLiveSummary& summary : inputs_.liveSessions) {
    auto known = backed_.find(summary.sessionID);
    if (known != backed_.end() && known->second.first == summary) {
      backed.emplace(summary.sessionID, known->second);
    } else {
      const bool held = !environment_.isBacked || environment_.isBacked(summary.sessionID);
      backed.emplace(summary.sessionID, std::pair(summary, held));
    }
  }
  backed_ = std::move(backed);
  ShootingsOverviewCalendar calendar;
  if (environment_.calendar) {
    calendar = environment_.calendar();
  } else {
    calendar.locale = L::locale();
    calendar.now = Date::now();
  }
  // One timer at most is pending: each pass cancels the earlier one and sets its own, including
  // the pass that the timer itself starts.
  if (midnight_) midnight_->cancel();
  if (auto next = ShootingsOverviewSections::nextDayStart(calendar)) {
    // The extra second puts the run past the day change. With the next day 30 seconds away the
    // wait is 31 seconds; a day start that has already passed counts as 0 and gives 1 second.
    const double seconds = std::max(0.0, next->secondsSince1970() - calendar.now.secondsSince1970()) + 1;
    midnight_ = std::make_shared<DispatchWorkItem>([this] {
      recomputeSections();
      rebuildContent();
    });
    DispatchQueue::main().asyncAfter(
        std::chrono::duration_cast<DispatchQueue::Clock::duration>(std::chrono::duration<double>(seconds)),
        *midnight_);
  }
  sections_ = ShootingsOverviewSections::sections(
      inputs_.liveSessions, inputs_.activeLiveSessionID,
      [this](const UUID& id) {
        auto found = backed_.find(id);
        return found != backed_.end() && found->second.second;
      },
      calendar, *AppStringCatalog::current());
}

// Takes the rows of all sections and not just the filtered ones, so typing a search or changing
// the filter needs no new refresh.
void ShootingsOverview::refreshThumbnails() {
  std::vector<UUID> ids;
  for (const ShootingsOverviewSection& section : sections_) {
    for (const ShootingsOverviewRow& row : section.rows) ids.push_back(row.id);
  }
  ++thumbnailRefreshes_;
  thumbnails_->refresh(std::move(ids));
}

void ShootingsOverview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window
  // returns; they neither refresh the pictures nor move the focus.
  if (event->spontaneous()) return;
  refreshThumbnails();
  // Once the update that showed the screen is done, the rows take the keyboard unless a search is typed.
  QTimer::singleShot(0, this, [this] {
    if (!searchText_.empty()) return;
    // The content is looked up when the timer fires, not when it is set, and the empty and
    // no-results states do not take the focus.
    if (QWidget* shown = content(); shown == list_ || shown == grid_) shown->setFocus(Qt::OtherFocusReason);
  });
}

std::vector<ShootingsOverviewRow> ShootingsOverview::ordered() const {
  return ShootingsOverviewSections::flattened(filtered_);
}

bool ShootingsOverview::showsGrid() const {
  return defaults_->string(kLayoutKey) == std::optional<std::string>("grid");
}

QWidget* ShootingsOverview::content() const {
  // Checked before the filter result: with no shootings at all, the empty state shows even while a
  // search is typed.
  if (sections_.empty()) return emptyState_;
  if (filtered_.empty()) return noResultsState_;
  return showsGrid() ? static_cast<QWidget*>(grid_) : static_cast<QWidget*>(list_);
}

// Gives a shown row its size slot and asks for the size again only when the row's size identity
// changes, so repeated rebuilds start no extra work.
void ShootingsOverview::ensureSizeSlot(const ShootingsOverviewRow& row) {
  const std::string identity = ShootingRowSizeSlot::sizeIdentity(row);
  auto found = sizes_.find(row.id);
  if (found == sizes_.end()) {
    ShootingContainerSizeCache& cache =
        environment_.sizes != nullptr ? *environment_.sizes : ShootingContainerSizeCache::shared();
    SizeSlot slot;
    slot.slot = ShootingRowSizeSlot::make(cache, environment_.containerOf);
    slot.identity = identity;
    // Subscribed before the first refresh, so that a size reported during that call is not missed.
    slot.subscription = slot.slot->objectWillChange().subscribe([this] { scheduleItems(); });
    slot.slot->refresh(row);
    sizes_.emplace(row.id, std::move(slot));
    return;
  }
  if (found->second.identity != identity) {
    found->second.identity = identity;
    found->second.slot->refresh(row);
  }
}

// Turns a section's rows into display items, reusing the cached texts where it can. It reads the
// size slots, so ensureSizeSlot has to run for these rows first.
std::vector<ShootingSessionRowItem> ShootingsOverview::itemsOf(const ShootingsOverviewSection& section) {
  std::vector<ShootingSessionRowItem> items;
  items.reserve(section.rows.size());
  const StringCatalog& catalog = *AppStringCatalog::current();
  const ShootingOverviewThumbnailModel::Slots& slots = thumbnails_->slots.value();
  for (const ShootingsOverviewRow& row : section.rows) {
    ShootingSessionRow::Context context;
    auto entry = slots.find(row.id);
    context.slots = entry != slots.end() ? &entry->second : nullptr;
    context.openedSessionID = inputs_.openedSessionID;
    context.openedCrops = &inputs_.openedCrops;
    if (auto size = sizes_.find(row.id); size != sizes_.end())
      context.bytes = size->second.slot->bytes.value();
    if (!context.bytes) {
      // While the slot has no answer, a size remembered for the same contents (any container) shows.
      ShootingContainerSizeCache& cache =
          environment_.sizes != nullptr ? *environment_.sizes : ShootingContainerSizeCache::shared();
      // The photo count includes live photos and videos: 120 with 30 live photos and 10 videos
      // leaves 80 stills. Counts that do not add up give 0 instead of a negative number.
      const std::int64_t stills =
          std::max<std::int64_t>(0, row.photoCount - row.livePhotoCount - row.videoCount);
      if (auto token = ShootingContainerSizeToken::make(row.contentUpdatedAt, stills, row.livePhotoCount,
                                                        row.videoCount, row.liveGroupCount, {})) {
        context.bytes = cache.cachedBytesAnyContainer(row.id, *token);
      }
    }
    Texts& cached = texts_[row.id];
    // A size that arrives counts as a change, since the texts show it: going from no value to 5000
    // bytes makes the item again even though the row is the same.
    if (!cached.item || cached.item->row != row || cached.bytes != context.bytes) {
      cached.bytes = context.bytes;
      cached.item =
          std::make_shared<const ShootingSessionRowItem>(ShootingSessionRow::item(row, context, catalog));
      items.push_back(*cached.item);
    } else {
      items.push_back(*cached.item);
      // The pictures may have changed while the texts did not, so the tiles are set afresh on the
      // copy in the result; the cached item is const and shared and keeps its old tiles.
      ShootingSessionRow::setTiles(items.back(), context);
    }
  }
  return items;
}

void ShootingsOverview::rebuildContent() {
  // Cleared first, so that a size or thumbnail change reported during this rebuild queues another
  // one and is not swallowed.
  itemsQueued_ = false;
  filtered_ = ShootingsOverviewSections::filtered(sections_, searchText_, statusFilter_);
  std::set<UUID> shown;
  for (const ShootingsOverviewSection& section : filtered_) {
    for (const ShootingsOverviewRow& row : section.rows) {
      shown.insert(row.id);
      ensureSizeSlot(row);
    }
  }
  // Rows hidden by the search or filter lose their slot and its subscription, and get a new slot
  // when they show again. The texts below are dropped by the same rule.
  for (auto it = sizes_.begin(); it != sizes_.end();) {
    it = shown.contains(it->first) ? std::next(it) : sizes_.erase(it);
  }
  for (auto it = texts_.begin(); it != texts_.end();) {
    it = shown.contains(it->first) ? std::next(it) : texts_.erase(it);
  }

  QWidget* piece = content();
  // Hidden only when there are no shootings. When a search finds nothing the controls stay, so the
  // user can change it.
  controls_->setVisible(!sections_.empty());
  controls_->showLayout(showsGrid());
  if (piece == grid_) {
    std::vector<ShootingSessionRowItem> ordered;
    for (const ShootingsOverviewSection& section : filtered_) {
      for (ShootingSessionRowItem& item : itemsOf(section)) ordered.push_back(std::move(item));
    }
    grid_->setRows(std::move(ordered));
    // The piece not shown is emptied, so it keeps no outdated rows and later switches start from
    // fresh ones.
    list_->setSections({});
  } else if (piece == list_) {
    std::vector<ShootingSessionList::Section> sections;
    for (const ShootingsOverviewSection& section : filtered_) {
      sections.push_back({section.id, QString::fromStdString(section.title), itemsOf(section)});
    }
    list_->setSections(std::move(sections));
    grid_->setRows({});
  } else {
    list_->setSections({});
    grid_->setRows({});
  }
  // Read before the visibility changes, because hiding a focused widget makes Qt move the focus
  // away. A switch from list to grid can then pass the focus on to the new piece.
  const bool hadFocus = (list_->hasFocus() || grid_->hasFocus());
  for (QWidget* candidate :
       {static_cast<QWidget*>(list_), static_cast<QWidget*>(grid_), emptyState_, noResultsState_}) {
    candidate->setVisible(candidate == piece);
  }
  if (hadFocus && (piece == list_ || piece == grid_)) piece->setFocus(Qt::OtherFocusReason);
}

// Selecting a row opens its shooting at once, just as the open callback does; no selection is
// stored here.
void ShootingsOverview::select(const ShootingsOverviewRow& row) {
  actions_.openLive(row.id);
}

}  // namespace kelmora

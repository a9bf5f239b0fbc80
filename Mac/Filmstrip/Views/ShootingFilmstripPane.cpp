/*
 * Builds the controls above the filmstrip, turns clicks into stored defaults or model changes, and
 * redraws the controls from the resulting state. Placement and columns arrive through setStrip,
 * which keeps them in fields and passes them to the strip. A placement click itself just writes
 * the default, while a columns click also applies the new value here. Sort and grouping picks go
 * to the model, whose change notices post a refresh to the main queue. refreshChrome derives
 * button texts, icons, check marks and visibility together, and it asks the strip for the active
 * grouping, so the strip must exist before the first refresh.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripPane.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripModelView.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/Views/FilmstripChromeSymbols.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripSettings.hpp"
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"
#include "Mac/Filmstrip/Views/ShootingReviewFilterList.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Defaults/DefaultsKey.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Filmstrip/FilmstripLayoutSettings.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"

namespace kelmora {

namespace {

// A button given the icon it shows already would repaint for nothing on every change of the model.
void showIcon(QToolButton* button, const QIcon& icon) {
  // Equal cache keys mean the icons share the same data. A separately built icon has another key
  // even when it looks the same, and is set.
  if (button->icon().cacheKey() != icon.cacheKey()) button->setIcon(icon);
}

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// A timed sort joins its field and its direction with a middle dot: captureDescending gives the
// capture text, the dot, then the newest text. Ascending order means oldest first.
QString sortTitle(ShootingFilmstripSort sort) {
  const char* separator = " \u00B7 ";
  switch (sort) {
    case ShootingFilmstripSort::manual:
      return text("shooting.sort.manual");
    case ShootingFilmstripSort::captureAscending:
      return text("shooting.sort.capture") + separator + text("shooting.sort.oldest");
    case ShootingFilmstripSort::captureDescending:
      return text("shooting.sort.capture") + separator + text("shooting.sort.newest");
    case ShootingFilmstripSort::addedAscending:
      return text("shooting.sort.added") + separator + text("shooting.sort.oldest");
    case ShootingFilmstripSort::addedDescending:
      return text("shooting.sort.added") + separator + text("shooting.sort.newest");
    case ShootingFilmstripSort::modifiedAscending:
      return text("shooting.sort.modified") + separator + text("shooting.sort.oldest");
    case ShootingFilmstripSort::modifiedDescending:
      return text("shooting.sort.modified") + separator + text("shooting.sort.newest");
  }
  // Reached by a value outside the cases above. Leaving out a default case lets a compiler that
  // checks switches point at a new sort without a title.
  return {};
}

// The attributes the strip may group by: the model's catalogue, else the one of the opened live shooting.
std::vector<LiveShootingAttribute> workflowAttributeCatalog(const ShootingFilmstripModelView& model,
                                                            const ShootingLiveViewContext& context) {
  // The list is returned by value, so callers may sort it without touching the model's catalogue.
  const auto& catalog = model.liveAttributeCatalog().value();
  if (!catalog.empty()) return catalog;
  const auto& status = context.inputs().openedLiveStatus;
  // With no opened live status the list is empty, which makes refreshChrome hide the grouping
  // button.
  return status ? status->attributes : std::vector<LiveShootingAttribute>{};
}

// The button starts as text only; the placement and columns buttons switch to icons afterwards.
// The Qt parent owns it, so the pane's raw pointers are never deleted by hand.
QToolButton* toolButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

}  // namespace

// The body reads model_ because the parameter has been moved from by then. All widgets are made
// before the closing refreshChrome, which uses them without null checks.
ShootingFilmstripPane::ShootingFilmstripPane(ShootingLiveViewContext& context,
                                             std::shared_ptr<ShootingFilmstripModelView> model,
                                             QWidget* parent)
    : ShootingFilmstripPart(parent), context_(context), model_(std::move(model)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(4);

  auto* firstRow = new QHBoxLayout;
  firstRow->setContentsMargins(8, 0, 8, 0);
  firstRow->setSpacing(6);
  sortButton_ = toolButton(this);
  sortButton_->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership, so the button is also made the menu's parent. The menu stays
  // empty until aboutToShow fills it.
  sortButton_->setMenu(new QMenu(sortButton_));
  sortButton_->setAccessibleName(text("shooting.sort.label"));
  firstRow->addWidget(sortButton_);
  firstRow->addStretch(1);
  // The two placement buttons sit together on a rounded control background.
  auto* toggle = new QWidget(this);
  toggle->setObjectName("filmstripPlacementToggle");
  toggle->setAttribute(Qt::WA_StyledBackground);
  // The selector by object name keeps the background on this widget; a bare rule would reach the
  // two buttons inside as well.
  toggle->setStyleSheet("#filmstripPlacementToggle { background: palette(base); border-radius: 6px; }");
  auto* toggleRow = new QHBoxLayout(toggle);
  toggleRow->setContentsMargins(2, 2, 2, 2);
  toggleRow->setSpacing(2);
  leadingButton_ = toolButton(toggle);
  bottomButton_ = toolButton(toggle);
  for (auto [button, placement] : {std::pair{leadingButton_, FilmstripPlacement::leading},
                                   std::pair{bottomButton_, FilmstripPlacement::bottom}}) {
    const char* key = placement == FilmstripPlacement::leading ? "shooting.workspace.filmstrip.leading"
                                                               : "shooting.workspace.filmstrip.bottom";
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(text(key));
    button->setAccessibleName(text(key));
    button->setFixedSize(26, 22);
    // The init capture copies the placement: before C++20 a structured binding cannot be captured
    // by its plain name, and the copy outlives the loop.
    connect(button, &QToolButton::clicked, this, [this, placement = placement] {
      auto defaults = Defaults::standard();
      const std::string raw(rawValue(placement));
      // Choosing the place the strip already has writes nothing.
      if (defaults->get(ShootingFilmstripSettings::placement) != raw)
        defaults->set(ShootingFilmstripSettings::placement, raw);
      // Qt flips a checkable button on every click, even on the one already selected. The refresh
      // sets both marks back to what placement_ says, and placement_ changes in setStrip alone.
      refreshChrome();
    });
    toggleRow->addWidget(button);
  }
  firstRow->addWidget(toggle);
  column->addLayout(firstRow);

  // The row is a widget rather than a bare layout so that refreshChrome can hide it as a whole.
  secondRow_ = new QWidget(this);
  auto* secondRow = new QHBoxLayout(secondRow_);
  secondRow->setContentsMargins(8, 0, 8, 0);
  secondRow->setSpacing(6);
  groupingButton_ = toolButton(secondRow_);
  groupingButton_->setPopupMode(QToolButton::InstantPopup);
  groupingButton_->setMenu(new QMenu(groupingButton_));
  groupingButton_->setAccessibleName(text("shooting.filmstrip.group.title"));
  secondRow->addWidget(groupingButton_);
  secondRow->addStretch(1);
  columnsButton_ = toolButton(secondRow_);
  columnsButton_->setFixedSize(24, 22);
  columnsButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  columnsButton_->setAccessibleName(text("shooting.filmstrip.columns.title"));
  connect(columnsButton_, &QToolButton::clicked, this, [this] {
    // A preference that counts as 2 goes to 1, and anything else goes to 2, so just these two
    // values are ever stored from here.
    const int next = FilmstripLayoutSettings::preferredColumns(columnsPreference_) == 2 ? 1 : 2;
    Defaults::standard()->set(ShootingFilmstripSettings::columns, next);
    columnsPreference_ = next;
    // Passing false for live marks the change as finished, so the strip also reveals the selection
    // after laying out the cells.
    view_->setStrip(placement_, columnsPreference_, false);
    refreshChrome();
  });
  secondRow->addWidget(columnsButton_);
  column->addWidget(secondRow_);
  filterList_ = new ShootingReviewFilterList(model_, this);
  column->addWidget(filterList_);

  view_ = new ShootingFilmstripView(context_, model_, this);
  // The stretch of 1 gives the strip the height that the rows and the filter list leave over.
  column->addWidget(view_, 1);

  connect(sortButton_->menu(), &QMenu::aboutToShow, this, [this] { fillSortMenu(); });
  connect(groupingButton_->menu(), &QMenu::aboutToShow, this, [this] { fillGroupingMenu(); });
  QPointer<ShootingFilmstripPane> self(this);
  // One refresh per burst of model changes, on the next turn (the model announces before it stores).
  auto posted = std::make_shared<bool>(false);
  auto subscription = std::make_shared<Subscription>(model_->objectWillChange().subscribe([self, posted] {
    if (!self || *posted) return;
    *posted = true;
    // The flag falls before the refresh, so a change that arrives during it can post another turn.
    // The pane may be gone when the turn runs, hence the second test of self and the shared
    // ownership of the flag.
    DispatchQueue::main().async([self, posted] {
      *posted = false;
      if (self) self->refreshChrome();
    });
  }));
  // A shared_ptr to void still destroys the Subscription correctly, because it keeps the deleter
  // it was created with; the header therefore needs no knowledge of that type.
  subscription_ = subscription;

  refreshChrome();
}

// Ends the subscription while the pane is still whole. A refresh already posted may still run
// later, but finds its QPointer null and does nothing.
ShootingFilmstripPane::~ShootingFilmstripPane() {
  subscription_.reset();
}

// Although const, this can make the strip lay itself out first when its layout is out of date.
int ShootingFilmstripPane::effectiveColumns() const {
  return view_->effectiveColumns();
}

// Gives no value without a selection or items, but 0 when the selected photo is not in the layout.
// The strip looks at the sign of rows alone: -3 and -1 both ask for one row up.
std::optional<int> ShootingFilmstripPane::rowDelta(int rows) const {
  return view_->rowDelta(rows);
}

void ShootingFilmstripPane::revealSelection() {
  view_->revealSelection();
}

// The extent is not used here. The fields are stored and the strip updated before the refresh,
// because refreshChrome reads all of them.
void ShootingFilmstripPane::setStrip(FilmstripPlacement placement, double, int columnsPreference, bool live) {
  placement_ = placement;
  columnsPreference_ = columnsPreference;
  view_->setStrip(placement, columnsPreference, live);
  refreshChrome();
}

QToolButton* ShootingFilmstripPane::placementButton(FilmstripPlacement placement) const {
  return placement == FilmstripPlacement::leading ? leadingButton_ : bottomButton_;
}

void ShootingFilmstripPane::refreshChrome() {
  auto& model = *model_;
  // The pane subscribes to the model and not to the context, so a change of this input shows at
  // the next refresh.
  const bool interactive = context_.inputs().interactive;
  sortButton_->setVisible(interactive);
  const bool manual = model.filmstripSort().value() == ShootingFilmstripSort::manual;
  sortButton_->setText(text("shooting.sort.label") + " " + sortTitle(model.filmstripSort().value()) +
                       " \u2304");
  // Outside the manual order the help says why a drag does not reorder.
  sortButton_->setToolTip(text(manual ? "shooting.sort.manual" : "shooting.sort.drag.manualOnly"));
  const QColor primary = palette().color(QPalette::WindowText);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  for (const auto placement : {FilmstripPlacement::leading, FilmstripPlacement::bottom}) {
    QToolButton* button = placementButton(placement);
    const bool selected = placement == placement_;
    // setChecked does not emit clicked, so a refresh never writes the placement default.
    button->setChecked(selected);
    showIcon(button, FilmstripChromeSymbols::icon(symbolName(placement, FilmstripChromeSymbols::canDraw),
                                                  selected ? primary : secondary, selected));
  }
  const bool groupingAvailable =
      model.liveGroupBrowseEnabled().value() && !workflowAttributeCatalog(*model_, context_).empty();
  groupingButton_->setVisible(groupingAvailable);
  if (groupingAvailable) {
    // This is the grouping the strip really shows, not the mode picked in the menu, so in
    // automatic mode the button can name the attribute in use. The call lays the strip out first
    // if needed; the reference points into the strip and should not be kept.
    const auto& grouping = view_->grouping();
    const QString active = grouping ? QString::fromStdString(grouping->attributeName) : QString();
    groupingButton_->setText(QString("\u2637 ") +
                             (grouping ? active : text("shooting.filmstrip.group.none")) + " \u2304");
    // Qt renders a tool tip that looks like HTML as rich text. This one contains an attribute name
    // taken from data, so it goes through plainToolTip, unlike the fixed text.
    groupingButton_->setToolTip(grouping ? plainToolTip(QString::fromStdString(L::format(
                                               "shooting.filmstrip.group.active", {grouping->attributeName})))
                                         : text("shooting.filmstrip.group.title"));
    groupingButton_->setAccessibleDescription(grouping ? active : text("shooting.filmstrip.group.none"));
  }
  const bool leading = placement_ == FilmstripPlacement::leading;
  columnsButton_->setVisible(leading);
  const bool two = FilmstripLayoutSettings::preferredColumns(columnsPreference_) == 2;
  showIcon(columnsButton_, FilmstripChromeSymbols::icon(two ? "square.grid.2x2" : "rectangle.grid.1x2",
                                                        two ? primary : secondary, two));
  // The icon and the description tell the present state, the tool tip the result of a click: with
  // two columns shown, the description is "2" and the tip is the one for one column.
  columnsButton_->setToolTip(text(two ? "shooting.filmstrip.columns.one" : "shooting.filmstrip.columns.two"));
  columnsButton_->setAccessibleDescription(two ? "2" : "1");
  // At the bottom without grouping, both buttons are hidden and the row goes too, leaving no gap.
  // At the leading edge the row stays for the columns button even when there is nothing to group
  // by.
  secondRow_->setVisible(groupingAvailable || leading);
  // Browsing by group or attribute brings its own filters; the review filters show only without it.
  filterList_->setVisible(!model.liveGroupBrowseEnabled().value());
}

void ShootingFilmstripPane::fillSortMenu() {
  QMenu* menu = sortButton_->menu();
  menu->clear();
  std::weak_ptr<ShootingWorkspaceThumbnails> weakThumbs = model_->thumbnails();
  const auto current = model_->filmstripSort().value();
  // The helper may capture by reference since it is used only during this call. The action inside
  // it runs later, so it holds its own copies and a weak pointer that does not keep the thumbnails
  // alive.
  auto entry = [&](QMenu* into, ShootingFilmstripSort sort, const QString& title) {
    QAction* action = into->addAction(title, [view = model_, weakThumbs, sort] {
      auto model = view->lock();
      // Picking the current sort stops here, so the wanted thumbnails are not dropped for nothing.
      if (!model || model->filmstripSort().value() == sort) return;
      model->setFilmstripSort(sort);
      // The wanted thumbnails of the newly ordered window are worked out afresh; the cache stays.
      if (auto thumbs = weakThumbs.lock()) {
        // The loop walks its own set, so forgetting an ID cannot disturb the iteration. The sort
        // is already set and all old wishes are gone before the window is reconciled.
        const std::set<std::string> wanted = thumbs->desiredThumbIDs();
        for (const auto& id : wanted) thumbs->forgetDesiredThumb(id);
        thumbs->reconcileThumbnailWindow();
      }
    });
    action->setCheckable(true);
    action->setChecked(sort == current);
  };
  entry(menu, ShootingFilmstripSort::manual, text("shooting.sort.manual"));
  menu->addSeparator();
  // Three groups of two directions plus the manual entry make the seven sorts that sortTitle
  // names; a new sort needs a place in both.
  const std::tuple<const char*, ShootingFilmstripSort, ShootingFilmstripSort> groups[] = {
      {"shooting.sort.capture", ShootingFilmstripSort::captureAscending,
       ShootingFilmstripSort::captureDescending},
      {"shooting.sort.added", ShootingFilmstripSort::addedAscending, ShootingFilmstripSort::addedDescending},
      {"shooting.sort.modified", ShootingFilmstripSort::modifiedAscending,
       ShootingFilmstripSort::modifiedDescending},
  };
  for (const auto& [key, oldest, newest] : groups) {
    QMenu* submenu = menu->addMenu(text(key));
    entry(submenu, oldest, text("shooting.sort.oldest"));
    entry(submenu, newest, text("shooting.sort.newest"));
  }
}

void ShootingFilmstripPane::fillGroupingMenu() {
  QMenu* menu = groupingButton_->menu();
  menu->clear();
  const FilmstripGroupingMode mode = model_->filmstripGroupingMode();
  auto entry = [&](const QString& title, const FilmstripGroupingMode& choice) {
    // The choice is copied because the callers pass temporaries that are gone when the action
    // runs.
    QAction* action = menu->addAction(title, [view = model_, choice] {
      if (auto m = view->lock()) m->setFilmstripGroupingMode(choice);
    });
    action->setCheckable(true);
    // The mark follows the chosen mode, so the automatic entry stays checked while the button
    // names the attribute that mode led to.
    action->setChecked(mode == choice);
  };
  entry(text("shooting.filmstrip.group.automatic"), FilmstripGroupingMode::automatic());
  entry(text("shooting.filmstrip.group.none"), FilmstripGroupingMode::none());
  menu->addSeparator();
  auto attributes = workflowAttributeCatalog(*model_, context_);
  // Attributes with equal sortOrder keep their catalogue order: A, B, C with orders 2, 1, 1 are
  // listed as B, C, A.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  for (const auto& attribute : attributes) {
    // The user's name, not a shortcut: an "&" in it is shown as written.
    entry(QString::fromStdString(attribute.displayName).replace('&', "&&"),
          FilmstripGroupingMode::attribute(attribute.attributeID));
  }
}

// Callers get the base type and need not include the pane's header. A non-null parent owns the new
// pane; with a null parent the caller does.
ShootingFilmstripPart* makeShootingFilmstripPart(ShootingLiveViewContext& context,
                                                 std::shared_ptr<ShootingFilmstripModelView> model,
                                                 QWidget* parent) {
  return new ShootingFilmstripPane(context, std::move(model), parent);
}

}  // namespace kelmora

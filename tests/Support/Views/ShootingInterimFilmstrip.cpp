/*
 * Mirrors the workspace model in a list widget and turns presses, keys and menu choices into
 * requests to the workspace, which holds the real selection. A change in any observed part of the
 * model leads to refresh(), which rebuilds the rows only when the listed IDs differ and then sets
 * the highlight again. Thumbnails take a second path: a handler registered per photo ID sets the
 * icon of the row holding that ID. These handlers capture the widget, so they are removed before a
 * new set is registered and when the widget is destroyed.
 */
#include "tests/Support/Views/ShootingInterimFilmstrip.hpp"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include <array>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"

namespace kelmora {

namespace {

// Item data slot for a row's photo ID. Rows are matched by it, since the visible text is only a
// file name and two photos may share one.
constexpr int kIDRole = Qt::UserRole + 1;

// One entry of the filter box: the filter it asks for and where its label comes from.
struct FilterRow {
  ShootingReviewFilter filter;
  const char* title;  // a catalog key, or the text itself for the rating filters
  bool key;
};
// The order here is the order in the box. Each filter value is stored as item data, so rows may be
// moved without touching the lookups. The array size must equal the number of rows: a larger size
// would leave zeroed entries at the end.
constexpr std::array<FilterRow, 14> kFilters{{
    {ShootingReviewFilter::all, "shooting.review.filter.all", true},
    {ShootingReviewFilter::picks, "shooting.review.picks", true},
    {ShootingReviewFilter::rejected, "shooting.review.rejected", true},
    {ShootingReviewFilter::unrated, "shooting.review.unrated", true},
    {ShootingReviewFilter::atLeast1, "\u2265 1", false},
    {ShootingReviewFilter::atLeast2, "\u2265 2", false},
    {ShootingReviewFilter::atLeast3, "\u2265 3", false},
    {ShootingReviewFilter::atLeast4, "\u2265 4", false},
    {ShootingReviewFilter::exactly5, "5", false},
    {ShootingReviewFilter::red, "shooting.review.color.red", true},
    {ShootingReviewFilter::yellow, "shooting.review.color.yellow", true},
    {ShootingReviewFilter::green, "shooting.review.color.green", true},
    {ShootingReviewFilter::blue, "shooting.review.color.blue", true},
    {ShootingReviewFilter::purple, "shooting.review.color.purple", true},
}};

// The part after the last slash: "card/IMG_1.jpg" gives "IMG_1.jpg", and a path without a slash
// comes back whole.
QString fileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Gives a null icon for a missing bitmap or a placeholder. refresh() takes a null icon as the sign
// that a row still waits for its picture.
QIcon thumbIcon(const ShootingDisplayImage& thumb) {
  const ImageBitmapRef& bitmap = thumb.bitmap;
  if (!bitmap || thumb.filmstripPlaceholder) return {};
  // This QImage only borrows the bitmap's memory, and the stride must be passed because rows may
  // be padded.
  QImage view(bitmap->pixels().data(), bitmap->width(), bitmap->height(),
              static_cast<qsizetype>(bitmap->stride()), QImage::Format_ARGB32_Premultiplied);
  // The deep copy gives the icon pixels of its own, so it does not depend on how long the bitmap
  // lives.
  return QIcon(QPixmap::fromImage(view.copy()));
}

}  // namespace

ShootingInterimFilmstrip::ShootingInterimFilmstrip(ShootingLiveViewContext& context, QWidget* parent)
    : ShootingFilmstripPart(parent), context_(context) {
  setObjectName("interimFilmstrip");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  filters_ = new QComboBox(this);
  filters_->setObjectName("reviewFilterList");
  for (const FilterRow& row : kFilters) {
    filters_->addItem(row.key ? QString::fromStdString(L::text(row.title)) : QString::fromUtf8(row.title),
                      static_cast<int>(row.filter));
  }
  // Qt emits activated for a user's choice only, not for the setCurrentIndex in refresh(), so
  // following the model does not send the filter back to it.
  connect(filters_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    auto filter = static_cast<ShootingReviewFilter>(filters_->itemData(index).toInt());
    context_.workspace()->topics().filters()->updateReviewFilter(filter);
  });
  layout->addWidget(filters_);
  list_ = new QListWidget(this);
  list_->setObjectName("interimFilmstripList");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setIconSize(QSize(48, 48));
  list_->setUniformItemSizes(true);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(list_, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) { pressed(item); });
  connect(list_, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { showContextMenu(at); });
  layout->addWidget(list_, 1);

  // Subscribing comes after both child widgets exist, because refresh() uses them. The first
  // notifications are skipped and one refresh() at the end fills everything once.
  auto& model = *context_.workspace()->model();
  auto again = [this](const auto&) { refresh(); };
  subscriptions_.push_back(model.selection().filmstripItems.subscribe(again, {.skipFirst = true}));
  subscriptions_.push_back(model.selection().selectedPhotoID.subscribe(again, {.skipFirst = true}));
  subscriptions_.push_back(model.selection().selectedPhotoIDs.subscribe(again, {.skipFirst = true}));
  subscriptions_.push_back(model.filters().reviewFilter.subscribe(again, {.skipFirst = true}));
  subscriptions_.push_back(model.attributeBrowse.subscribe(again, {.skipFirst = true}));
  refresh();
}

// The handlers hold a pointer to this widget, so they must be gone before it is.
ShootingInterimFilmstrip::~ShootingInterimFilmstrip() {
  forgetThumbnails();
}

// Clears the tokens even when the workspace has no thumbnails component, in which case there is
// nothing to unregister from.
void ShootingInterimFilmstrip::forgetThumbnails() {
  if (auto thumbnails = context_.workspace()->thumbnails()) {
    for (const auto& [id, token] : thumbTokens_) (void)thumbnails->removeFilmstripBitmapHandler(id, token);
  }
  thumbTokens_.clear();
}

// Replaces the whole set of handlers with one for each listed row. The rows must already be in
// place, since the IDs are read back from them.
void ShootingInterimFilmstrip::observeThumbnails() {
  forgetThumbnails();
  auto thumbnails = context_.workspace()->thumbnails();
  if (!thumbnails) return;
  for (const auto& id : listedIDs()) {
    thumbTokens_[id] = thumbnails->observeFilmstripBitmap(id, [this, id](const ShootingDisplayImage& image) {
      // The row is looked up by ID on each call rather than captured, because list_->clear()
      // deletes the items and would leave a stale pointer.
      for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* row = list_->item(index);
        if (row->data(kIDRole).toString().toStdString() == id) row->setIcon(thumbIcon(image));
      }
    });
  }
}

// Uses the placement alone: a row of photos at the bottom, a column elsewhere. The flow set here
// also decides which arrow keys eventFilter() takes.
void ShootingInterimFilmstrip::setStrip(FilmstripPlacement placement, double, int, bool) {
  const bool bottom = placement == FilmstripPlacement::bottom;
  list_->setFlow(bottom ? QListView::LeftToRight : QListView::TopToBottom);
  list_->setWrapping(false);
  list_->setHorizontalScrollBarPolicy(bottom ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Read from the rows themselves, so refresh() compares the model with what is really listed.
std::vector<std::string> ShootingInterimFilmstrip::listedIDs() const {
  std::vector<std::string> ids;
  for (int row = 0; row < list_->count(); ++row)
    ids.push_back(list_->item(row)->data(kIDRole).toString().toStdString());
  return ids;
}

// Brings filter box, rows, icons and highlight into line with the model, in that order: the
// highlight is set last because a rebuild discards the selected state with the rows.
void ShootingInterimFilmstrip::refresh() {
  refreshing_ = true;
  auto& model = *context_.workspace()->model();
  for (int index = 0; index < filters_->count(); ++index) {
    if (filters_->itemData(index).toInt() == static_cast<int>(model.filters().reviewFilter.value()))
      filters_->setCurrentIndex(index);
  }
  const auto layout = model.filters().visibleFilmstripLayout();
  std::vector<std::string> ids;
  for (const auto& item : layout.items) ids.push_back(item.id);
  // The comparison includes order: rows a, b against a layout of b, a are rebuilt, while an equal
  // list keeps its items, as on a mere selection change.
  if (ids != listedIDs()) {
    list_->clear();
    for (const auto& item : layout.items) {
      auto* row = new QListWidgetItem(thumbIcon(item.thumb), fileName(item.path), list_);
      row->setData(kIDRole, QString::fromStdString(item.id));
    }
    observeThumbnails();
  } else {
    // IDs and order are equal here, so row and layout item share an index. Only rows without a
    // picture are filled in.
    for (int index = 0; index < list_->count(); ++index) {
      if (list_->item(index)->icon().isNull())
        list_->item(index)->setIcon(thumbIcon(layout.items[index].thumb));
    }
  }
  // With several photos chosen, all of them are highlighted; with an empty set the primary photo
  // stands alone. For chosen a, c and primary c, both rows light up and c becomes the current row.
  const auto& chosen = model.selection().selectedPhotoIDs.value();
  const auto& primary = model.selection().selectedPhotoID.value();
  for (int index = 0; index < list_->count(); ++index) {
    QListWidgetItem* row = list_->item(index);
    const std::string id = row->data(kIDRole).toString().toStdString();
    row->setSelected(chosen.contains(id) || (chosen.empty() && primary == id));
    if (primary == id) {
      // NoUpdate moves the current row without altering the selection; the default would reduce an
      // extended selection to this row.
      list_->setCurrentItem(row, QItemSelectionModel::NoUpdate);
      list_->scrollToItem(row);
    }
  }
  refreshing_ = false;
}

// Shift is tested first, so Ctrl+Shift is a range selection with its flag set to true and not a
// toggle.
void ShootingInterimFilmstrip::pressed(QListWidgetItem* item) {
  if (item == nullptr) return;
  const std::string id = item->data(kIDRole).toString().toStdString();
  const auto modifiers = QApplication::keyboardModifiers();
  if (modifiers & Qt::ShiftModifier) {
    context_.workspace()->topics().selection()->selectPhotoRange(id, (modifiers & Qt::ControlModifier) != 0,
                                                                 FilmstripSelectionOrigin::thumbnailClick);
  } else if (modifiers & Qt::ControlModifier) {
    context_.workspace()->topics().selection()->togglePhotoSelection(
        id, FilmstripSelectionOrigin::thumbnailClick);
  } else {
    context_.workspace()->topics().selection()->selectOnlyPhoto(id, FilmstripSelectionOrigin::thumbnailClick);
  }
  // The list's own selection yields to the model's.
  refresh();
}

// The filter also sits on the viewport, but only key presses sent to the list itself are handled;
// everything else goes on to the base class.
bool ShootingInterimFilmstrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // True for a vertical strip, where Up and Down step. In a horizontal one Left and Right do,
    // and the other pair is left to the list.
    const bool leading = list_->flow() == QListView::TopToBottom;
    int step = 0;
    if (key->key() == (leading ? Qt::Key_Down : Qt::Key_Right)) step = 1;
    if (key->key() == (leading ? Qt::Key_Up : Qt::Key_Left)) step = -1;
    if (step != 0) {
      context_.workspace()->topics().selection()->selectRelative(step);
      // Consumed, so the list does not also move its own current row and drift from the model.
      return true;
    }
    if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
      auto& model = *context_.workspace()->model();
      // A copy, so adding the primary photo below leaves the model's set untouched.
      std::set<std::string> ids = model.selection().selectedPhotoIDs.value();
      if (ids.empty() && model.selection().selectedPhotoID.value())
        ids.insert(*model.selection().selectedPhotoID.value());
      ShootingLiveViewCommands* commands = context_.commands();
      if (commands && !ids.empty()) commands->requestTrash(ids);
      // The key is consumed even when there was nothing to trash or no commands to ask.
      return true;
    }
  }
  return ShootingFilmstripPart::eventFilter(watched, event);
}

// Opens on a row only; a click on empty space gives no menu.
void ShootingInterimFilmstrip::showContextMenu(const QPoint& at) {
  QListWidgetItem* item = list_->itemAt(at);
  if (item == nullptr) return;
  auto& model = *context_.workspace()->model();
  // Copied before refresh(), which may rebuild the list and delete the item.
  const std::string id = item->data(kIDRole).toString().toStdString();
  context_.workspace()->topics().selection()->prepareContextSelection(id);
  refresh();
  // Read after prepareContextSelection(), so the menu acts on the selection as the model now has
  // it, or on the clicked photo if that is empty.
  std::set<std::string> ids = model.selection().selectedPhotoIDs.value();
  if (ids.empty()) ids.insert(id);
  QMenu menu(this);
  if (const ShootingLiveViewParts* parts = context_.parts()) {
    std::vector<std::filesystem::path> files;
    // Walks the filmstrip items rather than the ID set, so the files come in filmstrip order.
    for (const auto& entry : model.selection().filmstripItems.value()) {
      if (ids.contains(entry.id)) files.emplace_back(entry.path);
    }
    parts->fillOpenWithMenu(menu.addMenu(QString::fromStdString(L::text("shooting.open.with"))), context_,
                            files);
    parts->fillGroupMenu(&menu, context_, ids);
  }
  // Adds an entry only when its callback is set. The entry keeps its own copies of callback and
  // IDs, so a later selection change does not alter what it acts on.
  auto offer = [&](const std::function<void(const std::set<std::string>&)>& action, std::string_view key,
                   const char* name) {
    if (!action) return;
    QAction* entry = menu.addAction(QString::fromStdString(L::text(key)));
    entry->setObjectName(name);
    connect(entry, &QAction::triggered, this, [action, ids] { action(ids); });
  };
  if (!menu.isEmpty()) menu.addSeparator();
  offer(onExportOriginals, "shooting.export.originals.action", "exportOriginals");
  offer(onConvert, "shooting.convert.action", "convertPhotos");
  // Moving needs all three: the transfer input, a live session under review and, inside offer(),
  // the onTransfer callback.
  if (context_.inputs().onTransferToShooting && model.history().reviewingLiveSessionID.value()) {
    offer(onTransfer, "shooting.transfer.moveTo", "transferPhotos");
  }
  if (context_.commands()) {
    if (!menu.isEmpty()) menu.addSeparator();
    QAction* trash = menu.addAction(QString::fromStdString(L::text("shooting.mac.trash.action")));
    trash->setObjectName("trashPhotos");
    connect(trash, &QAction::triggered, this, [this, ids] {
      // Asked for again on triggering, because the menu runs its own event loop and the commands
      // may have gone meanwhile.
      if (ShootingLiveViewCommands* commands = context_.commands()) commands->requestTrash(ids);
    });
  }
  // Blocks until the menu closes, which lets the menu live on the stack. The position is relative
  // to the viewport, so the viewport maps it.
  menu.exec(list_->viewport()->mapToGlobal(at));
}

}  // namespace kelmora

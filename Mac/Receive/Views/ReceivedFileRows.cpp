/*
 * Draws a folder's received files as one list view: a flat model holds the records with their
 * ready-made texts, a delegate paints each row, and the view turns mouse, key and menu input into
 * calls on the receiver. New records reach the model through the view's `setRecords`, and the
 * model's signals tell the view which rows to drop, repaint or add. Painting a row is what asks
 * for its thumbnail; the answer is stored under the file's id and repaints that row alone.
 * Removal, a changed record, a reset, hiding and destruction drop the stored pictures and cancel
 * their loads. A click waits in a single-shot timer, so a double-click can stop it and open the
 * file instead.
 */
#include "Mac/Receive/Views/ReceivedFileRows.hpp"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

constexpr int kRowSpacing = 10;         // between the thumbnail and the texts
constexpr int kRowTimeMinimum = 40;     // the time's column, right-aligned
constexpr qreal kRowCaption = 0.85;     // the size and the time
constexpr double kRowSecondary = 0.62;  // their colour's share of the text colour

// An unknown size shows as a dash. The size is unsigned but the formatter is given a signed
// number, so it is capped at the largest signed value; a greater one would turn negative in the
// cast.
QString rowSizeText(const std::optional<std::uint64_t>& size) {
  if (!size) return QString::fromUtf8("\u2014");
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return qtext(L::byteCount(static_cast<std::int64_t>(std::min(*size, largest))));
}

// A font sized in pixels reports a point size of -1 and keeps its size here; otherwise 13 points
// become 11.05.
QFont rowCaptionFont(QFont font) {
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * kRowCaption);
  font.setWeight(QFont::Normal);
  return font;
}

// As wide as a label of `text` asks to be.
int labelWidth(const QFontMetrics& metrics, const QString& text) {
  return metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).width();
}

}  // namespace

// --- the model ---

ReceivedFileRowsModel::Row ReceivedFileRowsModel::makeRow(const ReceivedTransferRecord& record) {
  // The row keeps its own copy of the record beside the texts made from it, so painting formats
  // nothing. The texts stay as they are until the record differs or the model is reset.
  Row row{record,
          qtext(record.filename),
          rowSizeText(record.fileSize),
          qtext(L::formatTime(record.receivedAt)),
          plainToolTip(qtext(record.finalPath)),
          {}};
  row.accessibleText = row.name + ", " + row.size + ", " + row.time;
  return row;
}

// A linear search. The view looks a row up by id when a thumbnail arrives, because the row may
// have moved since the load began.
int ReceivedFileRowsModel::rowOf(const UUID& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].record.id == id) return static_cast<int>(i);
  }
  return -1;
}

// Works in three passes: remove what is gone, check the order of what is left, then merge in what
// is new or changed. With rows A B C D and records A X D, B and C go as one removal of rows 1 to
// 2, A and D are found in order, and X is inserted at row 1.
void ReceivedFileRowsModel::setRecords(const std::vector<ReceivedTransferRecord>& records) {
  // Each wanted id with its place in `records`; were an id listed twice, the first place would
  // stand.
  std::map<UUID, std::size_t> wanted;
  for (std::size_t i = 0; i < records.size(); ++i) wanted.emplace(records[i].id, i);
  // The files gone, from the bottom up, a run of neighbours at a time.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
    if (wanted.contains(rows_[static_cast<std::size_t>(i)].record.id)) {
      --i;
      continue;
    }
    // Going from the bottom up keeps the row numbers still to be visited valid after each removal.
    int first = i;
    while (first > 0 && !wanted.contains(rows_[static_cast<std::size_t>(first - 1)].record.id)) --first;
    // This must come before the erase: the view answers it by reading the ids of the rows about to
    // go, to cancel their thumbnails.
    beginRemoveRows({}, first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }
  // The kept files in the order they are wanted, or a reset: rows never move past each other otherwise.
  std::size_t previous = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The lookup cannot fail, since the first pass removed the rows whose ids are not wanted. The
    // places must not fall from one row to the next: kept rows A B with records B A give 1 and
    // then 0, which leads to the reset.
    const std::size_t at = wanted.at(rows_[i].record.id);
    if (i > 0 && at < previous) {
      // A reset names no removed rows, so the view drops its thumbnails on the signal sent from
      // here.
      beginResetModel();
      rows_.clear();
      for (const auto& record : records) rows_.push_back(makeRow(record));
      endResetModel();
      return;
    }
    previous = at;
  }
  // The new files where they belong, a run of neighbours at a time; a kept file with other facts afresh.
  std::size_t kept = 0;
  // `kept` and `i` advance by the same amount, so at each turn the rows before `kept` already
  // match the records before `i`.
  for (std::size_t i = 0; i < records.size();) {
    if (kept < rows_.size() && rows_[kept].record.id == records[i].id) {
      // Same id but other facts: the row is made anew in place. The signal also makes the view
      // forget the file's thumbnail, even when only the size differs.
      if (!(rows_[kept].record == records[i])) {
        rows_[kept] = makeRow(records[i]);
        const QModelIndex changed = index(static_cast<int>(kept));
        Q_EMIT dataChanged(changed, changed);
      }
      ++kept;
      ++i;
      continue;
    }
    // The run ends at the record of the next kept row, or at the end of the list once no kept row
    // is left. It holds at least one record, because the one at `i` did not match.
    std::size_t end = i;
    while (end < records.size() && (kept >= rows_.size() || rows_[kept].record.id != records[end].id)) ++end;
    // The last row is inclusive, hence the -1: two new files at row 1 are announced as rows 1 to
    // 2.
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(kept + (end - i) - 1));
    std::vector<Row> made;
    made.reserve(end - i);
    for (std::size_t j = i; j < end; ++j) made.push_back(makeRow(records[j]));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(kept), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
    endInsertRows();
    kept += end - i;
    i = end;
  }
}

// Rows have no children, so a valid parent has to answer 0 for the list to stay flat.
int ReceivedFileRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ReceivedFileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.name;
    case sizeTextRole:
      return row.size;
    case timeTextRole:
      return row.time;
    case Qt::ToolTipRole:
      return row.toolTip;
    case Qt::AccessibleTextRole:
      return row.accessibleText;
    // Looked up at each request, unlike the row's own texts, and the same for every row.
    case Qt::AccessibleDescriptionRole:
      return catalogText("mac.history.reveal");
    default:
      return {};
  }
}

Qt::ItemFlags ReceivedFileRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return Qt::NoItemFlags;
  // The missing enabled flag reaches the delegate as a state without `State_Enabled`, which picks
  // the disabled colours.
  const bool usable = !rows_[static_cast<std::size_t>(index.row())].record.finalPath.empty();
  return Qt::ItemNeverHasChildren | (usable ? Qt::ItemIsEnabled : Qt::NoItemFlags);
}

// --- the rows as drawn ---

// A row as its widgets were laid out: the thumbnail at the left, the name taking the room the size and the
// time leave, the size at its own width, the time right-aligned in a column at least 40 wide, 10 points
// apart; the texts centred on the thumbnail. The line below it where a plain horizontal line would be.
class ReceivedFileRowsView::Delegate final : public QAbstractItemDelegate {
 public:
  explicit Delegate(ReceivedFileRowsView& view) : QAbstractItemDelegate(&view), view_(view) {}

  // The height is the same for every row, 38 + 3 = 41, which is what lets the view use uniform
  // item sizes.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {200, rowHeight + dividerHeight};
  }

  // The item is 41 high, but the contents are laid out in its upper 38; the rest belongs to the
  // divider.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // The model's `record` throws for a row out of range, so such an index is turned away first.
    if (row < 0 || row >= view_.model_->rowCount()) return;
    const ReceivedTransferRecord& record = view_.model_->record(row);
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    const QPalette::ColorGroup group = !enabled                                     ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) != 0 ? QPalette::Active
                                                                                    : QPalette::Inactive;
    const QColor text = option.palette.color(group, QPalette::WindowText);
    QColor secondary = text;
    // Scales the text colour's own alpha, so a text colour that is already translucent gives a
    // still fainter caption.
    secondary.setAlphaF(text.alphaF() * kRowSecondary);
    const QRect box(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);

    const QPoint thumbnailAt(box.left(), box.top() + (rowHeight - thumbnailPoints) / 2);
    // `view_.thumbnail` does more than read: the first paint of a file starts its load and gets a
    // null image, which draws the placeholder.
    ReceivedMediaThumbnail::paint(*painter, thumbnailAt, thumbnailPoints,
                                  ReceivedHistoryPresentation::displayKind(record), view_.thumbnail(record),
                                  text);

    const QFont caption = rowCaptionFont(option.font);
    const QFontMetrics captionMetrics(caption);
    const QString size = index.data(ReceivedFileRowsModel::sizeTextRole).toString();
    const QString time = index.data(ReceivedFileRowsModel::timeTextRole).toString();
    const int timeWidth = std::max(kRowTimeMinimum, labelWidth(captionMetrics, time));
    const int sizeWidth = labelWidth(captionMetrics, size);
    const int textTop = box.top() + (rowHeight - thumbnailPoints) / 2;
    // Laid out from the right; `right()` is the last pixel inside, hence the + 1. In a row 300
    // wide from 0, with a time 40 and a size 50 wide, the time starts at 260, the size at 200 and
    // the name at 38, which leaves the name 152. In a narrow row the name's width stops at 0
    // instead of going negative.
    const QRect timeBox(box.right() + 1 - timeWidth, textTop, timeWidth, thumbnailPoints);
    const QRect sizeBox(timeBox.left() - kRowSpacing - sizeWidth, textTop, sizeWidth, thumbnailPoints);
    const int nameLeft = box.left() + thumbnailPoints + kRowSpacing;
    const QRect nameBox(nameLeft, textTop, std::max(0, sizeBox.left() - kRowSpacing - nameLeft),
                        thumbnailPoints);

    painter->save();
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(
        nameBox, Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameBox.width()));
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(sizeBox, Qt::AlignLeft | Qt::AlignVCenter, size);
    painter->drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter, time);
    // The line takes the middle one of the divider's three pixels, 39 below the row's top. The
    // last row has none, in step with `contentHeight`.
    if (row + 1 < view_.model_->rowCount())
      painter->fillRect(
          QRect(option.rect.left(), box.bottom() + 1 + dividerHeight / 2, option.rect.width(), 1),
          QColor(0, 0, 0, 28));
    painter->restore();

    if ((option.state & QStyle::State_HasFocus) != 0) {
      QStyleOptionFocusRect focus;
      // `initFrom` sets the rectangle to the whole view, so the row's own has to be set after it.
      focus.initFrom(&view_);
      focus.rect = box;
      view_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &view_);
    }
  }

 private:
  ReceivedFileRowsView& view_;
};

// --- the view ---

ReceivedFileRowsView::ReceivedFileRowsView(MacReceiverService& receiver, QWidget* parent)
    : ReceivedFileRowsView(receiver, MediaThumbnailLoader::shared(), parent) {}

ReceivedFileRowsView::ReceivedFileRowsView(MacReceiverService& receiver, MediaThumbnailLoader& loader,
                                           QWidget* parent)
    : QListView(parent), receiver_(receiver), loader_(loader) {
  setObjectName("receivedFileRows");
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Fixed in height: the layout gives the list exactly the height of its `sizeHint`, which follows
  // the number of rows.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAutoScroll(false);
  setUniformItemSizes(true);
  setMouseTracking(false);
  // The card's background shows through, as it did behind the row widgets.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // The view does not own a delegate set this way; it is deleted as the view's child.
  setItemDelegate(new Delegate(*this));
  model_ = new ReceivedFileRowsModel(this);
  setModel(model_);
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forgetThumbnails(); });
  pendingReveal_ = new QTimer(this);
  pendingReveal_->setSingleShot(true);
  connect(pendingReveal_, &QTimer::timeout, this, [this] { reveal(pendingRecord_); });
}

ReceivedFileRowsView::~ReceivedFileRowsView() {
  forgetThumbnails();
}

void ReceivedFileRowsView::setRecords(const std::vector<ReceivedTransferRecord>& records) {
  // The list's height depends on the number of rows alone, so with an equal count, or while
  // hidden, the layouts are left to settle by themselves.
  const int before = model_->rowCount();
  model_->setRecords(records);
  if (model_->rowCount() == before || !isVisible()) return;
  // The page takes the list's new height now, as it took a shown row widget's: left to the posted layout
  // requests, it would settle one level per turn of the event loop, painted part-way in between.
  updateGeometry();
  for (QWidget* parent = parentWidget();
       parent != nullptr && parent->isVisible() && parent->layout() != nullptr;
       parent = parent->parentWidget()) {
    parent->layout()->activate();
    if (parent->isWindow()) break;
  }
  // And the rows their places now, not at the list's own later turn, which painted the page once more.
  executeDelayedItemsLayout();
}

int ReceivedFileRowsView::contentHeight() const {
  const int count = model_->rowCount();
  // The last row has no divider below it: three rows take 3 * 41 - 3 = 120, and no rows take 0.
  return count == 0 ? 0 : count * (rowHeight + dividerHeight) - dividerHeight;
}

QSize ReceivedFileRowsView::sizeHint() const {
  return {thumbnailPoints + kRowSpacing + kRowTimeMinimum, contentHeight()};
}

QSize ReceivedFileRowsView::minimumSizeHint() const {
  return sizeHint();
}

// A file can have an entry without a picture, while it loads or after a load that gave none, so
// finding the entry is not enough.
bool ReceivedFileRowsView::hasThumbnail(int row) const {
  if (row < 0 || row >= model_->rowCount()) return false;
  const auto found = thumbnails_.find(model_->record(row).id);
  return found != thumbnails_.end() && !found->second.image.isNull();
}

QImage ReceivedFileRowsView::thumbnail(const ReceivedTransferRecord& record) {
  if (auto found = thumbnails_.find(record.id); found != thumbnails_.end()) return found->second.image;
  // The entry is made before the load is asked for, so further paints find it and do not ask
  // again. A load without a result leaves it empty, and the file keeps its placeholder until the
  // entry is forgotten.
  Thumbnail& made = thumbnails_[record.id];
  if (record.finalPath.empty()) return {};
  QPointer<ReceivedFileRowsView> self(this);
  const UUID id = record.id;
  // The callback holds a guarded pointer and the file's id, not a row or a reference to the entry:
  // by the time it runs the view may be gone, the entry forgotten or the row elsewhere.
  made.ticket =
      loader_.load(record.finalPath, ReceivedHistoryPresentation::displayKind(record), thumbnailPoints,
                   devicePixelRatioF(), [self, id](std::optional<ImageBitmapRef> image) {
                     if (!self || !image) return;
                     auto found = self->thumbnails_.find(id);
                     if (found == self->thumbnails_.end()) return;
                     found->second.image = ReceivedMediaThumbnail::toImage(**image);
                     found->second.ticket.reset();
                     if (const int row = self->model_->rowOf(id); row >= 0)
                       self->viewport()->update(self->visualRect(self->model_->index(row)));
                   });
  return {};
}

// Cancels a load still running before its ticket is dropped. The next paint of the file then finds
// no entry and asks afresh.
void ReceivedFileRowsView::forgetThumbnail(const UUID& id) {
  if (auto found = thumbnails_.find(id); found != thumbnails_.end()) {
    if (found->second.ticket) found->second.ticket->cancel();
    thumbnails_.erase(found);
  }
}

void ReceivedFileRowsView::forgetThumbnails() {
  for (auto& [id, thumbnail] : thumbnails_) {
    if (thumbnail.ticket) thumbnail.ticket->cancel();
  }
  thumbnails_.clear();
}

// Called while the model still holds the rows, so their ids can be read here.
void ReceivedFileRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  if (!parent.isValid()) {
    for (int row = start; row <= end; ++row) forgetThumbnail(model_->record(row).id);
  }
  QListView::rowsAboutToBeRemoved(parent, start, end);
}

// The model already holds the new record by now, but under the same id, so the old picture is
// still found.
void ReceivedFileRowsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
  // Another file under the same name, or one learnt better: its picture is loaded afresh.
  for (int row = topLeft.row(); row <= bottomRight.row() && row < model_->rowCount(); ++row)
    forgetThumbnail(model_->record(row).id);
  QListView::dataChanged(topLeft, bottomRight, roles);
}

void ReceivedFileRowsView::hideEvent(QHideEvent* event) {
  QListView::hideEvent(event);
  // Each showing starts from the placeholders, so a file replaced meanwhile never shows its old picture.
  forgetThumbnails();
}

// The pointer leads into the model's rows and holds only until they change. What must last longer,
// the pending reveal and the menu's record, is copied.
const ReceivedTransferRecord* ReceivedFileRowsView::usableRecord(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= model_->rowCount()) return nullptr;
  const ReceivedTransferRecord& record = model_->record(index.row());
  return record.finalPath.empty() ? nullptr : &record;
}

// There is one timer and one record: another click within the interval replaces the record and
// starts the wait again. The record is a copy, since the row may be gone when the timer fires.
void ReceivedFileRowsView::revealLater(const ReceivedTransferRecord& record) {
  pendingRecord_ = record;
  pendingReveal_->start(QApplication::doubleClickInterval());
}

void ReceivedFileRowsView::reveal(const ReceivedTransferRecord& record) {
  if (!record.finalPath.empty()) receiver_.revealReceivedFile(record);
}

void ReceivedFileRowsView::open(const ReceivedTransferRecord& record) {
  if (!record.finalPath.empty()) receiver_.openReceivedFile(record);
}

void ReceivedFileRowsView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  // A persistent index follows its row when others are inserted above it and turns invalid when
  // the row is removed, so a list changed during the press does not make a click on another file.
  pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                               : QPersistentModelIndex();
}

// A click is a press and a release on the same row, as a button's is.
void ReceivedFileRowsView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex released = indexAt(event->position().toPoint());
  // Empty space gives an invalid index at both ends, and two of those compare equal, hence the
  // check for validity.
  const bool click = pressed_.isValid() && released == QModelIndex(pressed_);
  pressed_ = QPersistentModelIndex();
  if (!click) return;
  if (const ReceivedTransferRecord* record = usableRecord(released)) revealLater(*record);
}

// The first click of the pair has started the reveal; the second takes its place, and the release that
// ends it is no click.
void ReceivedFileRowsView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListView::mouseDoubleClickEvent(event);
  pressed_ = QPersistentModelIndex();
  const ReceivedTransferRecord* record = usableRecord(indexAt(event->position().toPoint()));
  if (record == nullptr) return;
  // Without this the file manager would still come up after the application.
  pendingReveal_->stop();
  open(*record);
  event->accept();
}

void ReceivedFileRowsView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      if (const ReceivedTransferRecord* record = usableRecord(currentIndex())) {
        // Space goes through the same timer as a click, so it waits for the interval too.
        revealLater(*record);
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

void ReceivedFileRowsView::contextMenuEvent(QContextMenuEvent* event) {
  // A menu asked for with the mouse is for the row under the pointer; one asked for otherwise, as
  // by the keyboard, is for the current row.
  const QModelIndex index =
      event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
  const ReceivedTransferRecord* record = usableRecord(index);
  if (record == nullptr) return event->ignore();
  // The actions are connected once and read this member when triggered, so it is set at each
  // request, before the menu shows. `popup` returns at once, so a local record would not last long
  // enough.
  menuRecord_ = *record;
  if (menu_ == nullptr) {
    menu_ = new QMenu(this);
    menu_->setObjectName("receivedFileMenu");
    QAction* openAction =
        menu_->addAction(catalogText("mac.history.open"), this, [this] { open(menuRecord_); });
    openAction->setObjectName("receivedFileOpen");
    QAction* revealAction =
        menu_->addAction(catalogText("mac.history.show_in_folder"), this, [this] { reveal(menuRecord_); });
    revealAction->setObjectName("receivedFileReveal");
  }
  menu_->popup(event->globalPos());
  event->accept();
}

// The list never scrolls: the page around it does.
void ReceivedFileRowsView::wheelEvent(QWheelEvent* event) {
  // An ignored wheel event goes on to the parent, and so reaches the page.
  event->ignore();
}

// A row reached by the keyboard is brought into the page's view, as a focused row widget was.
void ReceivedFileRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (!current.isValid() || !hasFocus()) return;
  for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(ancestor);
    if (area == nullptr || area->widget() == nullptr) continue;
    const QRect row = visualRect(current);
    const QPoint centre = viewport()->mapTo(area->widget(), row.center());
    // The margin around the centre is half a row and one more, 41 / 2 + 1 = 21, so the whole row
    // comes into view and not just its middle. Only the nearest scroll area that has a widget is
    // moved.
    area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
    return;
  }
}

}  // namespace kelmora

/*
 * Lays out the conversion section and keeps its widgets in step with the session and profiles
 * stores. Notifications from either store, and selection changes, queue one refreshNow, which
 * settles the selection, reloads the list model and then updates the buttons, the form and the
 * footer. The selection lives in selection_ as item ids; the list widget mirrors it, and a flag
 * keeps that mirroring from being taken for user input. A conversion first asks for a destination,
 * with choosingFolder_ set for the whole time, and is then handed to the session or the batch. The
 * constructor builds the widgets before it subscribes and refreshes.
 */
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Mac/Conversion/ImageConvertDestinationStore.hpp"
#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/Views/ImageConvertExportLayout.hpp"
#include "Mac/Conversion/Views/ImageConvertFolderPicker.hpp"
#include "Mac/Conversion/Views/ImageConvertFooterBar.hpp"
#include "Mac/Conversion/Views/ImageConvertImageRows.hpp"
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceSettingsForm.hpp"
#include "Mac/Foundation/FileDialogFolders.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;
namespace Prompt = ImageConvertExportDestinationPrompt;

namespace {

// The list panel: a rounded fill with a solid border, dashed while the list is empty.
class ListPanel : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;
  // Set by refreshNow, which calls update() afterwards; changing it alone repaints nothing.
  bool empty = true;

 protected:
  // Paints the background itself and then lets the base class draw.
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.35);
    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(empty ? 0.35 : 0.14);
    QPen pen(border, 1);
    // Dash lengths are counted in pen widths, so with a pen of width 1 this is 6 pixels drawn and
    // 4 left out.
    if (empty) pen.setDashPattern({6, 4});
    p.setPen(pen);
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel line on pixel centres and inside the widget: a panel
    // of 200 by 100 gets a rectangle from 0.5, 0.5 that is 199 wide and 99 high. Without it half
    // of the line would be cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QStackedWidget::paintEvent(event);
  }
};

// Plain text format shows any markup in a string literally, which matters for labels filled at run
// time such as the import notice.
QLabel* plain(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Expects a font sized in points: 10 points at 1.4 give 14. The bold flag is set either way, so
// the default also turns off a bold font.
QFont scaled(QFont font, double factor, bool bold = false) {
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setBold(bold);
  return font;
}

}  // namespace

ImageConvertWorkspaceView::ImageConvertWorkspaceView(ImageConvertSessionStore& session,
                                                     ImageConvertProfilesStore& profiles,
                                                     std::shared_ptr<Defaults> defaults, QWidget* parent)
    : QWidget(parent), session_(session), profiles_(profiles), defaults_(std::move(defaults)) {
  setObjectName("imageConvertWorkspaceView");
  setAcceptDrops(true);
  confirmDestination = [this](const std::filesystem::path& start, bool allows, bool initially) {
    return ImageConvertFolderPicker::confirmExportDestination(this, start, allows, initially);
  };
  pickFilesDialog = [this] {
    QFileDialog dialog(this);
    dialog.setObjectName("importDialog");
    dialog.setDirectory(QString::fromStdString(FileDialogFolders::startFolder("convertImport").string()));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, T::text("image_convert.import.files"));
    // Both cases are listed because a file dialog may match name filters with regard to case.
    dialog.setNameFilter(T::text("image_convert.import.filter") +
                         QStringLiteral(" (*.jpg *.jpeg *.png *.webp *.heic *.heif *.tif *.tiff *.gif *.bmp "
                                        "*.JPG *.JPEG *.PNG *.WEBP *.HEIC *.HEIF *.TIF *.TIFF *.GIF *.BMP)"));
    std::vector<std::filesystem::path> urls;
    if (dialog.exec() == QDialog::Accepted) {
      for (const QString& file : dialog.selectedFiles()) urls.emplace_back(file.toStdString());
    }
    // Only an accepted dialog changes the remembered folder; after a cancel the list is empty and
    // the next dialog starts where this one did.
    if (!urls.empty()) FileDialogFolders::remember("convertImport", urls.front().parent_path());
    return urls;
  };

  const ImageConvertExportLayout& layout = ImageConvertExportLayout::workspace();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("workspaceSplit");
  split->setChildrenCollapsible(false);
  QWidget* listPane = makeListPane();
  listPane->setMinimumWidth(360);
  split->addWidget(listPane);

  auto* settingsPane = new QScrollArea(split);
  settingsPane->setObjectName("settingsPane");
  settingsPane->setWidgetResizable(true);
  settingsPane->setFrameShape(QFrame::StyledPanel);
  settingsPane->setMinimumWidth(380);
  settingsPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form_ = new ImageConvertWorkspaceSettingsForm(profiles_, layout, settingsPane);
  settingsPane->setWidget(form_);
  split->addWidget(settingsPane);
  // The stretch factors share out later changes in width, while setSizes gives the first division.
  // When the window grows by 100 pixels the list gets about 52 and the settings about 48; neither
  // pane goes below its minimum width.
  split->setStretchFactor(0, 52);
  split->setStretchFactor(1, 48);
  split->setSizes({520, 480});
  auto* splitHolder = new QWidget(this);
  auto* splitMargins = new QVBoxLayout(splitHolder);
  splitMargins->setContentsMargins(16, 12, 16, 8);
  splitMargins->addWidget(split);
  column->addWidget(splitHolder, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  // The footer gets its three actions as callbacks, so the checks before a run stay in this view.
  footer_ =
      new ImageConvertFooterBar(session_, profiles_,
                                {[this] { beginConvertAfterDestinationChoice(); },
                                 [this] { cancelConversion(); }, [this] { session_.returnToShooting(); }},
                                this);
  footer_->setAutoFillBackground(true);
  column->addWidget(footer_);

  // The handlers only queue a refresh. Changes made by the rest of the constructor are therefore
  // covered by the direct refreshNow at its end, which clears the queued flag.
  subscriptions_.push_back(session_.objectWillChange().subscribe([this] { scheduleRefresh(); }));
  subscriptions_.push_back(profiles_.objectWillChange().subscribe([this] { scheduleRefresh(); }));

  // What the section does when it appears: take the hand-off's selection and settle the destination mode.
  lastContainsShooting_ = session_.batch()->containsShootingItems();
  // The shooting flag is recorded before this, so the first refreshNow sees no change in it and
  // doesn't enforce the destination mode a second time.
  takePendingSelection();
  enforceDestinationModeIfNeeded();
  refreshNow();
}

ImageConvertWorkspaceView::~ImageConvertWorkspaceView() {
  // Leaving the section closes its preview.
  ImageConvertPreviewController::shared().close();
  // The settings source set by openPreview captures this view, and the shared controller can be
  // used after the view is gone; leaving it in place would leave a dangling pointer there.
  ImageConvertPreviewController::shared().setSettingsSource({});
}

// Works out the selection on a copy, then opens the shared preview window. With a and b selected,
// a double click on b keeps both and starts at b, while a double click on c selects c alone. With
// nothing selected and no preferred id, the first item of the list is taken.
void ImageConvertWorkspaceView::openPreview(const std::optional<std::string>& preferredID,
                                            bool ensureSelected) {
  const auto& items = *session_.batch()->items;
  std::set<std::string> selection = selection_;
  if (ensureSelected && preferredID) {
    if (!selection.contains(*preferredID)) selection = {*preferredID};
  } else if (selection.empty()) {
    if (preferredID) {
      selection = {*preferredID};
    } else if (!items.empty()) {
      selection = {items.front().id};
    }
  }
  // Skipped when nothing changed, which spares a list sync and a queued refresh.
  if (selection != selection_) setSelection(selection);
  // Reached with an empty list and no preferred id; the dereference of selection.begin() below
  // relies on this return.
  if (selection.empty() && !preferredID) return;
  // Without a preferred id the start is the smallest id in the set's string order, which need not
  // be the topmost selected row.
  const std::optional<std::string> start = preferredID ? preferredID : std::optional(*selection.begin());
  // The caption's size follows this section's settings; the section clears it when it goes.
  ImageConvertPreviewController::shared().setSettingsSource(
      [this]() -> std::optional<ImageConvertSettings> { return *profiles_.settings(); });
  // The thumbnail callback holds its own pointer to the batch instead of this view, so it doesn't
  // depend on the view's lifetime.
  ImageConvertPreviewController::shared().open(
      items, selection, start, session_.shootingService(),
      [batch = session_.batch()](const std::string& id) { return batch->listThumbnail(id); });
}

QWidget* ImageConvertWorkspaceView::makeListPane() {
  auto* pane = new QWidget;
  pane->setObjectName("listPane");
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = plain(T::text("image_convert.images.title"), pane, "listTitle");
  title->setFont(scaled(title->font(), 1.4, true));
  count_ = plain({}, pane, "listCount");
  count_->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(title);
  titles->addWidget(count_);
  header->addLayout(titles);
  header->addStretch(1);
  import_ = new QPushButton(T::text("image_convert.import.files"), pane);
  import_->setObjectName("importFiles");
  remove_ = new QPushButton(T::text("image_convert.list.remove_from_list"), pane);
  remove_->setObjectName("removeSelected");
  clear_ = new QPushButton(T::text("image_convert.list.clear"), pane);
  clear_->setObjectName("clearList");
  connect(import_, &QPushButton::clicked, this, [this] { pickFiles(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeSelectedFromList(); });
  // Has no check for a run of its own: refreshNow disables the button while one is going.
  connect(clear_, &QPushButton::clicked, this, [this] {
    session_.batch()->clearAll();
    setSelection({});
  });
  for (QPushButton* b : {import_, remove_, clear_}) header->addWidget(b, 0, Qt::AlignBottom);
  column->addLayout(header);

  notice_ = plain({}, pane, "importNotice");
  notice_->setWordWrap(true);
  notice_->setCursor(Qt::PointingHandCursor);
  notice_->setForegroundRole(QPalette::PlaceholderText);
  // A label has no click signal, so eventFilter turns a mouse release on it into dismissing the
  // notice.
  notice_->installEventFilter(this);
  column->addWidget(notice_);

  // Must stay a ListPanel, since refreshNow casts panel_ back to one. It is stored before the
  // pages are made because both makers use panel_ as the parent.
  auto* panel = new ListPanel(pane);
  panel_ = panel;
  panel_->setObjectName("listPanel");

  // The order fixes the page numbers used by refreshNow: 0 is the empty state, 1 the list.
  panel_->addWidget(makeEmptyState());
  panel_->addWidget(makeImageList());
  column->addWidget(panel_, 1);
  return pane;
}

QWidget* ImageConvertWorkspaceView::makeEmptyState() {
  auto* empty = new QWidget(panel_);
  empty->setObjectName("emptyState");
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setContentsMargins(28, 28, 28, 28);
  emptyColumn->setSpacing(14);
  emptyColumn->addStretch(1);
  auto* symbol = plain(QStringLiteral("\u25a7"), empty, "emptySymbol");
  symbol->setFont(scaled(symbol->font(), 3.2));
  symbol->setForegroundRole(QPalette::PlaceholderText);
  auto* headline = plain(T::text("image_convert.empty.headline"), empty, "emptyHeadline");
  headline->setFont(scaled(headline->font(), 1.2, true));
  auto* detail = plain(T::text("image_convert.empty.detail"), empty, "emptyDetail");
  detail->setWordWrap(true);
  detail->setMaximumWidth(340);
  detail->setAlignment(Qt::AlignCenter);
  detail->setForegroundRole(QPalette::PlaceholderText);
  auto* choose = new QPushButton(T::text("image_convert.import.choose"), empty);
  choose->setObjectName("chooseFiles");
  connect(choose, &QPushButton::clicked, this, [this] { pickFiles(); });
  auto* formats = plain(T::text("image_convert.empty.formats"), empty, "emptyFormats");
  formats->setFont(scaled(formats->font(), 0.85));
  formats->setForegroundRole(QPalette::PlaceholderText);
  formats->setWordWrap(true);
  formats->setAlignment(Qt::AlignCenter);
  formats->setMaximumWidth(340);
  for (QWidget* w : std::initializer_list<QWidget*>{symbol, headline})
    emptyColumn->addWidget(w, 0, Qt::AlignHCenter);
  // A wrapped label placed with an alignment is given its one-line height and clipped; in a row between
  // stretches it gets the height of its wrapped lines, within 340 pixels, centred.
  auto centredWrapped = [emptyColumn](QLabel* label) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The weight of 100 against 1 on each side gives the label nearly all the width until it
    // reaches its maximum; what is left then goes evenly to the two stretches.
    row->addWidget(label, 100);
    row->addStretch(1);
    emptyColumn->addLayout(row);
  };
  centredWrapped(detail);
  emptyColumn->addWidget(choose, 0, Qt::AlignHCenter);
  centredWrapped(formats);
  emptyColumn->addStretch(1);
  return empty;
}

QWidget* ImageConvertWorkspaceView::makeImageList() {
  auto* listBox = new QWidget(panel_);
  auto* listColumn = new QVBoxLayout(listBox);
  listColumn->setContentsMargins(4, 4, 4, 4);
  listColumn->setSpacing(0);
  model_ = new ImageConvertImageListModel(this);
  list_ = new QListView(listBox);
  list_->setObjectName("imageList");
  list_->setModel(model_);
  // The delegate asks for the format and the thumbnails through callbacks, so it sees the current
  // settings and batch rather than values from the time the list was built.
  list_->setItemDelegate(new ImageConvertImageRowDelegate(
      *model_, [this] { return profiles_.settings()->format; },
      [this](const std::string& id) { return session_.batch()->listThumbnail(id); }, list_));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets the view take one row's size for all rows, which keeps long lists quick; rows of
  // differing height would be laid out wrongly.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  // Leaves the viewport unfilled so that the panel's translucent background shows through the
  // list.
  list_->viewport()->setAutoFillBackground(false);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows fit the list's width and shorten their texts; nothing is ever beside them to scroll to.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    openPreview(model_->data(index, ImageConvertImageListModel::IDRole).toString().toStdString(), true);
  });
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) return;
    // The id is copied out because the menu runs its own event loop: the list can be refreshed
    // while it is open, after which the index might point at another row or none.
    const std::string id = model_->data(index, ImageConvertImageListModel::IDRole).toString().toStdString();
    QMenu menu(this);
    connect(menu.addAction(T::text("image_convert.preview.open")), &QAction::triggered, this,
            [this, id] { openPreview(id, true); });
    QAction* remove = menu.addAction(T::text("image_convert.list.remove_from_list"));
    // Read once, when the menu opens.
    remove->setEnabled(!*session_.batch()->isRunning);
    connect(remove, &QAction::triggered, this, [this, id] {
      // Removes just the clicked image, even when it is part of a larger selection; the other
      // selected ids stay selected.
      session_.batch()->remove({id});
      selection_.erase(id);
      refreshNow();
    });
    menu.exec(list_->viewport()->mapToGlobal(at));
  });
  // Connected after setModel, which gives the view a new selection model; a connection made
  // earlier would be to the old one.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selectionChangedInList(); });
  listColumn->addWidget(list_, 1);
  selectionBar_ = new QWidget(listBox);
  selectionBar_->setObjectName("selectionBar");
  auto* bar = new QHBoxLayout(selectionBar_);
  bar->setContentsMargins(10, 6, 10, 6);
  selectedCount_ = plain({}, selectionBar_, "selectedCount");
  selectedCount_->setForegroundRole(QPalette::PlaceholderText);
  selectionRemove_ = new QPushButton(T::text("image_convert.list.remove_from_list"), selectionBar_);
  selectionRemove_->setObjectName("selectionRemove");
  connect(selectionRemove_, &QPushButton::clicked, this, [this] { removeSelectedFromList(); });
  bar->addWidget(selectedCount_);
  bar->addStretch(1);
  bar->addWidget(selectionRemove_);
  listColumn->addWidget(selectionBar_);
  return listBox;
}

// One refresh per turn of the event loop, however many store and selection changes arrive. The
// timer is bound to this view, so it doesn't fire after the view is destroyed.
void ImageConvertWorkspaceView::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refreshQueued_) refreshNow();
  });
}

// Brings all widgets up to date, in an order that matters: the selection is settled first, then
// the model is filled, then the list's highlight is restored, and only then are the counts and
// buttons derived from the result. Clearing the flag first lets changes made during the refresh
// queue a new one.
void ImageConvertWorkspaceView::refreshNow() {
  refreshQueued_ = false;
  // An open preview's caption follows the settings (its size is the one they write).
  if (auto& preview = ImageConvertPreviewController::shared(); preview.isWindowOpen())
    preview.window()->refresh();
  const auto& batch = *session_.batch();
  const auto& items = *batch.items;
  // Comes before the pruning below, so that a handed-over selection is matched against the new
  // list too.
  if (!session_.pendingSelectionIDs->empty()) takePendingSelection();
  const bool containsShooting = batch.containsShootingItems();
  // The mode is enforced only when the answer changes, and the new answer is stored first. Writing
  // the settings on every refresh could come back as a store change and queue refresh after
  // refresh.
  if (containsShooting != lastContainsShooting_) {
    lastContainsShooting_ = containsShooting;
    enforceDestinationModeIfNeeded();
  }
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  // Ids that left the list must leave the selection as well, or the selected count and the remove
  // button would refer to images that are gone. With b and c selected, a list going from a, b, c
  // to a, c leaves only c selected. An unchanged list skips this.
  if (ids != lastIDs_) {
    lastIDs_ = ids;
    std::set<std::string> kept;
    for (const auto& id : ids) {
      if (selection_.contains(id)) kept.insert(id);
    }
    selection_ = std::move(kept);
  }
  model_->setItems(items);
  // Needed after setItems, since refilling a model can lose the view's own selection.
  syncSelectionToList();

  const bool running = *batch.isRunning;
  const bool empty = items.empty();
  count_->setText(T::format("image_convert.list.count", {static_cast<std::int64_t>(items.size())}));
  import_->setEnabled(!running);
  remove_->setVisible(!empty);
  clear_->setVisible(!empty);
  remove_->setEnabled(!selection_.empty() && !running);
  clear_->setEnabled(!running);
  notice_->setVisible(batch.importNotice->has_value());
  notice_->setText(QString::fromStdString(batch.importNotice->value_or("")));
  // Set before update() so that the border is repainted dashed or solid to match the page shown.
  static_cast<ListPanel*>(panel_)->empty = empty;
  panel_->setCurrentIndex(empty ? 0 : 1);
  panel_->update();
  selectionBar_->setVisible(!selection_.empty());
  selectedCount_->setText(
      T::format("image_convert.list.selected", {static_cast<std::int64_t>(selection_.size())}));
  selectionRemove_->setEnabled(!running);

  // The form is also locked while the destination is being chosen, so the settings can't be edited
  // between the question and the start of the run.
  form_->setBusy(running || choosingFolder_);
  form_->setAspectLink(exportAspectLink());
  footer_->refresh(static_cast<std::int64_t>(selection_.size()), choosingFolder_);
  // Runs last, over widgets that already show the finished state.
  maybeOfferClear();
}

// Takes the ids the session has handed over and clears them there, so each hand-off applies once
// and later refreshes don't undo what the user selects. The copy is made before the clearing. An
// empty hand-off leaves the current selection alone.
void ImageConvertWorkspaceView::takePendingSelection() {
  std::set<std::string> pending = *session_.pendingSelectionIDs;
  if (!pending.empty()) session_.pendingSelectionIDs.set({});
  if (!pending.empty()) selection_ = std::move(pending);
}

// A list with shooting photos can't be written beside its originals, so the mode is switched to a
// chosen folder. The rest of the settings is written back unchanged, and the former mode is not
// restored when those photos leave the list.
void ImageConvertWorkspaceView::enforceDestinationModeIfNeeded() {
  if (!session_.batch()->containsShootingItems()) return;
  ImageConvertSettings settings = *profiles_.settings();
  settings.destinationMode = ImageConvertDestinationMode::chosenFolder;
  profiles_.setSettings(settings);
}

// The rows are highlighted at once; the counts, buttons and footer follow with the queued refresh.
void ImageConvertWorkspaceView::setSelection(const std::set<std::string>& ids) {
  selection_ = ids;
  syncSelectionToList();
  scheduleRefresh();
}

void ImageConvertWorkspaceView::syncSelectionToList() {
  // The selection model signals its changes synchronously, inside select(). The flag makes
  // selectionChangedInList ignore them; otherwise our own update would be read back as user input
  // and queue another refresh.
  syncingSelection_ = true;
  QItemSelection wanted;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row);
    if (selection_.contains(
            model_->data(index, ImageConvertImageListModel::IDRole).toString().toStdString())) {
      wanted.select(index, index);
    }
  }
  // A single call with the whole selection replaces the old one in one step, without passing
  // through a state where only some rows are selected.
  list_->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
  syncingSelection_ = false;
}

// The other direction: the user's change in the list replaces selection_ as a whole.
void ImageConvertWorkspaceView::selectionChangedInList() {
  if (syncingSelection_) return;
  std::set<std::string> ids;
  for (const QModelIndex& index : list_->selectionModel()->selectedIndexes()) {
    ids.insert(model_->data(index, ImageConvertImageListModel::IDRole).toString().toStdString());
  }
  selection_ = std::move(ids);
  scheduleRefresh();
}

// Collects one size for each image, in list order, with an empty entry where the size is not
// known. Two files and a shooting photo whose service is unavailable give two file sizes, one
// empty entry and a count of 3, so unknown sizes are passed on as such and not dropped.
ImageConvertExportAspect::Link ImageConvertWorkspaceView::exportAspectLink() const {
  const auto& items = *session_.batch()->items;
  const auto& service = session_.shootingService();
  std::vector<std::optional<ImageConvertExportAspect::PixelSize>> sizes;
  sizes.reserve(items.size());
  for (const auto& item : items) {
    if (!item.origin.fromShooting) {
      // Files carry their pixel size and orientation with them; shooting photos are looked up by
      // photo id in the service below.
      sizes.push_back(ImageConvertExportAspect::exportSize(item.info.pixelWidth, item.info.pixelHeight,
                                                           item.info.orientation, std::nullopt));
    } else if (service && service->isAvailable()) {
      sizes.push_back(service->exportSize(item.origin.photoID));
    } else {
      sizes.push_back(std::nullopt);
    }
  }
  return ImageConvertExportAspect::link(sizes, static_cast<std::int64_t>(items.size()));
}

// Asks, resolves the answer, then starts. Whether the user cancels, the folder can't be resolved
// or the run starts, the code reaches the end, where the choosing flag is cleared.
void ImageConvertWorkspaceView::beginConvertAfterDestinationChoice() {
  auto& batch = *session_.batch();
  if (choosingFolder_ || *batch.isRunning || batch.items->empty()) return;
  // Set before the prompt because a dialog runs its own event loop, in which the footer's callback
  // could arrive again; the check above then turns it away. The refresh right after shows the
  // locked state while the prompt is open.
  choosingFolder_ = true;
  refreshNow();
  auto restored = ImageConvertDestinationStore::restoreFolderAccess(
      *defaults_, ImageConvertDestinationStore::Kind::standalone);
  const bool shooting = batch.containsShootingItems();
  std::optional<std::filesystem::path> start;
  // A remembered folder is offered only if it can be reached now; otherwise the prompt starts in
  // the local fallback folder.
  if (restored && restored->availability() == SecurityScopedFolderAccess::Availability::available) {
    start = restored->urlForWriting();
  }
  if (!start) start = Prompt::localFallbackDirectory();
  // The checkbox can be preset only where it is offered: with shooting photos both flags are
  // false, even if the settings still say beside the original.
  const bool besideInitially =
      !shooting && profiles_.settings()->destinationMode == ImageConvertDestinationMode::besideOriginal;
  // An unset callback counts as a cancelled prompt.
  auto choice = confirmDestination ? confirmDestination(*start, !shooting, besideInitially) : std::nullopt;
  if (choice) {
    auto resolved =
        Prompt::resolveConfirmed(*choice, ImageConvertDestinationStore::Kind::standalone, *defaults_);
    if (!resolved) {
      // No run starts here; the notice above the list tells the user to choose the folder again.
      batch.importNotice.set(L::text("mac.folder.needs_reselection"));
    } else {
      // The settings are read after the prompt has closed, and the chosen mode goes into this copy
      // for the run; it is not written to the profiles store here.
      ImageConvertSettings settings = *profiles_.settings();
      settings.destinationMode = resolved->mode;
      // Asked again rather than taken from the earlier flag, since the list may have changed while
      // the prompt was open.
      if (batch.containsShootingItems()) {
        session_.startConvert(settings, resolved->folder);
      } else {
        batch.startStandalone(settings, resolved->folder);
      }
    }
  }
  // Leaving the function before this point would keep the flag set, and every later attempt to
  // convert would return at the first check.
  choosingFolder_ = false;
  refreshNow();
}

void ImageConvertWorkspaceView::cancelConversion() {
  session_.batch()->cancelRun();
}

void ImageConvertWorkspaceView::pickFiles() {
  // The drop area and the empty page's button also lead to adding files, so the check for a run
  // sits here and not only in the import button's enabled state.
  if (*session_.batch()->isRunning || !pickFilesDialog) return;
  auto urls = pickFilesDialog();
  if (!urls.empty()) session_.batch()->addURLs(urls);
}

void ImageConvertWorkspaceView::addDroppedURLs(const std::vector<std::filesystem::path>& urls) {
  session_.batch()->addURLs(urls);
}

void ImageConvertWorkspaceView::removeSelectedFromList() {
  auto& batch = *session_.batch();
  if (*batch.isRunning || selection_.empty()) return;
  // A copy, so that the ids erased below are exactly those given to the batch, even if selection_
  // changes during the removal.
  const std::set<std::string> removed = selection_;
  batch.remove(removed);
  for (const auto& id : removed) selection_.erase(id);
  // Refreshes directly, so the list and counts are right when the call returns.
  refreshNow();
}

// Called on every refresh, so it has to show one prompt per offer. The first refresh with the
// offer set opens it, later ones stop at clearPromptShown_, and once the offer is withdrawn the
// flag is reset so that the next completed run can ask again.
void ImageConvertWorkspaceView::maybeOfferClear() {
  auto& batch = *session_.batch();
  if (!*batch.offerClearCompletedRun) {
    clearPromptShown_ = false;
    return;
  }
  if (clearPromptShown_) return;
  clearPromptShown_ = true;
  auto* prompt = new QMessageBox(this);
  keepRoomForTitle(*prompt);
  prompt->setObjectName("clearPrompt");
  // The prompt is opened without blocking, so the refresh that called this carries on; the box
  // deletes itself when it is closed.
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setWindowModality(Qt::WindowModal);
  prompt->setTextFormat(Qt::PlainText);
  prompt->setText(T::text("image_convert.clear_prompt.title"));
  prompt->setInformativeText(T::text("image_convert.clear_prompt.message"));
  QPushButton* clear = prompt->addButton(T::text("image_convert.list.clear"), QMessageBox::DestructiveRole);
  clear->setObjectName("clearCompleted");
  QPushButton* keep = prompt->addButton(T::text("image_convert.clear_prompt.keep"), QMessageBox::RejectRole);
  keep->setObjectName("keepList");
  // Return keeps the list: clearing is the destructive choice.
  prompt->setDefaultButton(keep);
  prompt->setEscapeButton(keep);
  // The buttons act on the batch that made the offer. The weak pointer keeps an open prompt from
  // prolonging that batch's life, and if it is gone a click does nothing more than close the box.
  std::weak_ptr<ImageConvertBatchController> weak = session_.batch();
  connect(clear, &QPushButton::clicked, this, [weak] {
    if (auto b = weak.lock()) b->clearCompletedRunEntries();
  });
  connect(keep, &QPushButton::clicked, this, [weak] {
    // Withdrawing the offer is what lets clearPromptShown_ be reset on a later refresh.
    if (auto b = weak.lock()) b->offerClearCompletedRun.set(false);
  });
  prompt->open();
}

// Qt delivers the drop only if the drag was accepted here. Any URL is enough at this stage;
// dropEvent sorts out which of them are files.
void ImageConvertWorkspaceView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageConvertWorkspaceView::dropEvent(QDropEvent* event) {
  std::vector<std::filesystem::path> urls;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web addresses are left out: a drop of two files and one link adds two paths.
    if (url.isLocalFile()) urls.emplace_back(url.toLocalFile().toStdString());
  }
  event->acceptProposedAction();
  if (!urls.empty()) addDroppedURLs(urls);
}

// Handles clicks on the notice and keys in the list before those widgets see them. Returning true
// ends the event's handling here; whatever isn't matched goes on to the widget as usual.
bool ImageConvertWorkspaceView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == notice_ && event->type() == QEvent::MouseButtonRelease) {
    session_.batch()->importNotice.set(std::nullopt);
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The key is consumed even if nothing is removed, as during a run or with no selection.
    if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
      removeSelectedFromList();
      return true;
    }
    auto& preview = ImageConvertPreviewController::shared();
    // Space opens and closes the preview, and is consumed so that the list doesn't also apply its
    // own selection or search handling to it.
    if (key->key() == Qt::Key_Space) {
      if (preview.isWindowOpen()) {
        preview.close();
      } else {
        // The id passed is already part of the selection, so with ensureSelected false the whole
        // selection is kept and previewed from its first id.
        openPreview(selection_.empty() ? std::nullopt : std::optional(*selection_.begin()), false);
      }
      return true;
    }
    // Escape is taken only while a preview is open; otherwise it keeps its usual effect.
    if (key->key() == Qt::Key_Escape && preview.isWindowOpen()) {
      preview.close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kelmora

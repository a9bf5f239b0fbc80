/*
 * Shows the presets of a store in a list beside the contents of the selected one. The constructor
 * builds the widgets once; after that an action changes the store or selectedID_, and refresh()
 * redraws banner, buttons, list and detail from the store and the live status. Both subscriptions
 * and select() end in that same refresh(). Operations that need a name or a confirmation go
 * through askName() or ask(), which open window-modal alerts and return at once, so the real work
 * runs later in callbacks. QPointer members track the open alerts and the editor, so a second of
 * the same kind is not opened.
 */
#include "Mac/Presets/Views/ShootingPresetsMacView.hpp"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Presets/ShootingPresetSummary.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The dialog opens 100 by 60 larger than this, at 880 x 580, and can be shrunk back to it but no
// further.
constexpr QSize kMinimumSize(780, 520);
constexpr int kSidebarMin = 220;
constexpr int kSidebarIdeal = 260;
constexpr int kSidebarMax = 320;
constexpr int kEmptySymbolSize = 40;

// Passes the length explicitly, so the view need not end in a NUL and may be a slice of a longer
// string.
QString qtext(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
QString ltext(std::string_view key) {
  return qtext(L::text(key));
}

// Plain text is forced because preset and attribute names are typed by users: a name such as
// "<b>A</b>" must appear as typed, not as bold. The font is replaced only when a scale or weight
// is asked for, so other labels keep following their parent's font. The scale multiplies the
// current size: 1.5 turns 12 pt into 18 pt.
QLabel* plainLabel(const QString& text, QWidget* parent, double scale = 1.0, int weight = QFont::Normal) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  if (scale != 1.0 || weight != QFont::Normal) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
  }
  return label;
}

// A titled box on the control background, as the detail column's sections are drawn.
QWidget* section(const QString& title, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(plainLabel(title, box, 1.0, QFont::DemiBold));
  auto* frame = new QFrame(box);
  frame->setObjectName("presetSection");
  // The rule is tied to the object name because QLabel derives from QFrame: a bare QFrame rule
  // would also paint the labels inside the box with this background and rounding.
  frame->setStyleSheet(
      QStringLiteral("QFrame#presetSection { background: palette(base); border-radius: 10px; }"));
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(14, 14, 14, 14);
  // The callers create the content without a parent; from here on the frame owns it.
  content->setParent(frame);
  inner->addWidget(content);
  layout->addWidget(frame);
  return box;
}

}  // namespace

// Widgets must all exist before the subscriptions and the first refresh() at the end, since
// refresh() uses the banner, the buttons, the list and the detail pages without null checks.
ShootingPresetsMacView::ShootingPresetsMacView(ReceiverLiveSide& live, ShootingPresetStore& store,
                                               QWidget* parent)
    : QDialog(parent), live_(live), store_(store) {
  setWindowTitle(ltext("shooting.presets.title"));
  setMinimumSize(kMinimumSize);
  resize(kMinimumSize.width() + 100, kMinimumSize.height() + 60);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Built first so that it sits above both columns. Its text and visibility are set in refresh(),
  // not here.
  keptAsideBar_ = new QWidget(this);
  keptAsideBar_->setObjectName("presetsKeptAside");
  auto* bar = new QHBoxLayout(keptAsideBar_);
  bar->setContentsMargins(16, 8, 16, 8);
  keptAside_ = plainLabel(QString(), keptAsideBar_);
  keptAside_->setWordWrap(true);
  bar->addWidget(keptAside_, 1);
  auto* dismiss = new QPushButton(ltext("common.ok"), keptAsideBar_);
  // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
  // Return away from Done. The other push buttons built here turn it off for the same reason.
  dismiss->setAutoDefault(false);
  bar->addWidget(dismiss);
  // The click only tells the store. The bar is hidden by refresh() once the store no longer
  // reports a file kept aside.
  connect(dismiss, &QPushButton::clicked, this, [this] { store_.acknowledgeKeptAside(); });
  layout->addWidget(keptAsideBar_);

  auto* split = new QSplitter(Qt::Horizontal, this);
  // Without this, dragging the handle past a column's minimum width would collapse the column out
  // of sight.
  split->setChildrenCollapsible(false);
  QWidget* listColumn = buildListColumn();
  listColumn->setParent(split);
  listColumn->setMinimumWidth(kSidebarMin);
  listColumn->setMaximumWidth(kSidebarMax);
  QWidget* detailColumn = buildDetailColumn();
  detailColumn->setParent(split);
  split->addWidget(listColumn);
  split->addWidget(detailColumn);
  // Index 1 is the detail column: it takes the extra width when the dialog grows, while the list
  // keeps its width between 220 and 320.
  split->setStretchFactor(1, 1);
  split->setSizes({kSidebarIdeal, kMinimumSize.width()});
  layout->addWidget(split, 1);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(20, 12, 20, 12);
  bottom->addStretch(1);
  done_ = new QPushButton(ltext("common.done"), this);
  done_->setObjectName("presetsDone");
  done_->setDefault(true);
  bottom->addWidget(done_);
  layout->addLayout(bottom);
  // There is nothing to commit here, because the operations write to the store as they run.
  connect(done_, &QPushButton::clicked, this, [this] { accept(); });

  // Either source can change what is shown: the store supplies the presets and the banner, the
  // live status decides whether the two shooting actions are enabled.
  storeChanges_ = store_.objectWillChange().subscribe([this] { refresh(); });
  statusChanges_ = live_.status().objectWillChange().subscribe([this] { refresh(); });
  refresh();
}

ShootingPresetsMacView::~ShootingPresetsMacView() = default;

// Returns a widget without a parent; the constructor hands it to the splitter, which then owns it.
QWidget* ShootingPresetsMacView::buildListColumn() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  list_ = new QListWidget(column);
  list_->setObjectName("presetsList");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(list_, 1);
  // Reacts to the user moving the selection. fillList() also makes the current row change while it
  // clears and refills, and without the filling_ check each of those would call select(), which
  // refills the list again. Row -1 means no current row, so there is no item to read.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    // The identifier travels as text in the item's UserRole, written by fillList(). Text that does
    // not parse gives no identifier, and select() then clears the selection.
    select(UUID::parse(list_->item(row)->data(Qt::UserRole).toString().toStdString()));
  });
  connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) { rowMenu(at); });
  auto* rule = new QFrame(column);
  rule->setFrameShape(QFrame::HLine);
  layout->addWidget(rule);
  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(10, 10, 10, 10);
  buttons->setSpacing(6);
  newButton_ = new QPushButton(symbolIcon("plus"), ltext("shooting.presets.new"), column);
  newButton_->setObjectName("presetsNew");
  saveFromShooting_ = new QPushButton(symbolIcon("square.and.arrow.down"),
                                      ltext("shooting.presets.saveFromShooting"), column);
  saveFromShooting_->setObjectName("presetsSaveFromShooting");
  for (QPushButton* button : {newButton_, saveFromShooting_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("text-align: left;"));
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(newButton_, &QPushButton::clicked, this, [this] { askNew(); });
  connect(saveFromShooting_, &QPushButton::clicked, this, [this] { askSaveFromShooting(); });
  return column;
}

// The page order matters: the empty page is index 0 and the scrolling preset page index 1, which
// fillDetail() selects by number. detail_ must be created first because buildEmptyPage() uses it
// as parent.
QWidget* ShootingPresetsMacView::buildDetailColumn() {
  detail_ = new QStackedWidget;
  detail_->setObjectName("presetsDetail");
  detail_->setBackgroundRole(QPalette::Window);

  buildEmptyPage();
  detail_->addWidget(emptyPage_);

  auto* scroll = new QScrollArea(detail_);
  // Lets the content follow the width of the viewport, so the word-wrapped labels break at the
  // visible edge instead of needing a horizontal scroll.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);
  buildDetailHeader(content, column);
  buildDetailSections(content, column);
  // Takes up the spare height, so a short preset stays at the top instead of its sections being
  // spread out.
  column->addStretch(1);
  scroll->setWidget(content);
  detail_->addWidget(scroll);
  return detail_;
}

// The stretches at the top and the bottom share the spare height equally and so keep the symbol,
// texts and button vertically centred.
void ShootingPresetsMacView::buildEmptyPage() {
  emptyPage_ = new QWidget(detail_);
  auto* empty = new QVBoxLayout(emptyPage_);
  empty->addStretch(1);
  auto* emptySymbol = new QLabel(emptyPage_);
  emptySymbol->setObjectName("presetsEmptySymbol");
  // The pixmap is drawn for the screen's pixel ratio so that it stays sharp: at a ratio of 2, the
  // 40 x 40 symbol has 80 x 80 pixels. The tint is read from the palette once, when the page is
  // built.
  emptySymbol->setPixmap(tintedSymbolIcon("rectangle.stack", palette().color(QPalette::PlaceholderText))
                             .pixmap(QSize(kEmptySymbolSize, kEmptySymbolSize), devicePixelRatioF()));
  emptySymbol->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptySymbol);
  QLabel* emptyTitle = plainLabel(ltext("shooting.presets.empty"), emptyPage_, 1.3, QFont::DemiBold);
  emptyTitle->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptyTitle);
  QLabel* help = plainLabel(ltext("shooting.presets.help"), emptyPage_);
  help->setAlignment(Qt::AlignCenter);
  help->setWordWrap(true);
  help->setForegroundRole(QPalette::PlaceholderText);
  empty->addWidget(help);
  auto* emptyNew = new QPushButton(ltext("shooting.presets.new"), emptyPage_);
  emptyNew->setObjectName("presetsEmptyNew");
  emptyNew->setAutoDefault(false);
  empty->addWidget(emptyNew, 0, Qt::AlignCenter);
  empty->addStretch(1);
  connect(emptyNew, &QPushButton::clicked, this, [this] { askNew(); });
}

// Built once and reused for each preset shown. The handlers therefore read selectedID_ at the
// moment of the click instead of capturing an identifier, and do nothing when no preset is
// selected.
void ShootingPresetsMacView::buildDetailHeader(QWidget* content, QVBoxLayout* column) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  detailName_ = plainLabel(QString(), content, 1.5, QFont::DemiBold);
  detailName_->setObjectName("presetDetailName");
  detailName_->setWordWrap(true);
  detailText_ = plainLabel(QString(), content);
  detailText_->setObjectName("presetDetailText");
  detailText_->setForegroundRole(QPalette::PlaceholderText);
  detailText_->setWordWrap(true);
  titles->addWidget(detailName_);
  titles->addWidget(detailText_);
  header->addLayout(titles, 1);
  header->addSpacing(8);
  auto* edit = new QPushButton(ltext("shooting.presets.edit"), content);
  edit->setObjectName("presetEdit");
  edit->setAutoDefault(false);
  header->addWidget(edit, 0, Qt::AlignTop);
  actions_ = new QToolButton(content);
  actions_->setObjectName("presetActions");
  actions_->setIcon(symbolIcon("ellipsis.circle"));
  // A tool button with an icon shows just the icon by default; this text is drawn only if the icon
  // is null.
  actions_->setText(QStringLiteral("\u2026"));
  actions_->setToolTip(ltext("shooting.workspace.actions"));
  actions_->setFixedSize(28, 28);
  actions_->setPopupMode(QToolButton::InstantPopup);
  // The symbol says it opens a menu; the style's arrow would only crowd it at this size.
  actions_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* menu = new QMenu(actions_);
  connect(menu->addAction(ltext("shooting.presets.rename")), &QAction::triggered, this, [this] {
    if (selectedID_) askRename(*selectedID_);
  });
  connect(menu->addAction(ltext("shooting.presets.duplicate")), &QAction::triggered, this, [this] {
    if (selectedID_) duplicate(*selectedID_);
  });
  // Kept as a member, unlike its neighbours, because refresh() enables it only while a shooting is
  // opened.
  updateAction_ = menu->addAction(ltext("shooting.presets.updateFromShooting"));
  connect(updateAction_, &QAction::triggered, this, [this] { askUpdateFromShooting(); });
  menu->addSeparator();
  connect(menu->addAction(ltext("common.delete")), &QAction::triggered, this, [this] {
    if (selectedID_) requestDelete(*selectedID_);
  });
  actions_->setMenu(menu);
  header->addWidget(actions_, 0, Qt::AlignTop);
  column->addLayout(header);
  connect(edit, &QPushButton::clicked, this, [this] {
    // The explicit this-> is needed: a plain edit would name the local button, not the method.
    if (selectedID_) this->edit(*selectedID_);
  });
}

// Creates the fixed frame of both sections. What varies is kept in members: fillDetail() empties
// and refills attributesBox_ for each preset, and replaces the text of whiteBalance_.
void ShootingPresetsMacView::buildDetailSections(QWidget* content, QVBoxLayout* column) {
  auto* attributes = new QWidget;
  attributesBox_ = new QVBoxLayout(attributes);
  attributesBox_->setContentsMargins(0, 0, 0, 0);
  attributesBox_->setSpacing(10);
  column->addWidget(section(ltext("shooting.presets.attributesSection"), attributes, content));
  auto* settings = new QWidget;
  auto* row = new QHBoxLayout(settings);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* wbTitle = plainLabel(ltext("shooting.presets.wb.title"), settings);
  wbTitle->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(wbTitle, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addStretch(1);
  whiteBalance_ = plainLabel(QString(), settings);
  whiteBalance_->setObjectName("presetWhiteBalance");
  whiteBalance_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  row->addWidget(whiteBalance_);
  column->addWidget(section(ltext("shooting.presets.settingsSection"), settings, content));
}

void ShootingPresetsMacView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example when the window is restored after
  // being minimised. It is not a new opening, so the store is not read again.
  if (event->spontaneous()) return;
  store_.reload();
  // Preselects the first preset only when nothing is selected, so a selection made before the
  // dialog was shown, or kept from an earlier showing, survives. It must follow reload() to choose
  // from the fresh list.
  if (!selectedID_ && !store_.presets()->empty()) select(store_.presets()->front().presetID);
  refresh();
}

// The identifier is not checked here. One the store does not know leaves the list without a
// current row and brings up the empty page; so does no identifier at all.
void ShootingPresetsMacView::select(const std::optional<UUID>& presetID) {
  selectedID_ = presetID;
  refresh();
}

bool ShootingPresetsMacView::showsEmptyDetail() const {
  return detail_->currentWidget() == emptyPage_;
}

// Redraws everything from current state and can be called at any time after construction. It never
// changes selectedID_, so a selected preset that has disappeared from the store shows as the empty
// page until something else is selected.
void ShootingPresetsMacView::refresh() {
  const auto& aside = store_.keptAside().value();
  keptAsideBar_->setVisible(aside.has_value());
  // The text is replaced only while there is a file to name, and it gives just the last path
  // component: "/a/b/c.json" appears as "c.json".
  if (aside) {
    keptAside_->setText(
        qtext(L::format("shooting.presets.keptAside", {CatalogArgument(aside->filename().string())})));
  }
  // Both actions take their data from the opened shooting, so one test governs them.
  const bool opened = live_.status().openedLiveSessionID.value().has_value();
  saveFromShooting_->setEnabled(opened);
  updateAction_->setEnabled(opened);
  fillList();
  fillDetail();
}

// Rebuilds the rows from scratch and then restores the highlight from selectedID_. filling_ has to
// be set before clear() and reset after setCurrentRow(), because both can emit currentRowChanged.
void ShootingPresetsMacView::fillList() {
  filling_ = true;
  list_->clear();
  int current = -1;
  for (const ShootingPreset& preset : store_.presets().value()) {
    // Constructing the item with the list as parent appends it at once, which is why count() - 1
    // below is its row: for the third preset, count() is 3 and the row 2.
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, qtext(preset.presetID.string()));
    auto* row = new QWidget;
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    rowLayout->setSpacing(2);
    QLabel* name = plainLabel(qtext(preset.name), row, 1.0, QFont::Medium);
    name->setObjectName("presetRowName");
    rowLayout->addWidget(name);
    QLabel* count = plainLabel(
        qtext(ShootingPresetSummary::attributeCount(static_cast<std::int64_t>(preset.attributes.size()))),
        row, 0.85);
    count->setForegroundRole(QPalette::PlaceholderText);
    rowLayout->addWidget(count);
    // The item has no text of its own and the list does not measure the widget placed on it, so
    // without this hint the row height would not fit the two labels.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    if (selectedID_ == preset.presetID) current = list_->count() - 1;
  }
  // current is still -1 when the selected preset is not in the list or nothing is selected, and
  // the list then has no current row.
  list_->setCurrentRow(current);
  filling_ = false;
}

// Looks the preset up again on each call, so the page reflects the store's present contents rather
// than an earlier copy.
void ShootingPresetsMacView::fillDetail() {
  const std::optional<ShootingPreset> preset = selectedID_ ? store_.preset(*selectedID_) : std::nullopt;
  if (!preset) {
    detail_->setCurrentWidget(emptyPage_);
    return;
  }
  detail_->setCurrentIndex(1);
  detailName_->setText(qtext(preset->name));
  // A missing detail and an empty one are treated alike: the label is hidden, so it takes no room
  // under the name.
  const bool hasDetail = preset->detail && !preset->detail->empty();
  detailText_->setVisible(hasDetail);
  detailText_->setText(hasDetail ? qtext(*preset->detail) : QString());
  // takeAt() only removes the layout's item. The row widget still belongs to the box and must be
  // deleted as well, or old rows would stay visible under the new ones.
  while (QLayoutItem* item = attributesBox_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* box = attributesBox_->parentWidget();
  if (preset->attributes.empty()) {
    QLabel* none = plainLabel(ltext("shooting.presets.attributesEmpty"), box);
    none->setObjectName("presetAttributesEmpty");
    none->setForegroundRole(QPalette::PlaceholderText);
    attributesBox_->addWidget(none);
  } else {
    // Sorts a copy, since the preset is const. The stable sort keeps the stored order for equal
    // values: A, B, C with sortOrder 2, 0, 2 come out as B, A, C.
    std::vector<LiveShootingAttribute> ordered = preset->attributes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    for (const LiveShootingAttribute& attribute : ordered) {
      auto* entry = new QWidget(box);
      auto* entryLayout = new QVBoxLayout(entry);
      entryLayout->setContentsMargins(0, 0, 0, 0);
      entryLayout->setSpacing(2);
      entryLayout->addWidget(plainLabel(qtext(attribute.displayName), entry, 1.0, QFont::DemiBold));
      QLabel* values =
          plainLabel(qtext(ShootingPresetSummary::attributeValueSummary(attribute)), entry, 0.95);
      values->setObjectName("presetAttributeValues");
      values->setWordWrap(true);
      values->setForegroundRole(QPalette::PlaceholderText);
      entryLayout->addWidget(values);
      attributesBox_->addWidget(entry);
    }
  }
  whiteBalance_->setText(qtext(ShootingPresetSummary::whiteBalanceSummary(preset->whiteBalance)));
}

// The point is in viewport coordinates, which suits itemAt() and is why the viewport, not the
// list, maps it to the screen. A click below the last row finds no item and opens no menu.
void ShootingPresetsMacView::rowMenu(const QPoint& at) {
  QListWidgetItem* item = list_->itemAt(at);
  if (item == nullptr) return;
  // The identifier is copied out before the menu opens. exec() runs an event loop, during which a
  // refresh may rebuild the list and delete the item, so the item must not be used afterwards.
  const auto id = UUID::parse(item->data(Qt::UserRole).toString().toStdString());
  if (!id) return;
  QMenu menu(this);
  QAction* edit = menu.addAction(ltext("shooting.presets.edit"));
  QAction* rename = menu.addAction(ltext("shooting.presets.rename"));
  QAction* copy = menu.addAction(ltext("shooting.presets.duplicate"));
  menu.addSeparator();
  QAction* remove = menu.addAction(ltext("common.delete"));
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  // Dismissing the menu returns null, which matches none of the actions. Edit and rename select
  // the row first; for rename this is required, because renameSelected() works on selectedID_.
  // Delete leaves the selection alone until the question is confirmed.
  if (chosen == edit) {
    select(id);
    this->edit(*id);
  } else if (chosen == rename) {
    select(id);
    askRename(*id);
  } else if (chosen == copy) {
    duplicate(*id);
  } else if (chosen == remove) {
    requestDelete(*id);
  }
}

// Trims first, so "  Portrait " is stored as "Portrait" and a name of blanks alone creates
// nothing. The new preset is selected before the editor opens, so it is the one on display when
// the editor closes.
void ShootingPresetsMacView::createPreset(const std::string& name) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return;
  const ShootingPreset made = store_.create(trimmed, std::nullopt);
  select(made.presetID);
  edit(made.presetID);
}

// Runs when the prompt is confirmed, which may be long after it opened, so the preset is fetched
// again: if it has gone, nothing is written. Changing just the name on that fresh copy carries its
// current attributes and white balance over unchanged.
void ShootingPresetsMacView::renameSelected(const std::string& draft) {
  if (!selectedID_) return;
  std::optional<ShootingPreset> preset = store_.preset(*selectedID_);
  const std::string trimmed = trimmingWhitespaceAndNewlines(draft);
  if (!preset || trimmed.empty()) return;
  preset->name = trimmed;
  // The stored preset it returns is not needed here; the store keeps the rename in its list even when the
  // file write fails.
  (void)store_.upsert(std::move(*preset));
}

// Selects the copy only if the store made one; otherwise the selection stays where it was.
void ShootingPresetsMacView::duplicate(const UUID& presetID) {
  if (auto copy = store_.duplicate(presetID, std::nullopt)) select(copy->presetID);
}

// Nothing is removed until the question is confirmed; confirmDeleteID_ carries the target until
// then. ask() runs the confirming callback before the closing one, so the identifier is still
// there for the removal and is cleared afterwards, whichever way the question ends.
void ShootingPresetsMacView::requestDelete(const UUID& presetID) {
  confirmDeleteID_ = presetID;
  ask(
      ltext("shooting.presets.delete.title"), ltext("shooting.presets.delete.message"),
      ltext("common.delete"), true,
      [this] {
        if (!confirmDeleteID_) return;
        store_.remove(*confirmDeleteID_);
        const auto& left = store_.presets().value();
        // The first remaining preset becomes selected, or none if the last one was removed, which
        // brings up the empty page.
        select(left.empty() ? std::nullopt : std::optional(left.front().presetID));
      },
      [this] { confirmDeleteID_.reset(); });
}

// Takes an already chosen name and leaves the saving to the live side. If that returns no preset,
// the selection does not change.
void ShootingPresetsMacView::saveFromShooting(const std::string& name) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return;
  if (auto saved = live_.groupActions().saveOpenedShootingAsPreset(trimmed)) select(saved->presetID);
}

// Acts on the preset selected when the question is confirmed, not on one remembered from when it
// was asked.
void ShootingPresetsMacView::updateSelectedFromShooting() {
  if (!selectedID_) return;
  (void)live_.groupActions().updatePresetFromOpenedShooting(*selectedID_);
  // Shows what presets.json holds now; the re-read waits for the write just queued.
  store_.reload();
  refresh();
}

// Allows one editor at a time. open() returns immediately, so callers must not expect the edits to
// be done when this returns. The sheet deletes itself on closing, which resets the QPointer
// editor_ and lets the next call through.
void ShootingPresetsMacView::edit(const UUID& presetID) {
  if (editor_) return;
  auto* sheet = new ShootingPresetEditorSheet(store_, presetID, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  editor_ = sheet;
  sheet->open();
}

void ShootingPresetsMacView::askNew() {
  askName(ltext("shooting.presets.new"), QString(), ltext("shooting.presets.create"),
          [this](const std::string& name) { createPreset(name); });
}

// The identifier serves to prefill the current name; the confirmed text goes to renameSelected().
// Callers therefore have to pass the selected preset, as the header menu and rowMenu() do.
void ShootingPresetsMacView::askRename(const UUID& presetID) {
  const auto preset = store_.preset(presetID);
  if (!preset) return;
  askName(ltext("shooting.presets.rename"), qtext(preset->name), ltext("common.save"),
          [this](const std::string& draft) { renameSelected(draft); });
}

void ShootingPresetsMacView::askSaveFromShooting() {
  // Checked again although the button is disabled without an opened shooting, since this method is
  // public and can be called directly.
  if (!live_.status().openedLiveSessionID.value()) return;
  // The status may still be absent while a session is opened; the name field then starts empty.
  const auto& status = live_.status().openedLiveStatus.value();
  askName(ltext("shooting.presets.saveFromShooting"), status ? qtext(status->name) : QString(),
          ltext("shooting.presets.create"), [this](const std::string& name) { saveFromShooting(name); });
}

// Asks first because the update overwrites a stored preset. It passes no closing callback, having
// no pending state to clear.
void ShootingPresetsMacView::askUpdateFromShooting() {
  if (!live_.status().openedLiveSessionID.value()) return;
  ask(ltext("shooting.presets.updateFromShooting.title"),
      ltext("shooting.presets.updateFromShooting.message"), ltext("shooting.presets.updateFromShooting"),
      false, [this] { updateSelectedFromShooting(); });
}

// Shared by the three name prompts. It does not validate: the text is handed over as typed, and
// trimming and the refusal of blank names are left to the callbacks.
void ShootingPresetsMacView::askName(const QString& title, const QString& text, const QString& confirm,
                                     std::function<void(const std::string&)> then) {
  if (nameAlert_) return;
  auto* alert = new QInputDialog(this);
  alert->setObjectName("presetsNameAlert");
  alert->setWindowTitle(title);
  alert->setLabelText(ltext("shooting.presets.name"));
  alert->setTextValue(text);
  alert->setOkButtonText(confirm);
  alert->setCancelButtonText(ltext("common.cancel"));
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  // This signal is emitted only when the prompt is accepted, so cancelling never reaches the
  // callback.
  connect(alert, &QInputDialog::textValueSelected, this,
          [then = std::move(then)](const QString& value) { then(value.toStdString()); });
  nameAlert_ = alert;
  alert->open();
}

// Returns at once; the answer arrives through the callbacks. While one question is open, a further
// call returns without showing anything.
void ShootingPresetsMacView::ask(const QString& title, const QString& message, const QString& confirm,
                                 bool destructive, std::function<void()> then, std::function<void()> closed) {
  if (questionAlert_) return;
  auto* alert = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
  keepRoomForTitle(*alert);
  alert->setObjectName("presetsQuestion");
  alert->setTextFormat(Qt::PlainText);
  setPlainInformativeText(*alert, message);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = alert->addButton(ltext("common.cancel"), QMessageBox::RejectRole);
  QPushButton* ok =
      alert->addButton(confirm, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  // For a destructive question Return falls on Cancel, so a stray key press deletes nothing;
  // otherwise it confirms. Escape cancels in both cases.
  alert->setDefaultButton(destructive ? cancel : ok);
  alert->setEscapeButton(cancel);
  // Closing the question by any means runs `closed`; only the confirming button runs `then` first.
  connect(alert, &QMessageBox::finished, this,
          [alert, ok, then = std::move(then), closed = std::move(closed)] {
            if (alert->clickedButton() == ok) then();
            // The closing callback is optional, and calling an empty std::function would throw.
            if (closed) closed();
          });
  questionAlert_ = alert;
  alert->open();
}

}  // namespace kelmora

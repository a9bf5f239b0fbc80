/*
 * Builds and drives a modal sheet for setting up an export of original photos: destination, name
 * attributes, separator, numbering and a preview of the planned names. The widgets hold no settled
 * state of their own. An edit is written to the shared model, which rebuilds its plan, and the
 * model's change notice queues one pass on the main queue that runs refresh() and then
 * showAlerts(). While refresh() fills the widgets, refreshing_ keeps their signals from being
 * taken for user edits. A running export disables the content and shows an overlay with progress
 * and a cancel button. When the model reports completion, the sheet closes and a message box takes
 * over.
 */
#include "Mac/Versions/Views/ShootingOriginalExportSheet.hpp"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace E = ShootingOriginalExport;

namespace {

// The preview lists no more names than this; a line says how many more there are.
constexpr int kPreviewRows = 200;
// refresh() gives each attribute row this height as its size hint and computes the list's height
// from the same number, so the two agree as long as both use this constant.
constexpr int kAttributeRowHeight = 28;
constexpr int kAttributeListCap = 180;

// Looks the key up through L and converts the UTF-8 result for Qt. Fixed interface strings come
// through here; strings with values inserted go through L::format in refresh().
QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Starts from the label's own font and raises just the weight, so the family and size still follow
// the application font.
QLabel* heading(std::string_view key, QWidget* parent) {
  auto* label = new QLabel(text(key), parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

// Used for hints as well as for text filled in later by refresh(), such as the summary with the
// destination path. Plain text format matters for the latter: a folder name containing something
// like "<b>" is shown literally instead of being read as markup.
QLabel* exportCaption(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  return label;
}

void addDivider(QVBoxLayout& column, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  column.addWidget(line);
}

// The returned layout belongs to the parent layout once added, so callers fill it and never delete
// it. The sections appear in the order in which they are created.
QVBoxLayout* section(QVBoxLayout* parent, int spacing) {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(spacing);
  parent->addLayout(layout);
  return layout;
}

// The position in this table is the position in the combo box, and the handler in buildNaming()
// uses that index directly on E::kSeparators. Both must list the separators in the same order and
// number, or the user would pick one separator and get another.
constexpr int kSeparatorKeys = 3;
const char* const kSeparatorTexts[kSeparatorKeys] = {"shooting.export.originals.separator.underscore",
                                                     "shooting.export.originals.separator.hyphen",
                                                     "shooting.export.originals.separator.space"};
// Shown as they are, not looked up as keys. Index i stands for the width whose numeric value is i
// + 1, which is what refresh() assumes: width 2 selects index 1, "01, 02, 03".
const char* const kWidthTexts[3] = {"1, 2, 3", "01, 02, 03", "001, 002, 003"};

}  // namespace

ShootingOriginalExportSheet::ShootingOriginalExportSheet(
    std::shared_ptr<ShootingOriginalExportModel> model,
    std::function<void(const std::filesystem::path&)> reveal, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), reveal_(std::move(reveal)) {
  setObjectName("originalExportSheet");
  setWindowTitle(text("shooting.export.originals.title"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(560, 520);
  resize(620, 640);
  // build() must come first, because refresh() writes to widgets that build() creates. The
  // subscription follows, so the first fill comes from this direct call and not from a notice.
  build();
  refresh();
  // Every published change redraws once, after the change is complete.
  subscriptions_.push_back(model_->objectWillChange().subscribe([this] {
    // Merges a burst of notices: if five fields change before the main queue gets to run, the
    // first queues a pass and the other four return here.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // The sheet can be destroyed while the block waits in the queue. The QPointer is null by then
    // and the block does nothing, where a captured plain pointer would dangle.
    DispatchQueue::main().async([guard = QPointer<ShootingOriginalExportSheet>(this)] {
      if (!guard) return;
      // Cleared before the work and not after it, so a change published while refresh() or
      // showAlerts() runs queues another pass instead of being swallowed.
      guard->refreshQueued_ = false;
      guard->refresh();
      guard->showAlerts();
    });
  }));
}

// The model is shared and can outlive the sheet, so an export is told to stop when its window
// goes. The call is also made when no export is running. A notice it causes may still queue a
// pass, which the QPointer guard then drops.
ShootingOriginalExportSheet::~ShootingOriginalExportSheet() {
  model_->cancelExport();
}

void ShootingOriginalExportSheet::build() {
  auto* stack = new QStackedLayout(this);
  // With StackAll the content stays visible beneath the progress overlay. The default mode would
  // show one of the two pages at a time.
  stack->setStackingMode(QStackedLayout::StackAll);

  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  buildHeader(*column);
  addDivider(*column, content_);
  auto* scroll = new QScrollArea(content_);
  // Lets the body take the width of the viewport. The wrapping labels then break their lines to
  // fit, which is needed since the horizontal scroll bar is switched off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(16, 16, 16, 16);
  sections->setSpacing(16);

  buildDestination(*sections, body);
  buildAttributes(*sections, body);
  buildNaming(*sections, body);
  buildPreview(*sections, body);
  // Takes up spare height below the last section, so the sections stay together at the top when
  // the sheet is taller than they are.
  sections->addStretch();
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  addDivider(*column, content_);
  buildFooter(*column);
  stack->addWidget(content_);
  buildProgressOverlay(*stack);
}

void ShootingOriginalExportSheet::buildHeader(QVBoxLayout& column) {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* title = heading("shooting.export.originals.title", content_);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  title->setFont(titleFont);
  header->addWidget(title);
  header->addStretch();
  column.addLayout(header);
}

void ShootingOriginalExportSheet::buildDestination(QVBoxLayout& sections, QWidget* body) {
  auto* destination = section(&sections, 8);
  destination->addWidget(heading("shooting.export.originals.destination", body));
  auto* destinationRow = new QHBoxLayout;
  destinationRow->setSpacing(8);
  destinationPath_ = new QLabel(body);
  destinationPath_->setObjectName("destinationPath");
  destinationPath_->setTextFormat(Qt::PlainText);
  destinationPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  destinationPath_->setWordWrap(true);
  destinationRow->addWidget(destinationPath_, 1);
  auto* choose = new QPushButton(text("shooting.export.originals.destination.choose"), body);
  choose->setObjectName("chooseDestination");
  // The button just asks the model. The path label and the note change when the model publishes
  // and refresh() runs.
  connect(choose, &QPushButton::clicked, this, [this] { model_->chooseDestination(); });
  destinationRow->addWidget(choose, 0, Qt::AlignTop);
  destination->addLayout(destinationRow);
  destinationNote_ = exportCaption({}, body);
  destinationNote_->setObjectName("destinationNote");
  // exportCaption() draws with the PlaceholderText role, so setting WindowText to orange is not
  // enough: the label's foreground role has to be switched to WindowText as well, or the note
  // would keep the muted caption colour.
  QPalette orange = destinationNote_->palette();
  orange.setColor(QPalette::WindowText, QColor(0xE0, 0x80, 0x00));
  destinationNote_->setPalette(orange);
  destinationNote_->setForegroundRole(QPalette::WindowText);
  destination->addWidget(destinationNote_);
}

void ShootingOriginalExportSheet::buildAttributes(QVBoxLayout& sections, QWidget* body) {
  auto* attributes = section(&sections, 8);
  attributes->addWidget(heading("shooting.export.originals.attributes", body));
  attributes->addWidget(exportCaption(text("shooting.export.originals.attributes.hint"), body));
  attributes_ = new QListWidget(body);
  attributes_->setObjectName("attributeRows");
  attributes_->setDragDropMode(QAbstractItemView::InternalMove);
  attributes_->setDefaultDropAction(Qt::MoveAction);
  attributes_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Ticking a box arrives as itemChanged and dragging a row as rowsMoved. Both lead to the same
  // handler, which reads the whole list again, so it need not know what was changed.
  connect(attributes_, &QListWidget::itemChanged, this, [this] { rowsEdited(); });
  connect(attributes_->model(), &QAbstractItemModel::rowsMoved, this, [this] { rowsEdited(); });
  attributes->addWidget(attributes_);
  attributesEmpty_ = exportCaption(text("shooting.export.originals.attributes.empty"), body);
  attributesEmpty_->setObjectName("attributesEmpty");
  attributes->addWidget(attributesEmpty_);
}

void ShootingOriginalExportSheet::buildNaming(QVBoxLayout& sections, QWidget* body) {
  auto* naming = section(&sections, 10);
  naming->addWidget(heading("shooting.export.originals.naming", body));
  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  // Puts a small caption above a control and appends the pair to the row, so the order of the
  // calls below is the order from left to right.
  auto column3 = [&](std::string_view key, QWidget* control) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(4);
    layout->addWidget(exportCaption(text(key), body));
    layout->addWidget(control);
    columns->addLayout(layout);
  };
  separator_ = new QComboBox(body);
  separator_->setObjectName("separator");
  separator_->setMaximumWidth(180);
  for (const char* key : kSeparatorTexts) separator_->addItem(text(key));
  numbering_ = new QComboBox(body);
  numbering_->setObjectName("numbering");
  numbering_->setMaximumWidth(180);
  for (const char* key : kWidthTexts) numbering_->addItem(text(key));
  // A start of 0 or below is never kept: the field's floor is 1.
  startNumber_ = new QSpinBox(body);
  startNumber_->setObjectName("startNumber");
  startNumber_->setRange(1, 999'999'999);
  startNumber_->setFixedWidth(96);
  startNumber_->setGroupSeparatorShown(true);
  column3("shooting.export.originals.separator", separator_);
  column3("shooting.export.originals.numbering", numbering_);
  column3("shooting.export.originals.startNumber", startNumber_);
  columns->addStretch();
  naming->addLayout(columns);
  // Connected after the combo boxes are filled. Adding the first item moves the current index from
  // -1 to 0, and a handler connected earlier would store that in the model as if the user had
  // chosen it.
  connect(separator_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 means that nothing is selected; cast to size_t it would become a huge
    // position far outside the table.
    if (refreshing_ || index < 0) return;
    model_->separator = E::kSeparators[static_cast<std::size_t>(index)];
    model_->rebuildPlan();
  });
  connect(numbering_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    model_->numberWidth = E::kNumberWidths[static_cast<std::size_t>(index)];
    model_->rebuildPlan();
  });
  connect(startNumber_, &QSpinBox::valueChanged, this, [this](int value) {
    // setValue() in refresh() emits this signal too. Without the check, showing the model's number
    // would write it back and rebuild the plan again.
    if (refreshing_) return;
    model_->startNumber = std::max(1, value);
    model_->rebuildPlan();
  });
}

void ShootingOriginalExportSheet::buildPreview(QVBoxLayout& sections, QWidget* body) {
  auto* preview = section(&sections, 8);
  preview->addWidget(heading("shooting.export.originals.preview", body));
  summary_ = exportCaption({}, body);
  summary_->setObjectName("summary");
  preview->addWidget(summary_);
  names_ = new QListWidget(body);
  names_->setObjectName("plannedNames");
  names_->setMinimumHeight(140);
  names_->setMaximumHeight(220);
  names_->setTextElideMode(Qt::ElideMiddle);
  // Long names keep their number and extension in view: cut in the middle, never scrolled sideways.
  names_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  names_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  preview->addWidget(names_);
  truncated_ = exportCaption({}, body);
  truncated_->setObjectName("truncated");
  preview->addWidget(truncated_);
  namesEmpty_ = exportCaption(text("shooting.export.originals.preview.empty"), body);
  namesEmpty_->setObjectName("previewEmpty");
  preview->addWidget(namesEmpty_);
}

void ShootingOriginalExportSheet::buildFooter(QVBoxLayout& column) {
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 16, 16, 16);
  auto* cancel = new QPushButton(text("shooting.export.originals.cancel"), content_);
  cancel->setObjectName("cancel");
  // Push buttons in a dialog are auto-default and take over the Return key while they have focus.
  // With this off, Return stays with the export button, which is made the default below.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  footer->addWidget(cancel);
  footer->addStretch();
  export_ = new QPushButton(text("shooting.export.originals.export"), content_);
  export_->setObjectName("export");
  export_->setDefault(true);
  // Nothing is shown from here. The overlay appears when a later refresh() finds isExporting set.
  connect(export_, &QPushButton::clicked, this, [this] { model_->startExport(); });
  footer->addWidget(export_);
  column.addLayout(footer);
}

// Covers the whole sheet while an export runs; its button cancels the export.
void ShootingOriginalExportSheet::buildProgressOverlay(QStackedLayout& stack) {
  // A child of the sheet and not of content_. refresh() disables content_ during an export, and a
  // disabled parent disables its children, so the cancel button in here would stop working if it
  // were placed inside.
  overlay_ = new QWidget(this);
  overlay_->setObjectName("progressOverlay");
  overlay_->setAutoFillBackground(true);
  QPalette dim = overlay_->palette();
  // An alpha of 46 out of 255 is about 18 % black, so the content shows through, slightly
  // darkened.
  dim.setColor(QPalette::Window, QColor(0, 0, 0, 46));
  overlay_->setPalette(dim);
  auto* centre = new QVBoxLayout(overlay_);
  auto* card = new QFrame(overlay_);
  card->setFrameShape(QFrame::StyledPanel);
  card->setAutoFillBackground(true);
  // Child widgets inherit the palette of their parent, which here has the translucent black window
  // colour. Giving the card the sheet's own palette makes it opaque and readable again.
  card->setPalette(palette());
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(24, 24, 24, 24);
  cardLayout->setSpacing(12);
  progress_ = new QProgressBar(card);
  progress_->setFixedWidth(240);
  progress_->setTextVisible(false);
  progressText_ = new QLabel(card);
  progressText_->setObjectName("progressText");
  progressText_->setAlignment(Qt::AlignCenter);
  auto* stop = new QPushButton(text("shooting.export.originals.cancel"), card);
  stop->setObjectName("cancelExport");
  // Asks the model to stop and leaves the overlay up; it disappears when refresh() sees that
  // isExporting is no longer set.
  connect(stop, &QPushButton::clicked, this, [this] { model_->cancelExport(); });
  cardLayout->addWidget(progress_, 0, Qt::AlignCenter);
  cardLayout->addWidget(progressText_);
  cardLayout->addWidget(stop, 0, Qt::AlignCenter);
  centre->addStretch();
  centre->addWidget(card, 0, Qt::AlignCenter);
  centre->addStretch();
  stack.addWidget(overlay_);
  overlay_->hide();
}

void ShootingOriginalExportSheet::rowsEdited() {
  // refresh() sets data, flags and check states item by item, and these emit itemChanged. Reading
  // the list at that moment would hand the model a half-built set of rows.
  if (refreshing_) return;
  std::vector<ShootingOriginalExportModel::AttributeRow> rows;
  for (int i = 0; i < attributes_->count(); ++i) {
    QListWidgetItem* item = attributes_->item(i);
    ShootingOriginalExportModel::AttributeRow row;
    // Relies on each item carrying the text of its row's id under Qt::UserRole, as refresh()
    // stores it. Code that adds items to this list must do the same, because the parse result is
    // dereferenced directly.
    row.id = *UUID::parse(item->data(Qt::UserRole).toString().toStdString());
    row.displayName = item->text().toStdString();
    row.enabled = item->checkState() == Qt::Checked;
    rows.push_back(std::move(row));
  }
  // Signals can arrive without a difference in order, name or check mark. Stopping here spares a
  // rebuild of the plan and another round of notices.
  if (rows == *model_->attributeRows) return;
  model_->attributeRows = std::move(rows);
  // Must follow the assignment, since the plan is to be built from the new rows and their order.
  model_->rebuildPlan();
}

// Copies the model's state into all the widgets and can be run at any time, as it depends on
// nothing but the model and what the widgets show now. refreshing_ stays set from the first line
// to the last, so an early return added in between would leave the sheet deaf to user edits.
void ShootingOriginalExportSheet::refresh() {
  refreshing_ = true;
  ShootingOriginalExportModel& m = *model_;
  const bool none = m.destinationDisplayPath->empty();
  destinationPath_->setText(none ? text("shooting.export.originals.destination.none")
                                 : QString::fromStdString(*m.destinationDisplayPath));
  destinationPath_->setForegroundRole(none ? QPalette::PlaceholderText : QPalette::WindowText);
  destinationNote_->setText(QString::fromStdString(m.destinationStatusNote->value_or("")));
  destinationNote_->setVisible(m.destinationStatusNote->has_value());

  const auto& rows = *m.attributeRows;
  // Compares the list with the model by id and check mark, position by position. After a drag or a
  // tick, rowsEdited() has already given the model what the list shows, so the usual answer is
  // that nothing differs and the list keeps its selection and scroll position.
  bool sameRows = attributes_->count() == static_cast<int>(rows.size());
  for (int i = 0; sameRows && i < attributes_->count(); ++i) {
    QListWidgetItem* item = attributes_->item(i);
    sameRows = item->data(Qt::UserRole).toString().toStdString() == rows[i].id.string() &&
               (item->checkState() == Qt::Checked) == rows[i].enabled;
  }
  if (!sameRows) {
    attributes_->clear();
    for (const auto& row : rows) {
      // Passing the list as parent appends the item and gives the list ownership; clear() deletes
      // it later.
      auto* item = new QListWidgetItem(QString::fromStdString(row.displayName), attributes_);
      item->setData(Qt::UserRole, QString::fromStdString(row.id.string()));
      // Qt::ItemIsDropEnabled is left out on purpose of the move: a dragged row can then be
      // dropped between rows but not onto one, where it would replace that row's contents.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled |
                     Qt::ItemIsSelectable);
      item->setCheckState(row.enabled ? Qt::Checked : Qt::Unchecked);
      item->setSizeHint(QSize(0, kAttributeRowHeight));
    }
  }
  attributes_->setVisible(!rows.empty());
  // Three rows give 3 * 28 + 8 = 92 pixels and six give 176. Seven would need 204, so the cap of
  // 180 applies and the list scrolls.
  attributes_->setFixedHeight(
      std::min(static_cast<int>(rows.size()) * kAttributeRowHeight + 8, kAttributeListCap));
  attributesEmpty_->setVisible(rows.empty());

  // The position of the separator in E::kSeparators is used as the combo index, the reverse of the
  // lookup in the handler.
  separator_->setCurrentIndex(static_cast<int>(
      std::find(E::kSeparators.begin(), E::kSeparators.end(), *m.separator) - E::kSeparators.begin()));
  numbering_->setCurrentIndex(static_cast<int>(*m.numberWidth) - 1);
  // Clamped as a 64-bit number before the cast, so a value too large for an int is cut to the
  // upper limit instead of wrapping. A stored 0 shows as 1. The limits are the same as the spin
  // box's range.
  startNumber_->setValue(static_cast<int>(std::clamp<std::int64_t>(*m.startNumber, 1, 999'999'999)));

  const E::Plan& plan = *m.plan;
  QStringList lines;
  lines << QString::fromStdString(
      L::format("shooting.export.originals.preview.selected", {m.selectedPhotoCount}));
  lines << QString::fromStdString(L::format("shooting.export.originals.preview.exportable",
                                            {static_cast<std::int64_t>(plan.files.size())}));
  // This line appears when at least one original is missing; the destination line below likewise
  // depends on a folder having been chosen.
  if (plan.missingOriginalCount >= 1) {
    lines << QString::fromStdString(
        L::format("shooting.export.originals.preview.missing", {plan.missingOriginalCount}));
  }
  lines << QString::fromStdString(
      L::format("shooting.export.originals.preview.bytes", {L::byteCount(plan.totalByteCount)}));
  if (!none) {
    lines << QString::fromStdString(
        L::format("shooting.export.originals.preview.destination", {*m.destinationDisplayPath}));
  }
  summary_->setText(lines.join('\n'));

  names_->clear();
  const int shown = std::min(static_cast<int>(plan.files.size()), kPreviewRows);
  for (int i = 0; i < shown; ++i) names_->addItem(QString::fromStdString(plan.files[i].destinationFileName));
  names_->setVisible(!plan.files.empty());
  namesEmpty_->setVisible(plan.files.empty());
  // With 250 planned files, 200 names are listed and this gives 50 for the line below the list.
  // With 200 or fewer it is zero or negative and the line is hidden.
  const auto hidden = static_cast<std::int64_t>(plan.files.size()) - kPreviewRows;
  truncated_->setVisible(hidden > 0);
  if (hidden > 0) {
    truncated_->setText(
        QString::fromStdString(L::format("shooting.export.originals.preview.truncated", {hidden})));
  }

  export_->setEnabled(m.canExport());
  const bool exporting = *m.isExporting;
  content_->setEnabled(!exporting);
  overlay_->setVisible(exporting);
  // All pages of the stack are visible at once, so the overlay has to be brought to the front to
  // cover the content and receive the clicks.
  if (exporting) overlay_->raise();
  // At least 1, because a QProgressBar with the range 0 to 0 shows an endless busy animation. An
  // empty plan gives the range 0 to 1 with the value 0. The text below uses the real file count.
  const auto total = std::max<std::int64_t>(static_cast<std::int64_t>(plan.files.size()), 1);
  progress_->setRange(0, static_cast<int>(total));
  progress_->setValue(static_cast<int>(std::min(*m.completedCount, total)));
  progressText_->setText(
      QString::fromStdString(L::format("shooting.export.originals.progress",
                                       {*m.completedCount, static_cast<std::int64_t>(plan.files.size())})));
  refreshing_ = false;
}

void ShootingOriginalExportSheet::showAlerts() {
  ShootingOriginalExportModel& m = *model_;
  if (*m.showErrorAlert) {
    // The flag is a one-time request. Clearing it before the box opens keeps the next pass, which
    // may come while the box is still up, from opening a second one.
    m.showErrorAlert = false;
    auto* box = new QMessageBox(QMessageBox::Warning, text("shooting.export.originals.failed.title"),
                                QString::fromStdString(*m.errorMessage), QMessageBox::NoButton, this);
    keepRoomForTitle(*box);
    box->setObjectName("exportFailedAlert");
    // The message comes from the model at run time; as plain text, characters such as "<" in it
    // are shown and not interpreted.
    box->setTextFormat(Qt::PlainText);
    box->addButton(text("shooting.export.originals.close"), QMessageBox::RejectRole);
    // open() returns at once and nobody keeps the pointer, so the box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
  }
  if (*m.showCompletionAlert) {
    m.showCompletionAlert = false;
    // After a run there is nothing more to do in the sheet: it goes now, and the message stands over the
    // window the sheet was over, where the user goes on (not over a dialog that only waits to close).
    QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Information, text("shooting.export.originals.done.title"),
                                QString::fromStdString(*m.completionMessage), QMessageBox::NoButton, over);
    keepRoomForTitle(*box);
    box->setObjectName("exportDoneAlert");
    box->setTextFormat(Qt::PlainText);
    // Copied out of the model, and then into the click handler, so the button does not depend on
    // the model's value later on.
    std::optional<std::filesystem::path> revealURL = *m.completionRevealURL;
    if (revealURL) {
      QPushButton* show = box->addButton(text("shooting.export.originals.reveal"), QMessageBox::AcceptRole);
      show->setObjectName("reveal");
      // The sheet is gone by the time the button is used: the reveal goes with the button.
      connect(show, &QPushButton::clicked, box, [reveal = reveal_, url = *revealURL] {
        // The function may be empty, and calling an empty std::function throws.
        if (reveal) reveal(url);
      });
    }
    box->addButton(text("shooting.export.originals.close"), QMessageBox::RejectRole)->setObjectName("close");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent window. Without a parent there is none to block, so the
    // box becomes modal for the application.
    box->setWindowModality(over != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Closes the sheet before the box opens, so the sheet, itself window-modal, no longer blocks
    // the window that the box belongs to. After this call just the local box is used.
    accept();
    box->open();
  }
}

}  // namespace kelmora

/*
 * Shows an attribute catalog in two columns, the attributes on the left and the picked one's name
 * and values on the right. User input goes to the model, the model signals a change, and sync
 * redraws the widgets from its state, with syncing_ keeping the redraw's own selection signals
 * from passing as user input. Focus runs both ways: a request from the model is carried out one
 * main-queue turn later, and focus that leaves a field commits the field's draft. Deletions ask
 * photoCount_ first and open an alert only when photos are affected. The model is held by
 * reference and must outlive the editor, whose destructor still calls it.
 */
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/Views/CatalogEditorStyle.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogEditing.hpp"

namespace kelmora {

namespace {

using Field = AttributeCatalogEditorModel::ErrorField;
constexpr int kAttributeColumnWidth = 230;
// Both lists keep the UUID of a row as text under this role. Rows are matched to the model by it
// and not by row number, which changes with each move.
constexpr int kIDRole = Qt::UserRole + 1;
constexpr int kEmptySymbolSize = 34;  // the 28-point symbol of the empty column

QString uiText(std::string_view key) {
  return CatalogEditorStyle::text(L::text(key));
}
QString fmt(std::string_view key, std::initializer_list<CatalogArgument> arguments) {
  return CatalogEditorStyle::text(L::format(key, arguments));
}

// Nine tenths of the label's own point size, so 10 points become 9. The error lines and the key
// hint are built on it.
QLabel* catalogCaption(QWidget* parent) {
  auto* label = CatalogEditorStyle::plainLabel(QString(), parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// Starts hidden and takes no room in its layout until showError has something to show. The colour
// is picked from the palette once, at creation.
QLabel* errorLine(QWidget* parent) {
  auto* label = catalogCaption(parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, CatalogEditorStyle::warning(palette));
  label->setPalette(palette);
  label->hide();
  return label;
}

// The visible text is in capitals; the accessible name keeps the casing of the translation.
QLabel* columnHeader(const QString& text, QWidget* parent) {
  auto* label = CatalogEditorStyle::plainLabel(text.toUpper(), parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setContentsMargins(14, 12, 14, 4);
  label->setAccessibleName(text);
  return label;
}

// The model holds at most one inline error, so each error line is offered the same one and shows
// it only when both kind and ID match. A newValue error of attribute A thus stays hidden while
// attribute B is on screen. A null label is allowed, because the rename error line exists only
// during a rename.
void showError(QLabel* label, const std::optional<AttributeCatalogEditorModel::InlineError>& error,
               const Field& field) {
  if (label == nullptr) return;
  const bool shown = error && error->field == field;
  label->setText(shown ? QStringLiteral("\u26A0 ") + CatalogEditorStyle::text(error->message) : QString());
  label->setVisible(shown);
}

// A null item gives none, so the menus can pass on the result of itemAt, which is null beside the
// rows.
std::optional<UUID> idOf(const QListWidgetItem* item) {
  if (item == nullptr) return std::nullopt;
  return UUID::parse(item->data(kIDRole).toString().toStdString());
}

// The lists keep Qt's default of single selection, so the first item is the whole selection.
std::optional<UUID> selectedID(const QListWidget* list) {
  const auto items = list->selectedItems();
  return items.isEmpty() ? std::nullopt : idOf(items.front());
}

// The flags are tested one by one instead of comparing the whole set, because on macOS the arrow
// keys carry the keypad modifier too and an exact comparison would fail there.
bool isMoveKey(const QKeyEvent* key) {
  const auto mods = key->modifiers();
  return (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods.testFlag(Qt::ControlModifier) &&
         mods.testFlag(Qt::AltModifier);
}

bool isReturn(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// setText puts the cursor at the end and drops the field's undo history. Each keystroke comes back
// here through the model and sync, so without the comparison typing in the middle of a word would
// throw the cursor to its end.
void setTextKeepingCursor(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

// What the value column shows while no attribute is picked.
QWidget* valuePlaceholder(QWidget* parent) {
  auto* placeholder = new QWidget(parent);
  auto* placeholderLayout = new QVBoxLayout(placeholder);
  placeholderLayout->setContentsMargins(24, 24, 24, 24);
  placeholderLayout->setSpacing(8);
  placeholderLayout->addStretch();
  // The symbol is drawn, not a character: a font without the glyph would show a box in its place.
  auto* symbol = new QLabel(placeholder);
  symbol->setObjectName("attributesEmptySymbol");
  // Drawn for the screen's pixel ratio to stay sharp: at a ratio of 2 the 34-point symbol is
  // backed by 68 pixels.
  symbol->setPixmap(tintedSymbolIcon("tag", symbol->palette().color(QPalette::PlaceholderText))
                        .pixmap(QSize(kEmptySymbolSize, kEmptySymbolSize), symbol->devicePixelRatioF()));
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setAccessibleName({});
  placeholderLayout->addWidget(symbol);
  auto* title = CatalogEditorStyle::plainLabel(uiText("shooting.attributes.empty.title"), placeholder);
  title->setObjectName("attributesEmptyTitle");
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  title->setAlignment(Qt::AlignCenter);
  placeholderLayout->addWidget(title);
  auto* body = CatalogEditorStyle::plainLabel(uiText("shooting.attributes.empty.body"), placeholder);
  body->setObjectName("attributesEmptyBody");
  body->setWordWrap(true);
  body->setMaximumWidth(320);
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  body->setAlignment(Qt::AlignCenter);
  body->setForegroundRole(QPalette::PlaceholderText);
  // A wrapped label placed with an alignment is given the height it needs at the column's whole width,
  // one line, and clipped: it is centred between stretches instead, as wide as it may be.
  auto* centred = new QHBoxLayout;
  centred->addStretch(0);
  centred->addWidget(body, 1);
  centred->addStretch(0);
  placeholderLayout->addLayout(centred);
  placeholderLayout->addStretch();
  return placeholder;
}

}  // namespace

// Both columns have to be built before the first sync at the end, which touches widgets of either
// one. That call fills the editor from the model's present state; later ones come from the model's
// change signal.
ShootingAttributeCatalogEditor::ShootingAttributeCatalogEditor(AttributeCatalogEditorModel& model,
                                                               PhotoCount photoCount, QWidget* parent)
    : QWidget(parent), model_(model), photoCount_(std::move(photoCount)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // This line spans both columns and is set from outside through setErrorText. The model's inline
  // errors have lines of their own next to their fields.
  errorLabel_ = CatalogEditorStyle::plainLabel(QString(), this);
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(14, 8, 14, 8);
  QPalette danger = errorLabel_->palette();
  danger.setColor(QPalette::WindowText, CatalogEditorStyle::danger(danger));
  errorLabel_->setPalette(danger);
  errorLabel_->hide();
  outer->addWidget(errorLabel_);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(0);
  auto* attributeColumn = new QWidget(this);
  attributeColumn->setFixedWidth(kAttributeColumnWidth);
  attributeColumn->setAutoFillBackground(true);
  QPalette columnPalette = attributeColumn->palette();
  QColor base = columnPalette.color(QPalette::Base);
  base.setAlphaF(0.5);
  columnPalette.setColor(QPalette::Window, base);
  attributeColumn->setPalette(columnPalette);
  buildAttributeColumn(attributeColumn);
  columns->addWidget(attributeColumn);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  columns->addWidget(divider);
  auto* valueColumn = new QWidget(this);
  buildValueColumn(valueColumn);
  columns->addWidget(valueColumn, 1);
  outer->addLayout(columns, 1);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  outer->addWidget(rule);
  auto* hint = catalogCaption(this);
  hint->setText(uiText("shooting.attributes.editor.keys_hint"));
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setContentsMargins(14, 8, 14, 8);
  // Caps the wrapped hint at two lines plus its margins of 8 above and below: a line spacing of 17
  // gives 2 * 17 + 16 = 50.
  hint->setMaximumHeight(hint->fontMetrics().lineSpacing() * 2 + 16);
  outer->addWidget(hint);

  // Announcements of the model land here: screen readers follow the accessible name of a status label
  // (Qt 6.4 has no announcement event of its own).
  status_ = new QLabel(this);
  status_->setObjectName("announcements");
  // The label takes no room on screen but has to be a real widget, since the accessibility event
  // needs an object to refer to.
  status_->setFixedSize(0, 0);
  // The lambda holds this, so the destructor has to take the announcer back from the model.
  model_.setAnnouncer([this](const std::string& text) {
    status_->setAccessibleName(CatalogEditorStyle::text(text));
    QAccessibleEvent event(status_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  });

  newShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
  undoShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
  redoShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
  // Window-wide, so the keys work wherever focus sits in the window. syncShortcuts switches undo
  // and redo on and off; the key for a new attribute stays enabled.
  for (auto* shortcut : {newShortcut_, undoShortcut_, redoShortcut_})
    shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(newShortcut_, &QShortcut::activated, this, [this] { model_.beginNewAttribute(); });
  QObject::connect(undoShortcut_, &QShortcut::activated, this, [this] { model_.undo(); });
  QObject::connect(redoShortcut_, &QShortcut::activated, this, [this] { model_.redo(); });

  // Watched for the whole application, because a draft has to be committed also when focus goes to
  // a widget this editor doesn't own, such as a button of the sheet around it.
  focusConnection_ = QObject::connect(qApp, &QApplication::focusChanged, this,
                                      [this](QWidget*, QWidget* now) { focusChanged(now); });
  // The model sends this signal at the end of an operation, despite its name, so sync already
  // reads the new state.
  modelChanges_ = model_.objectWillChange().subscribe([this] { sync(); });
  sync();
}

// The focus connection is cut by hand before the base class tears down the child widgets: that can
// move focus, and the lambda would then use members that are already destroyed. The announcer is
// cleared because the model lives on and would call into a dead view.
ShootingAttributeCatalogEditor::~ShootingAttributeCatalogEditor() {
  QObject::disconnect(focusConnection_);
  model_.setAnnouncer({});
}

void ShootingAttributeCatalogEditor::buildAttributeColumn(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(columnHeader(uiText("shooting.attributes.assign.title"), column));

  attributeList_ = new QListWidget(column);
  attributeList_->setObjectName("attributeList");
  attributeList_->setAccessibleName(uiText("shooting.attributes.assign.title"));
  attributeList_->setFrameShape(QFrame::NoFrame);
  // Lets the column's half-transparent tint show behind the rows.
  attributeList_->viewport()->setAutoFillBackground(false);
  attributeList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter sees the list's key presses before the list does, which is how Return, Delete and
  // the move keys get their meaning in eventFilter.
  attributeList_->installEventFilter(this);
  layout->addWidget(attributeList_, 1);
  // Selection, not the current item: a list that takes focus makes its first row current without
  // selecting it, and that must not select an attribute.
  QObject::connect(attributeList_, &QListWidget::itemSelectionChanged, this, [this] {
    // A rebuild in syncAttributes clears the rows and then restores the selection. Without this
    // check the empty moment in between would reach the model as the user deselecting the
    // attribute.
    if (!syncing_) model_.select(selectedID(attributeList_));
  });
  QObject::connect(attributeList_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { attributeMenu(at); });

  // Has the same stretch as the list above it. syncAttributes shows one of the two at a time, so
  // they take turns in the same space.
  attributesEmpty_ =
      CatalogEditorStyle::plainLabel(uiText("shooting.attributes.catalog.empty.short"), column);
  attributesEmpty_->setForegroundRole(QPalette::PlaceholderText);
  attributesEmpty_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  attributesEmpty_->setContentsMargins(14, 0, 14, 0);
  layout->addWidget(attributesEmpty_, 1);

  auto* area = new QWidget(column);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(10, 10, 10, 10);
  areaLayout->setSpacing(4);
  newAttributeButton_ = new QPushButton(area);
  newAttributeButton_->setObjectName("newAttributeButton");
  newAttributeButton_->setFlat(true);
  // Inside a dialog Return in a field would otherwise press it.
  newAttributeButton_->setAutoDefault(false);
  newAttributeButton_->setStyleSheet(
      "QPushButton { border: 1px dashed palette(mid); border-radius: 7px; padding: 6px 8px; text-align: "
      "left; }");
  // The hint shows the key as this desktop writes it.
  const QString keys = QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
  newAttributeButton_->setText(QStringLiteral("+  ") + uiText("shooting.attributes.new.button") +
                               QStringLiteral("    ") + keys);
  newAttributeButton_->setAccessibleName(uiText("shooting.attributes.new.button"));
  QObject::connect(newAttributeButton_, &QPushButton::clicked, this, [this] { model_.beginNewAttribute(); });
  areaLayout->addWidget(newAttributeButton_);
  // Shares the area with the button above: while an attribute is being added the field is shown,
  // otherwise the button.
  newAttributeField_ = new QLineEdit(area);
  newAttributeField_->setObjectName("newAttributeField");
  newAttributeField_->setPlaceholderText(uiText("shooting.attributes.new.name"));
  newAttributeField_->setAccessibleName(uiText("shooting.attributes.new.name"));
  newAttributeField_->installEventFilter(this);
  // textEdited is sent for the user's typing but not for setText, so when sync fills the field the
  // draft isn't written back to the model. The other fields rely on this too.
  QObject::connect(newAttributeField_, &QLineEdit::textEdited, this,
                   [this](const QString& text) { model_.setNewAttributeDraft(text.toStdString()); });
  QObject::connect(newAttributeField_, &QLineEdit::returnPressed, this,
                   [this] { model_.commitNewAttribute(); });
  areaLayout->addWidget(newAttributeField_);
  newAttributeError_ = errorLine(area);
  areaLayout->addWidget(newAttributeError_);
  layout->addWidget(area);
}

// The order of adding fixes the page numbers that syncValues uses: 0 is the placeholder, 1 the
// content.
void ShootingAttributeCatalogEditor::buildValueColumn(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  valueStack_ = new QStackedWidget(column);
  layout->addWidget(valueStack_);

  valueStack_->addWidget(valuePlaceholder(valueStack_));

  auto* content = new QWidget(valueStack_);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  buildNameRow(content, contentLayout);
  buildValueList(content, contentLayout);
  buildNewValueArea(content, contentLayout);
  valueStack_->addWidget(content);
}

void ShootingAttributeCatalogEditor::buildNameRow(QWidget* content, QVBoxLayout* contentLayout) {
  auto* nameRow = new QHBoxLayout;
  nameRow->setContentsMargins(16, 14, 16, 0);
  nameRow->setSpacing(10);
  auto* nameLabel = CatalogEditorStyle::plainLabel(uiText("shooting.attributes.name"), content);
  nameLabel->setForegroundRole(QPalette::PlaceholderText);
  nameRow->addWidget(nameLabel);
  nameField_ = new QLineEdit(content);
  nameField_->setObjectName("attributeNameField");
  nameField_->setPlaceholderText(uiText("shooting.attributes.name"));
  nameField_->installEventFilter(this);
  QObject::connect(nameField_, &QLineEdit::textEdited, this,
                   [this](const QString& text) { model_.setAttributeNameDraft(text.toStdString()); });
  // Focus moves on to the new value only after the name was accepted; a refused one keeps the user
  // in this field, beside its error line.
  QObject::connect(nameField_, &QLineEdit::returnPressed, this, [this] {
    if (model_.commitAttributeName()) moveFocus(FocusTarget::newValue);
  });
  nameRow->addWidget(nameField_, 1);
  contentLayout->addLayout(nameRow);
  nameError_ = errorLine(content);
  nameError_->setContentsMargins(16, 2, 16, 0);
  contentLayout->addWidget(nameError_);
  auto* valuesHeader = columnHeader(uiText("shooting.attributes.values.title"), content);
  // Replaces the header's usual left margin of 14 with 16, in line with the name row above and the
  // new-value field below.
  valuesHeader->setContentsMargins(16, 12, 14, 4);
  contentLayout->addWidget(valuesHeader);
}

void ShootingAttributeCatalogEditor::buildValueList(QWidget* content, QVBoxLayout* contentLayout) {
  valueList_ = new QListWidget(content);
  valueList_->setObjectName("valueList");
  valueList_->setFrameShape(QFrame::NoFrame);
  valueList_->setContextMenuPolicy(Qt::CustomContextMenu);
  valueList_->installEventFilter(this);
  QObject::connect(valueList_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!syncing_) model_.setSelectedValueID(selectedID(valueList_));
  });
  // The double-clicked row is made the model's selection first, because beginRenameSelectedValue
  // takes no ID and works on that selection.
  QObject::connect(valueList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    model_.setSelectedValueID(idOf(item));
    model_.beginRenameSelectedValue();
  });
  QObject::connect(valueList_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { valueMenu(at); });
  contentLayout->addWidget(valueList_, 1);
  // A child of the viewport and not part of a layout, so it floats over the empty list. It lets
  // the mouse through to the list, and syncValues has to adjust its size by hand.
  valuesEmpty_ =
      CatalogEditorStyle::plainLabel(uiText("shooting.attributes.values.empty"), valueList_->viewport());
  valuesEmpty_->setForegroundRole(QPalette::PlaceholderText);
  valuesEmpty_->setContentsMargins(16, 6, 16, 6);
  valuesEmpty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  valuesEmpty_->move(0, 0);
}

void ShootingAttributeCatalogEditor::buildNewValueArea(QWidget* content, QVBoxLayout* contentLayout) {
  auto* newValueArea = new QVBoxLayout;
  newValueArea->setContentsMargins(16, 6, 16, 12);
  newValueArea->setSpacing(4);
  auto* newValueRow = new QHBoxLayout;
  newValueRow->setSpacing(8);
  newValueField_ = new QLineEdit(content);
  newValueField_->setObjectName("newValueField");
  newValueField_->installEventFilter(this);
  QObject::connect(newValueField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Drafts are stored under the attribute's ID, so the text stays with the attribute that was
    // shown while it was typed. Without a selection there is nothing to store it under.
    if (const auto& id = model_.selectedAttributeID()) model_.setValueDraft(text.toStdString(), *id);
  });
  QObject::connect(newValueField_, &QLineEdit::returnPressed, this, [this] { submitNewValue(); });
  newValueRow->addWidget(newValueField_, 1);
  auto* returnHint = CatalogEditorStyle::plainLabel(uiText("shooting.attributes.value.return_hint"), content);
  returnHint->setForegroundRole(QPalette::PlaceholderText);
  // Fixed at its own width, which leaves the rest of the row to the field.
  returnHint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  newValueRow->addWidget(returnHint);
  newValueArea->addLayout(newValueRow);
  newValueError_ = errorLine(content);
  newValueArea->addWidget(newValueError_);
  contentLayout->addLayout(newValueArea);
}

// Visibility follows whether a text is given at all; passing none hides the line and returns its
// room to the columns.
void ShootingAttributeCatalogEditor::setErrorText(const std::optional<QString>& text) {
  errorLabel_->setText(text.value_or(QString()));
  errorLabel_->setVisible(text.has_value());
}

// The answer is null for renameValue while no rename is open, since that field is created and
// removed with its row. Callers have to check.
QWidget* ShootingAttributeCatalogEditor::control(FocusTarget target) const {
  switch (target) {
    case FocusTarget::attributeList:
      return attributeList_;
    case FocusTarget::newAttribute:
      return newAttributeField_;
    case FocusTarget::attributeName:
      return nameField_;
    case FocusTarget::valueList:
      return valueList_;
    case FocusTarget::newValue:
      return newValueField_;
    case FocusTarget::renameValue:
      return renameField_.data();
  }
  return nullptr;
}

// The reverse of control(). The null check matters when nothing has focus and no rename is open:
// the null widget would otherwise equal the missing rename field and be reported as renameValue.
std::optional<ShootingAttributeCatalogEditor::FocusTarget> ShootingAttributeCatalogEditor::targetOf(
    QWidget* widget) const {
  for (auto target : {FocusTarget::attributeList, FocusTarget::newAttribute, FocusTarget::attributeName,
                      FocusTarget::valueList, FocusTarget::newValue, FocusTarget::renameValue}) {
    QWidget* candidate = control(target);
    if (candidate != nullptr && widget == candidate) return target;
  }
  return std::nullopt;
}

// True for all targets but the two lists; having no target counts as being outside text.
bool ShootingAttributeCatalogEditor::isTextTarget(std::optional<FocusTarget> target) const {
  return target && *target != FocusTarget::attributeList && *target != FocusTarget::valueList;
}

// Acts on the first showing only, so that hiding and showing the editor again doesn't move focus.
// With no editable attribute the user starts in the field for a new one, otherwise in the field
// for a new value.
void ShootingAttributeCatalogEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  if (LiveShootingAttributeCatalogEditing::editable(model_.catalog()).empty()) {
    model_.beginNewAttribute();
  } else {
    model_.setFocusRequest(FocusTarget::newValue);
  }
}

// Setting focus or selection during the redraw can reach the model, whose change signal would lead
// back here. The flag turns such a nested call away, so a list is never rebuilt while it is being
// filled. The focus request is looked at last, when the widgets it may refer to exist.
void ShootingAttributeCatalogEditor::sync() {
  if (syncing_) return;
  syncing_ = true;
  syncAttributes();
  syncValues();
  syncShortcuts();
  syncing_ = false;
  if (model_.focusRequest()) scheduleFocusRequest();
}

// Lists the editable attributes only; others in the catalog have no row here.
void ShootingAttributeCatalogEditor::syncAttributes() {
  const auto editable = LiveShootingAttributeCatalogEditing::editable(model_.catalog());
  // A fingerprint of what the rows show: ID, name and number of values, in row order, with a null
  // character closing each entry. Giving an attribute with 2 values a third one turns its 2 into a
  // 3 and rebuilds the list. Typing a draft leaves it equal, so the rows and the scroll position
  // stay as they are.
  QString signature;
  for (const auto& attribute : editable) {
    signature += CatalogEditorStyle::text(attribute.attributeID.string() + attribute.displayName) +
                 QString::number(attribute.values.size()) + QChar(0);
  }
  if (signature != attributeSignature_) {
    attributeSignature_ = signature;
    attributeList_->clear();
    for (const auto& attribute : editable) {
      auto* item = new QListWidgetItem(attributeList_);
      const QString count =
          CatalogEditorStyle::text(L::attributeValueCount(std::int64_t(attribute.values.size())));
      item->setText(CatalogEditorStyle::text(attribute.displayName) + QStringLiteral("  \u00B7  ") + count);
      item->setData(kIDRole, CatalogEditorStyle::text(attribute.attributeID.string()));
      item->setData(Qt::AccessibleTextRole,
                    CatalogEditorStyle::text(attribute.displayName) + QStringLiteral(", ") + count);
    }
  }
  // Done on each sync, rebuilt or not, because the model's selection can change while the rows
  // stay the same. If no row matches, both the current item and the selection are cleared.
  QListWidgetItem* current = nullptr;
  for (int row = 0; row < attributeList_->count(); ++row) {
    if (idOf(attributeList_->item(row)) == model_.selectedAttributeID()) current = attributeList_->item(row);
  }
  attributeList_->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
  if (current == nullptr) attributeList_->clearSelection();

  // The text for an empty catalog gives way as soon as the new-attribute field opens, although the
  // list still has no rows.
  const bool showList = !editable.empty() || model_.isAddingAttribute();
  attributeList_->setVisible(showList);
  attributesEmpty_->setVisible(!showList);
  newAttributeButton_->setVisible(!model_.isAddingAttribute());
  newAttributeField_->setVisible(model_.isAddingAttribute());
  setTextKeepingCursor(newAttributeField_, CatalogEditorStyle::text(model_.newAttributeDraft()));
  showError(newAttributeError_, model_.inlineError(), Field::newAttribute());
}

// Fills the right column for the selected attribute: first the fields with their drafts and
// errors, then the rows if their fingerprint changed, then the open rename and the selection.
void ShootingAttributeCatalogEditor::syncValues() {
  const auto* selected = model_.selectedAttribute();
  valueStack_->setCurrentIndex(selected == nullptr ? 0 : 1);
  if (selected == nullptr) {
    // The fingerprint has to go together with the rows. If it stayed, picking the same attribute
    // again would match it, skip the rebuild and leave the list empty.
    valueSignature_.clear();
    valueList_->clear();
    return;
  }
  const QString name = CatalogEditorStyle::text(selected->displayName);
  nameField_->setAccessibleName(fmt("shooting.attributes.name_of", {selected->displayName}));
  setTextKeepingCursor(nameField_, CatalogEditorStyle::text(model_.attributeNameDraft()));
  showError(nameError_, model_.inlineError(), Field::attributeName());
  valueList_->setAccessibleName(fmt("shooting.attributes.values.of", {selected->displayName}));
  const QString placeholder = fmt("shooting.attributes.value.new.for", {selected->displayName});
  newValueField_->setPlaceholderText(placeholder);
  newValueField_->setAccessibleName(placeholder);
  setTextKeepingCursor(newValueField_, CatalogEditorStyle::text(model_.valueDraft(selected->attributeID)));
  showError(newValueError_, model_.inlineError(), Field::newValue(selected->attributeID));

  const auto values = inCatalogOrder(selected->values);
  // The fingerprint takes in the attribute, its values in order and the value being renamed.
  // Starting or ending a rename therefore rebuilds the rows, which is what creates and removes the
  // rename field. The rename draft is left out on purpose of that: a rebuild at each keystroke
  // would destroy the field under the cursor.
  QString signature = CatalogEditorStyle::text(selected->attributeID.string());
  for (const auto& value : values)
    signature += CatalogEditorStyle::text(value.valueID.string() + value.displayName) + QChar(0);
  if (model_.renamingValueID())
    signature += CatalogEditorStyle::text("rename:" + model_.renamingValueID()->string());
  if (signature != valueSignature_) {
    valueSignature_ = signature;
    // The list keeps focus when the rename field in it goes.
    if (renameField_ && renameField_->hasFocus()) valueList_->setFocus();
    valueList_->clear();
    // Qt may delete the old row widget only later, after clear() has returned. Dropping the
    // pointers now keeps the code below from taking the old field for the current one.
    renameField_.clear();
    renameError_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto& value = values[i];
      auto* item = new QListWidgetItem(valueList_);
      const QString shown =
          value.displayName.empty() ? QStringLiteral(" ") : CatalogEditorStyle::text(value.displayName);
      // Rows are numbered from 1, so index 0 with the name Red reads "1.  Red". The name is filled
      // in last, so a "%1" inside a name is not taken for a placeholder.
      item->setText(QStringLiteral("%1.  %2").arg(i + 1).arg(shown));
      item->setData(kIDRole, CatalogEditorStyle::text(value.valueID.string()));
      item->setData(Qt::AccessibleTextRole, shown);
      if (model_.renamingValueID() == value.valueID) {
        auto* editor = new QWidget;
        auto* editorLayout = new QVBoxLayout(editor);
        editorLayout->setContentsMargins(28, 2, 4, 2);
        editorLayout->setSpacing(2);
        renameField_ = new QLineEdit(editor);
        renameField_->setObjectName("renameField");
        renameField_->setPlaceholderText(uiText("shooting.attributes.value.name"));
        renameField_->installEventFilter(this);
        QObject::connect(renameField_.data(), &QLineEdit::textEdited, this,
                         [this](const QString& text) { model_.setRenameDraft(text.toStdString()); });
        // As with the attribute's name, focus moves on only after the new name was accepted.
        QObject::connect(renameField_.data(), &QLineEdit::returnPressed, this, [this] {
          if (model_.commitRename()) moveFocus(FocusTarget::valueList);
        });
        editorLayout->addWidget(renameField_);
        renameError_ = errorLine(editor);
        editorLayout->addWidget(renameError_);
        // The item widget lies on top of its item, whose own text would show behind the field.
        item->setText(QString());
        valueList_->setItemWidget(item, editor);
        // A row doesn't follow the height of its widget by itself, so it is given the editor's
        // size.
        item->setSizeHint(editor->sizeHint());
      }
    }
  }
  // The field exists only if the last rebuild saw a rename, and the end of a rename changes the
  // fingerprint and removes the field. That is why the ID can be dereferenced here without a
  // check.
  if (renameField_) {
    setTextKeepingCursor(renameField_, CatalogEditorStyle::text(model_.renameDraft()));
    showError(renameError_, model_.inlineError(), Field::renameValue(*model_.renamingValueID()));
    // The error line coming or going changes the editor's height, so the row's size is renewed on
    // each sync. The row is found by the position of its widget in the viewport.
    if (auto* item = valueList_->itemAt(renameField_->parentWidget()->pos())) {
      item->setSizeHint(renameField_->parentWidget()->sizeHint());
    }
  }
  // Matched by ID on each sync, as in syncAttributes, since a rebuild has thrown the former items
  // away.
  QListWidgetItem* current = nullptr;
  for (int row = 0; row < valueList_->count(); ++row) {
    if (idOf(valueList_->item(row)) == model_.selectedValueID()) current = valueList_->item(row);
  }
  valueList_->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
  if (current == nullptr) valueList_->clearSelection();
  valuesEmpty_->setVisible(values.empty());
  valuesEmpty_->adjustSize();
}

// In a text field the undo keys belong to the typing, and an enabled window shortcut would take
// them first. The result depends on the model's stacks and on focus, so this runs after each full
// sync and each handled focus change.
void ShootingAttributeCatalogEditor::syncShortcuts() {
  const bool inText = isTextTarget(focus_);
  undoShortcut_->setEnabled(model_.canUndo() && !inText);
  redoShortcut_->setEnabled(model_.canRedo() && !inText);
}

// Several syncs can pass while the model's request is still set; the flag lets only the first of
// them queue a move. The target is copied now, and the guard covers an editor that is destroyed
// before its turn comes.
void ShootingAttributeCatalogEditor::scheduleFocusRequest() {
  if (focusScheduled_) return;
  focusScheduled_ = true;
  const auto target = *model_.focusRequest();
  // One turn later, so a field opened by this very change is on screen when it takes focus.
  DispatchQueue::main().async([guard = QPointer<ShootingAttributeCatalogEditor>(this), target] {
    if (!guard) return;
    guard->focusScheduled_ = false;
    guard->moveFocus(target);
    // Makes the request one-shot: if it stayed set, the next sync would pull focus back to the
    // same place.
    guard->model_.setFocusRequest(std::nullopt);
  });
}

// Does nothing for no target or for one without a widget. Normally setFocus leads to focusChanged
// before it returns, and focus_ then already equals the target. Only when no such event came does
// the block below run the same steps in its place.
void ShootingAttributeCatalogEditor::moveFocus(std::optional<FocusTarget> target) {
  QWidget* widget = target ? control(*target) : nullptr;
  if (widget != nullptr) {
    widget->setFocus(Qt::OtherFocusReason);
    // Offscreen and unfocused windows give no focus events; keep our own state in step anyway.
    if (focus_ != target) {
      const auto from = focus_;
      focus_ = target;
      handleFocusChange(from, target);
    }
  }
}

void ShootingAttributeCatalogEditor::focusChanged(QWidget* now) {
  // A widget of another window, such as an alert, is ignored, so focus_ keeps the last place in
  // this window. Null passes and counts as focus on none of the targets.
  if (now != nullptr && now->window() != window()) return;
  const auto target = targetOf(now);
  if (target == focus_) return;
  // focus_ is updated before the commit, because the commit can cause a sync, and syncShortcuts
  // has to see the new place by then.
  const auto from = focus_;
  focus_ = target;
  handleFocusChange(from, target);
}

// Closes what was open in the field that focus has left. Both moveFocus and focusChanged end here,
// so a draft is treated alike whether the move came from the mouse, a key or the model.
void ShootingAttributeCatalogEditor::handleFocusChange(std::optional<FocusTarget> from,
                                                       std::optional<FocusTarget> to) {
  // When the rename was already ended, focus can still leave its field afterwards; the second
  // condition keeps that from committing again.
  if (from == FocusTarget::renameValue && model_.renamingValueID()) {
    // A refused rename shows its error in the field (the model reports it); nothing is written before the
    // save.
    (void)model_.commitRename();
  } else if (from == FocusTarget::attributeName) {
    // As the rename above: the model shows a refused name in its field.
    (void)model_.commitAttributeName();
  } else if (from == FocusTarget::newAttribute && model_.isAddingAttribute()) {
    // A name of blanks alone counts as empty and is not committed. The field then closes only if
    // focus went to another target of the editor; if it went elsewhere, as when the window loses
    // focus, the field stays open.
    if (!QString::fromStdString(model_.newAttributeDraft()).trimmed().isEmpty()) {
      model_.commitNewAttribute();
    } else if (to) {
      model_.cancelNewAttribute();
    }
  }
  syncShortcuts();
}

// The answer is true when there was nothing to add, so Return in a blank field goes on to a new
// attribute, while Return after a text keeps the user here for the next value. Typing Red, Return,
// Blue, Return and Return again enters two values and then opens the new-attribute field.
void ShootingAttributeCatalogEditor::submitNewValue() {
  if (model_.addValueFromDraft()) {
    model_.beginNewAttribute();
  } else {
    moveFocus(FocusTarget::newValue);
  }
}

// Escape takes two steps: with a draft such as "Re" the first press only clears it, and the
// second, in the now empty field, moves to the value list.
void ShootingAttributeCatalogEditor::escapeNewValue() {
  const auto* selected = model_.selectedAttribute();
  if (selected != nullptr && !model_.valueDraft(selected->attributeID).empty()) {
    model_.clearValueDraft();
    return;
  }
  // The list's keys for moving, renaming and deleting work on the model's selection, so the list
  // is not entered without one if there are values. The last value is picked, the row nearest to
  // the field.
  if (selected != nullptr && !model_.selectedValueID()) {
    const auto values = inCatalogOrder(selected->values);
    if (!values.empty()) model_.setSelectedValueID(values.back().valueID);
  }
  moveFocus(FocusTarget::valueList);
}

// Returning true swallows the key, so neither the widget nor the dialog around it acts on it.
// Escape in a field therefore ends that field's edit and doesn't cancel the whole sheet. Keys that
// no branch takes go on as usual.
bool ShootingAttributeCatalogEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool escape = key->key() == Qt::Key_Escape;
  const bool deleteKey = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace;
  if (watched == attributeList_) {
    if (isMoveKey(key)) {
      model_.moveSelectedAttribute(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
    if (isReturn(key) && key->modifiers() == Qt::NoModifier) {
      // With nothing selected there is no name to edit, and the key is left to the list.
      if (model_.selectedAttribute() == nullptr) return false;
      moveFocus(FocusTarget::attributeName);
      return true;
    }
    // The key is swallowed even without a selection, so it has no second meaning further up.
    if (deleteKey && key->modifiers() == Qt::NoModifier) {
      if (const auto& id = model_.selectedAttributeID()) requestDeleteAttribute(*id);
      return true;
    }
  } else if (watched == valueList_) {
    const auto* selected = model_.selectedAttribute();
    if (isMoveKey(key)) {
      model_.moveSelectedValue(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
    if (isReturn(key) && key->modifiers() == Qt::NoModifier) {
      // Without values, or with a rename already open, Return is left to the list.
      if (selected == nullptr || selected->values.empty() || model_.renamingValueID()) return false;
      model_.beginRenameSelectedValue();
      return true;
    }
    if (deleteKey && key->modifiers() == Qt::NoModifier) {
      // Nothing is deleted during a rename, so Backspace in the list can't remove the value whose
      // name is being edited.
      if (selected != nullptr && model_.selectedValueID() && !model_.renamingValueID()) {
        requestDeleteValue(selected->attributeID, *model_.selectedValueID());
      }
      return true;
    }
  } else if (escape && watched == newAttributeField_) {
    model_.cancelNewAttribute();
    return true;
  } else if (escape && watched == nameField_) {
    // The draft has to be reverted before focus moves, because leaving the name field commits
    // whatever draft it holds.
    model_.revertAttributeName();
    moveFocus(FocusTarget::attributeList);
    return true;
  } else if (escape && watched == newValueField_) {
    escapeNewValue();
    return true;
  } else if (escape && watched == renameField_.data()) {
    // Cancelled before focus moves, for the same reason: handleFocusChange would commit a rename
    // that is still open.
    model_.cancelRename();
    moveFocus(FocusTarget::valueList);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The ID is looked up again among the editable attributes, so one that is gone or not editable is
// left alone. The alert appears only if photos carry the attribute: a count of 0, which also
// stands for a missing photoCount_, deletes at once, and a count of 3 asks first and names the 3.
void ShootingAttributeCatalogEditor::requestDeleteAttribute(const UUID& attributeID) {
  const auto editable = LiveShootingAttributeCatalogEditing::editable(model_.catalog());
  auto it = std::find_if(editable.begin(), editable.end(),
                         [&](const auto& attribute) { return attribute.attributeID == attributeID; });
  if (it == editable.end()) return;
  const std::int64_t count = photoCount_ ? photoCount_(attributeID, std::nullopt) : 0;
  if (count == 0) {
    model_.deleteAttribute(attributeID);
    return;
  }
  askToDelete(CatalogEditorStyle::text("attr-" + attributeID.string()),
              uiText("shooting.attributes.delete.attribute.title"),
              fmt("shooting.attributes.delete.attribute.message", {it->displayName, count}),
              [this, attributeID] { model_.deleteAttribute(attributeID); });
}

// The same rule for a single value, counting just the photos with that value. The pointers lead
// into the model's catalog and hold only until it changes, so the name goes into the message now
// and the action keeps nothing but the ID.
void ShootingAttributeCatalogEditor::requestDeleteValue(const UUID& attributeID, const UUID& valueID) {
  const LiveShootingAttribute* attribute = nullptr;
  for (const auto& candidate : model_.catalog()) {
    if (candidate.attributeID == attributeID) attribute = &candidate;
  }
  const auto* value = attribute == nullptr ? nullptr : attribute->value(valueID);
  if (value == nullptr) return;
  const std::int64_t count = photoCount_ ? photoCount_(attributeID, valueID) : 0;
  if (count == 0) {
    model_.deleteValue(valueID);
    return;
  }
  askToDelete(CatalogEditorStyle::text("val-" + valueID.string()),
              uiText("shooting.attributes.delete.value.title"),
              fmt("shooting.attributes.delete.value.message", {value->displayName, count}),
              [this, valueID] { model_.deleteValue(valueID); });
}

// Opens the question and returns at once; the action runs later, or not at all. One question
// stands at a time: an earlier alert is discarded, and deleteID_ names what the open one is about
// until it finishes.
void ShootingAttributeCatalogEditor::askToDelete(QString id, QString title, QString message,
                                                 std::function<void()> action) {
  if (deleteAlert_) deleteAlert_->deleteLater();
  deleteID_ = std::move(id);
  auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
  keepRoomForTitle(*alert);
  alert->setTextFormat(Qt::PlainText);
  setPlainInformativeText(*alert, message);
  alert->setWindowModality(Qt::WindowModal);
  auto* confirm = alert->addButton(uiText("common.delete"), QMessageBox::DestructiveRole);
  auto* cancel = alert->addButton(uiText("common.cancel"), QMessageBox::RejectRole);
  // Return takes the way out: deleting is the destructive choice.
  alert->setDefaultButton(cancel);
  alert->setEscapeButton(cancel);
  deleteAlert_ = alert;
  QObject::connect(alert, &QMessageBox::finished, this, [this, alert, confirm, action = std::move(action)] {
    // Escape and closing the alert count as cancelling, since only the delete button lets the
    // action run.
    const bool confirmed = alert->clickedButton() == confirm;
    deleteID_.reset();
    alert->deleteLater();
    if (!confirmed) return;
    // After the alert has handed focus back to the window, so the list can take it.
    DispatchQueue::main().async([guard = QPointer<ShootingAttributeCatalogEditor>(this), action] {
      if (guard) action();
    });
  });
  alert->open();
}

// A click beside the rows gives no item and so no menu. The actions hold the ID and not the item,
// because selecting or moving can rebuild the rows and delete the item.
void ShootingAttributeCatalogEditor::attributeMenu(const QPoint& at) {
  const auto id = idOf(attributeList_->itemAt(at));
  if (!id) return;
  QMenu menu(this);
  menu.addAction(uiText("shooting.attributes.rename"), this, [this, id] {
    model_.select(id);
    moveFocus(FocusTarget::attributeName);
  });
  menu.addAction(uiText("shooting.attributes.move_up"), this, [this, id] {
    // The move works on the model's selection, so the clicked attribute is selected first. An
    // offset of -1 is one place up, 1 one place down.
    model_.select(id);
    model_.moveSelectedAttribute(-1);
  });
  menu.addAction(uiText("shooting.attributes.move_down"), this, [this, id] {
    model_.select(id);
    model_.moveSelectedAttribute(1);
  });
  menu.addSeparator();
  // Deleting goes by ID, so the selection is left as it is until the question is answered.
  menu.addAction(uiText("common.delete"), this, [this, id] { requestDeleteAttribute(*id); });
  // A scroll area reports the click in viewport coordinates, so the viewport does the mapping to
  // the screen. exec returns only after the menu has closed, which is why the menu can live on the
  // stack.
  menu.exec(attributeList_->viewport()->mapToGlobal(at));
}

// The attribute's ID is taken along with the value's when the menu opens, so a deletion asks about
// the very pair that was clicked.
void ShootingAttributeCatalogEditor::valueMenu(const QPoint& at) {
  const auto id = idOf(valueList_->itemAt(at));
  const auto attributeID = model_.selectedAttributeID();
  if (!id || !attributeID) return;
  QMenu menu(this);
  menu.addAction(uiText("shooting.attributes.rename"), this, [this, id] {
    model_.setSelectedValueID(id);
    model_.beginRenameSelectedValue();
  });
  menu.addAction(uiText("shooting.attributes.move_up"), this, [this, id] {
    // As in the attribute menu, the clicked row becomes the selection before a command that takes
    // no ID.
    model_.setSelectedValueID(id);
    model_.moveSelectedValue(-1);
  });
  menu.addAction(uiText("shooting.attributes.move_down"), this, [this, id] {
    model_.setSelectedValueID(id);
    model_.moveSelectedValue(1);
  });
  menu.addSeparator();
  menu.addAction(uiText("common.delete"), this,
                 [this, id, attributeID] { requestDeleteValue(*attributeID, *id); });
  menu.exec(valueList_->viewport()->mapToGlobal(at));
}

}  // namespace kelmora

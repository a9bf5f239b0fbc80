/*
 * Builds a modal sheet around a working copy of one shooting's attributes: a header row with the
 * title and buttons above the catalog editor, which works on the model the sheet owns. Cancel,
 * Escape and the window's close button all lead to the buttons' requestCancel, while the save
 * button and the shortcuts lead to persistAndDismiss. The sheet then leaves through done(),
 * because reject() is overridden to ask first.
 */
#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/CatalogEditor/ShootingAttributeCatalogAccess.hpp"
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"
#include "Mac/CatalogEditor/Views/CatalogEditorStyle.hpp"
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"
#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

constexpr QSize kMinimumSize(680, 520);
constexpr QSize kIdealSize(760, 600);

QLabel* titleLabel(const QString& text, QWidget* parent) {
  auto* label = CatalogEditorStyle::plainLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 1.25);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

}  // namespace

// The shooting is read once, here. If it is not found, the model starts from an empty attribute
// list, the header shows no name and the editor gets an empty count function.
ShootingAttributeEditorSheet::ShootingAttributeEditorSheet(ShootingAttributeCatalogAccess& catalogs,
                                                           const UUID& sessionID,
                                                           std::function<void()> onChanged, QWidget* parent)
    : QDialog(parent), catalogs_(catalogs), sessionID_(sessionID), onChanged_(std::move(onChanged)) {
  const auto session = catalogs_.session(sessionID_);
  const std::string name = session ? session->name : std::string();
  model_ = std::make_unique<AttributeCatalogEditorModel>(
      session ? session->attributes.value_or(std::vector<LiveShootingAttribute>{})
              : std::vector<LiveShootingAttribute>{},
      session);

  setWindowTitle(CatalogEditorStyle::text(L::text("shooting.attributes.editor.title")));
  setMinimumSize(kMinimumSize);
  resize(kIdealSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 14, 18, 14);
  header->setSpacing(10);
  header->addWidget(titleLabel(CatalogEditorStyle::text(L::text("shooting.attributes.editor.title")), this));
  if (!name.empty()) {
    auto* shooting = titleLabel(
        QStringLiteral("\u2013 \u201E") + CatalogEditorStyle::text(name) + QStringLiteral("\u201C"), this);
    shooting->setObjectName("shootingName");
    shooting->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(shooting, 1);
  } else {
    header->addStretch(1);
  }
  // The second callback has to call done(Rejected); reject() would lead straight back to
  // requestCancel.
  buttons_ =
      new AttributeEditorSheetButtons([this] { return model_->hasChanges(); }, [this] { done(Rejected); },
                                      [this] { persistAndDismiss(); }, this);
  header->addWidget(buttons_);
  layout->addLayout(header);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);

  ShootingAttributeCatalogEditor::PhotoCount count;
  if (session) {
    // Counted in the stored shooting at the moment of asking: photos may receive values while the
    // sheet is open (phones of a live shooting assign them).
    count = [this](const UUID& attributeID, const std::optional<UUID>& valueID) {
      return catalogs_.photosCarryingAttribute(sessionID_, attributeID, valueID);
    };
  }
  editor_ = new ShootingAttributeCatalogEditor(*model_, std::move(count), this);
  layout->addWidget(editor_, 1);

  // Qt reports the main Return key and the keypad's Enter as different keys, so each needs a
  // shortcut of its own.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    save->setContext(Qt::WindowShortcut);
    QObject::connect(save, &QShortcut::activated, this, [this] { persistAndDismiss(); });
  }
}

// C++ destroys the members before the QWidget base deletes its children, so without this delete
// model_ would be gone while the editor still exists.
ShootingAttributeEditorSheet::~ShootingAttributeEditorSheet() {
  // The editor reads the model until it is gone.
  delete editor_;
}

// Two outcomes leave the sheet open: the model yields no final catalog, or the store reports a
// failure, which also shows an error text.
void ShootingAttributeEditorSheet::persistAndDismiss() {
  const auto catalog = model_->finalCatalog();
  if (!catalog) return;
  const auto saved = catalogs_.replaceEditableAttributes(sessionID_, model_->original(), *catalog);
  if (!saved) {
    errorText_ = CatalogEditorStyle::text(L::text("shooting.attributes.error.save"));
    editor_->setErrorText(errorText_);
    return;
  }
  // Runs while the sheet is still open, before done() can close and delete it. An empty function
  // is allowed and skipped.
  if (onChanged_) onChanged_();
  done(Accepted);
}

void ShootingAttributeEditorSheet::reject() {
  buttons_->requestCancel();
}

void ShootingAttributeEditorSheet::dismissWithoutSaving() {
  done(Rejected);
}

// Asks first only while the sheet is visible and not accepted. Ignoring the event keeps the window
// open until requestCancel ends in done().
void ShootingAttributeEditorSheet::closeEvent(QCloseEvent* event) {
  if (result() == Accepted || !isVisible()) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  buttons_->requestCancel();
}

// open() returns at once, so the caller gets a pointer to a live sheet. With WA_DeleteOnClose that
// pointer dangles once the sheet has closed, so do not keep it beyond that.
ShootingAttributeEditorSheet* openShootingAttributeEditor(QWidget* parent,
                                                          ShootingAttributeCatalogAccess& catalogs,
                                                          const UUID& sessionID,
                                                          std::function<void()> onChanged) {
  auto* sheet = new ShootingAttributeEditorSheet(catalogs, sessionID, std::move(onChanged), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  return sheet;
}

}  // namespace kelmora

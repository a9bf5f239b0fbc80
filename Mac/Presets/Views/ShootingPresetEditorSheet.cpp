/*
 * Edits one preset in two panes, its attribute catalog on the left and its white balance on the
 * right. The work is done on copies, the attributes in model_ and the balance in whiteBalance_,
 * and the store sees nothing until save() hands over both in one call. hasChanges() compares them
 * with the state at opening and is passed to the button row. Escape and closing the window are
 * turned into a cancel request to that row, so the sheet ends only through save() or the row's
 * cancel callback.
 */
#include "Mac/Presets/Views/ShootingPresetEditorSheet.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/AttributeCatalogEditorModel.hpp"
#include "Mac/CatalogEditor/Views/AttributeEditorSheetButtons.hpp"
#include "Mac/CatalogEditor/Views/ShootingAttributeCatalogEditor.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"

namespace kelmora {

namespace {

// The ideal widths of 600 and 300 add up to the minimum width of 900, so the sheet opens at its
// minimum size. The panes' own minimums, 520 and 260, leave room to move the divider.
constexpr QSize kMinimumSize(900, 560);
constexpr int kEditorMinWidth = 520;
constexpr int kEditorIdealWidth = 600;
constexpr int kSettingsMinWidth = 260;
constexpr int kSettingsMaxWidth = 340;
constexpr int kSettingsIdealWidth = 300;

QString qtext(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QLabel* headingLabel(const QString& text, double scale, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

}  // namespace

ShootingPresetEditorSheet::ShootingPresetEditorSheet(ShootingPresetStore& store, const UUID& presetID,
                                                     QWidget* parent)
    : QDialog(parent), store_(store), presetID_(presetID) {
  const std::optional<ShootingPreset> preset = store_.preset(presetID_);
  const std::string name = preset ? preset->name : std::string();
  // The starting balance is normalized because setWhiteBalance() stores normalized values.
  // Comparing those with a raw one could report a change before the user made any.
  originalWhiteBalance_ =
      preset && preset->whiteBalance ? preset->whiteBalance->normalized() : ShootingWhiteBalance::asShot();
  whiteBalance_ = originalWhiteBalance_;
  // No reference shooting: no photo can carry a preset's values, so deletes are never asked about.
  model_ = std::make_unique<AttributeCatalogEditorModel>(
      preset ? preset->attributes : std::vector<LiveShootingAttribute>{}, std::nullopt);

  setWindowTitle(qtext(L::text("shooting.presets.editor.title")));
  setMinimumSize(kMinimumSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 14, 18, 14);
  header->setSpacing(10);
  header->addWidget(headingLabel(qtext(L::text("shooting.presets.editor.title")), 1.25, this));
  if (!name.empty()) {
    QLabel* subtitle =
        headingLabel(QStringLiteral("\u2013 \u201E") + qtext(name) + QStringLiteral("\u201C"), 1.25, this);
    subtitle->setObjectName("presetName");
    QFont font = subtitle->font();
    font.setWeight(QFont::Normal);
    subtitle->setFont(font);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(subtitle);
  }
  header->addStretch(1);
  // The cancel callback calls done() and not reject(), which is overridden below to send a cancel
  // request to these same buttons and would lead straight back here.
  buttons_ = new AttributeEditorSheetButtons([this] { return hasChanges(); }, [this] { done(Rejected); },
                                             [this] { save(); }, this);
  header->addWidget(buttons_);
  layout->addLayout(header);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  editor_ = new ShootingAttributeCatalogEditor(*model_, {}, split);
  editor_->setMinimumWidth(kEditorMinWidth);
  auto* settings = new QWidget(split);
  settings->setObjectName("presetSettings");
  settings->setMinimumWidth(kSettingsMinWidth);
  settings->setMaximumWidth(kSettingsMaxWidth);
  auto* settingsLayout = new QVBoxLayout(settings);
  settingsLayout->setContentsMargins(16, 16, 16, 16);
  settingsLayout->setSpacing(12);
  settingsLayout->addWidget(headingLabel(qtext(L::text("shooting.presets.settingsSection")), 1.0, settings));
  whiteBalanceSection_ = new ShootingWhiteBalanceSection(settings);
  whiteBalanceSection_->onManual = [this](const ShootingWhiteBalance& manual, bool) {
    setWhiteBalance(manual);
  };
  whiteBalanceSection_->onReset = [this] { setWhiteBalance(ShootingWhiteBalance::asShot()); };
  settingsLayout->addWidget(whiteBalanceSection_);
  settingsLayout->addStretch(1);
  split->addWidget(editor_);
  split->addWidget(settings);
  // Pane 0 is the editor: it takes the extra width when the sheet grows, while the settings pane
  // stops at 340.
  split->setStretchFactor(0, 1);
  split->setSizes({kEditorIdealWidth, kSettingsIdealWidth});
  layout->addWidget(split, 1);
  // Gives the section its first settings; until here it has not been told the preset's balance.
  setWhiteBalance(whiteBalance_);
  resize(kEditorIdealWidth + kSettingsIdealWidth, kMinimumSize.height());

  // Qt has separate keys for Return on the main keyboard and Enter on the keypad, so each needs a
  // shortcut. Qt::CTRL means the Command key on macOS.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { save(); });
  }
}

// Members are destroyed before the QWidget base deletes its children, so model_ would go first if
// the editor were left to its parent.
ShootingPresetEditorSheet::~ShootingPresetEditorSheet() {
  // The editor reads the model until it is gone.
  delete editor_;
}

bool ShootingPresetEditorSheet::hasChanges() const {
  // The balance is compared by value, so setting it back to where it started counts as no change.
  return model_->hasChanges() || whiteBalance_ != originalWhiteBalance_;
}

// The normalized balance is also sent back to the section, so the controls show what save() would
// store and not the raw input.
void ShootingPresetEditorSheet::setWhiteBalance(const ShootingWhiteBalance& balance) {
  whiteBalance_ = balance.normalized();
  ShootingWhiteBalanceSection::Settings settings;
  settings.balance = whiteBalance_;
  settings.manualSeed = ShootingWhiteBalance::manualDefault();
  whiteBalanceSection_->setSettings(settings);
}

void ShootingPresetEditorSheet::save() {
  const auto catalog = model_->finalCatalog();
  // A refused draft (a duplicate name) keeps the sheet open; the editor shows the model's error.
  if (!catalog) return;
  // The balance is always given: a preset saved here has one, as shot when left so.
  store_.replaceAttributes(presetID_, *catalog, whiteBalance_);
  done(Accepted);
}

// Leaves out QDialog::reject(), so the sheet stays open until the button row runs its cancel
// callback.
void ShootingPresetEditorSheet::reject() {
  buttons_->requestCancel();
}

void ShootingPresetEditorSheet::closeEvent(QCloseEvent* event) {
  // done() leaves the sheet accepted or hidden, and a close in that state goes through. A close
  // while it is still showing comes from outside, such as the title bar, and must pass through the
  // cancel request or edits would be dropped unasked.
  if (result() == Accepted || !isVisible()) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  buttons_->requestCancel();
}

}  // namespace kelmora

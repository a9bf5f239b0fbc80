/*
 * Builds the crop page of the inspector and its footer, and turns their input into calls on the
 * crop session. Nearly all controls follow one loop: a handler changes the session, then refresh()
 * reads the session back and sets every widget from it, so the widgets hold no truth of their own.
 * The guide grid is the exception: its settings live in the defaults, and a notice on the session
 * link tells listeners to read them again. Since refresh() sets widgets whose signals also report
 * user input, refreshing_ marks those changes as not the user's.
 */
#include "Mac/Viewer/Views/ShootingCropControls.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crop/CropControlRules.hpp"

namespace kelmora {

namespace {

namespace Rules = CropControlRules;

// The straighten slider moves in tenths of a degree.
constexpr int straightenSteps = 10;

QLabel* heading(const char* key, QWidget* parent) {
  auto* label = new QLabel(ltext(key), parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A key that was never written counts as the default number of lines.
std::int64_t storedLines(const char* key) {
  return Defaults::standard()->integer(key).value_or(Rules::defaultLines);
}

// A checkable button flips itself when clicked, so clicking the chosen chip would turn it off;
// setting the check from the session on each refresh puts that right. setChecked() does not emit
// clicked, so this cannot apply an aspect again.
void chipStyle(QToolButton* chip, bool chosen) {
  chip->setChecked(chosen);
  QFont font = chip->font();
  font.setBold(chosen);
  chip->setFont(font);
  chip->setAccessibleDescription(chosen ? ltext("shooting.crop.aspect.selected") : QString());
}

}  // namespace

// The build calls run in the order the parts appear on the page, and the popover needs the custom
// chip that buildAspectChips() makes. state.crop must be set by now: the handlers keep the pointer
// read here, so that session has to live as long as the page can still receive input.
ShootingCropControls::ShootingCropControls(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(12);
  unavailable_ = new QLabel(ltext("shooting.versions.edits.unavailable"), this);
  unavailable_->setWordWrap(true);
  page->addWidget(unavailable_);

  section_ = new QWidget(this);
  auto* layout = new QVBoxLayout(section_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  page->addWidget(section_);
  buildAspectChips(*layout);
  buildOutputSize(*layout);
  buildCustomAspectPopover();
  buildRotate(*layout);
  buildStraighten(*layout);
  buildGuideGrid(*layout);
  buildRestore(*layout);
  installShortcuts();

  // Outside section_, so the file information stays enabled when the photo cannot be edited and
  // refresh() disables the section.
  info_ = new ShootingFileInfoPanel(state_, this);
  page->addWidget(info_);
  syncGuideGridFieldTexts();
}

void ShootingCropControls::buildAspectChips(QVBoxLayout& layout) {
  auto* session = state_.crop;
  layout.addWidget(heading("shooting.inspector.edit.format", section_));
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  int index = 0;
  for (const auto& preset : Rules::aspectPresets()) {
    auto* chip = new QToolButton(section_);
    chip->setCheckable(true);
    chip->setText(preset.titleIsKey ? qtext(L::text(preset.title)) : qtext(std::string(preset.title)));
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chip->setMinimumWidth(52);
    // Copied for the handler, which runs long after the loop has moved on.
    const CropAspectLock lock = preset.lock;
    connect(chip, &QToolButton::clicked, this, [this, session, lock] {
      session->applyAspect(lock);
      refresh();
    });
    // Three chips to a row: index 4 goes to row 1, column 1.
    grid->addWidget(chip, index / 3, index % 3);
    // Kept in the order of Rules::aspectPresets(), because refresh() pairs chip and preset by
    // index.
    presets_.push_back(chip);
    ++index;
  }
  layout.addLayout(grid);
  custom_ = new QToolButton(section_);
  custom_->setCheckable(true);
  custom_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout.addWidget(custom_);
}

void ShootingCropControls::buildOutputSize(QVBoxLayout& layout) {
  outputRow_ = new QWidget(section_);
  auto* outputLine = new QHBoxLayout(outputRow_);
  outputLine->setContentsMargins(0, 0, 0, 0);
  outputLine->setSpacing(6);
  outputLine->addWidget(heading("shooting.crop.output_size", outputRow_));
  outputLine->addStretch(1);
  outputSize_ = new QLabel(outputRow_);
  outputSize_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outputLine->addWidget(outputSize_);
  layout.addWidget(outputRow_);
}

// The custom ratio entry, opened by the custom chip.
void ShootingCropControls::buildCustomAspectPopover() {
  auto* session = state_.crop;
  // A popup is a window of its own: it takes no room in the page's layout, and refresh() places it
  // under the custom chip.
  popover_ = new QFrame(this, Qt::Popup);
  popover_->setFrameShape(QFrame::StyledPanel);
  auto* pop = new QHBoxLayout(popover_);
  pop->setContentsMargins(12, 12, 12, 12);
  pop->setSpacing(8);
  customWidth_ = new QLineEdit(QStringLiteral("5"), popover_);
  customWidth_->setPlaceholderText(ltext("shooting.crop.ratio.width"));
  customWidth_->setFixedWidth(56);
  customHeight_ = new QLineEdit(QStringLiteral("4"), popover_);
  customHeight_->setPlaceholderText(ltext("shooting.crop.ratio.height"));
  customHeight_->setFixedWidth(56);
  customApply_ = new QPushButton(ltext("shooting.crop.apply"), popover_);
  pop->addWidget(customWidth_);
  pop->addWidget(new QLabel(QStringLiteral(":"), popover_));
  pop->addWidget(customHeight_);
  pop->addWidget(customApply_);
  connect(customWidth_, &QLineEdit::textChanged, this, [this] { updateCustomApply(); });
  connect(customHeight_, &QLineEdit::textChanged, this, [this] { updateCustomApply(); });
  connect(customApply_, &QPushButton::clicked, this, [this, session] {
    const auto lock =
        Rules::customRatio(customWidth_->text().toStdString(), customHeight_->text().toStdString());
    // Checked again although the button is disabled for a ratio that does not parse; the lock is
    // needed here anyway and is dereferenced below.
    if (!lock) return;
    // The handler only changes the session's flag; refresh() compares it with the popover and does
    // the hiding, as it does the showing for the custom chip.
    session->setShowCustomAspect(false);
    session->applyAspect(*lock);
    refresh();
  });
  connect(custom_, &QToolButton::clicked, this, [this, session] {
    session->setShowCustomAspect(true);
    refresh();
  });
  // The starting texts 5 and 4 were set before the connections existed, so the button's first
  // state has to be worked out by hand.
  updateCustomApply();
}

void ShootingCropControls::buildRotate(QVBoxLayout& layout) {
  auto* session = state_.crop;
  layout.addWidget(heading("shooting.inspector.edit.rotate", section_));
  auto* rotate = new QHBoxLayout;
  rotate->setSpacing(8);
  rotateLeft_ = new QToolButton(section_);
  rotateLeft_->setText(QStringLiteral("\u27F2 ") + ltext("shooting.crop.rotateLeft"));
  rotateLeft_->setAccessibleName(ltext("shooting.crop.rotateLeft"));
  rotateRight_ = new QToolButton(section_);
  rotateRight_->setText(QStringLiteral("\u27F3 ") + ltext("shooting.crop.rotateRight"));
  rotateRight_->setAccessibleName(ltext("shooting.crop.rotateRight"));
  for (auto* b : {rotateLeft_, rotateRight_}) {
    b->setAutoRaise(true);
    rotate->addWidget(b);
  }
  rotate->addStretch(1);
  connect(rotateLeft_, &QToolButton::clicked, this, [this, session] {
    session->rotate(false);
    refresh();
  });
  connect(rotateRight_, &QToolButton::clicked, this, [this, session] {
    session->rotate(true);
    refresh();
  });
  layout.addLayout(rotate);
}

void ShootingCropControls::buildStraighten(QVBoxLayout& layout) {
  auto* session = state_.crop;
  layout.addWidget(heading("shooting.crop.straighten", section_));
  auto* straightenRow = new QHBoxLayout;
  straightenLabel_ = new QLabel(section_);
  straightenLabel_->setForegroundRole(QPalette::PlaceholderText);
  straightenRow->addWidget(straightenLabel_);
  straightenRow->addStretch(1);
  auto* zero = new QToolButton(section_);
  zero->setText(ltext("shooting.crop.straighten.zero"));
  zero->setAutoRaise(true);
  zero->setAccessibleName(ltext("shooting.crop.straighten.reset"));
  connect(zero, &QToolButton::clicked, this, [this, session] {
    session->resetStraighten();
    refresh();
  });
  straightenRow->addWidget(zero);
  layout.addLayout(straightenRow);
  straighten_ = new QSlider(Qt::Horizontal, section_);
  // QSlider holds whole numbers, so angles are stored times ten: position 37 stands for 3.7
  // degrees. The limits are cut to whole degrees before scaling.
  straighten_->setRange(static_cast<int>(PhotoCropGeometry::minAngle) * straightenSteps,
                        static_cast<int>(PhotoCropGeometry::maxAngle) * straightenSteps);
  connect(straighten_, &QSlider::valueChanged, this, [this, session](int v) {
    // refresh() moves the slider too. Without this check an angle of 1.23 would be rounded to
    // position 12 and written back to the session as 1.2, just by showing it.
    if (refreshing_) return;
    session->setStraightenAngle(static_cast<double>(v) / straightenSteps);
    refresh();
  });
  layout.addWidget(straighten_);
}

void ShootingCropControls::buildGuideGrid(QVBoxLayout& layout) {
  layout.addWidget(heading("shooting.crop.guideGrid", section_));
  grid_ = new QCheckBox(ltext("shooting.crop.guideGrid.show"), section_);
  connect(grid_, &QCheckBox::toggled, this, [this](bool on) {
    // refresh() also toggles the box. Storing then would write the default into the settings as if
    // the user had chosen it; the notice is harmless and goes out either way.
    if (!refreshing_) Defaults::standard()->setBool(Rules::guideGridEnabledKey, on);
    state_.context.cropSessionLink().notify();
  });
  layout.addWidget(grid_);
  auto* lines = new QHBoxLayout;
  lines->setSpacing(8);
  const auto field = [this, lines](const char* titleKey, QLineEdit*& edit, const char* defaultsKey) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = heading(titleKey, section_);
    title->setWordWrap(true);
    column->addWidget(title);
    edit = new QLineEdit(section_);
    edit->setPlaceholderText(ltext(titleKey));
    // The handlers outlive this call, so they capture the pointer's value and not the reference
    // parameter.
    QLineEdit* e = edit;
    // textEdited reports typing only, so the setText() calls in commitLines() and
    // syncGuideGridFieldTexts() do not come back here as new input.
    connect(e, &QLineEdit::textEdited, this, [this, e, defaultsKey] { commitLines(e, defaultsKey, false); });
    connect(e, &QLineEdit::returnPressed, this,
            [this, e, defaultsKey] { commitLines(e, defaultsKey, true); });
    column->addWidget(edit);
    lines->addLayout(column, 1);
  };
  field("shooting.crop.guideGrid.horizontal", horizontal_, Rules::guideGridHorizontalKey.data());
  field("shooting.crop.guideGrid.vertical", vertical_, Rules::guideGridVerticalKey.data());
  layout.addLayout(lines);
}

void ShootingCropControls::buildRestore(QVBoxLayout& layout) {
  auto* session = state_.crop;
  auto* divider = new QFrame(section_);
  divider->setFrameShape(QFrame::HLine);
  layout.addWidget(divider);
  restore_ = new QPushButton(ltext("shooting.crop.restoreOriginal"), section_);
  connect(restore_, &QPushButton::clicked, this, [this, session] {
    session->restoreOriginalGeometry();
    refresh();
  });
  layout.addWidget(restore_);
}

// Escape and Return while the page is shown; keys the workspace's key handler took never arrive.
void ShootingCropControls::installShortcuts() {
  auto* session = state_.crop;
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [session] { session->cancelCrop(); });
  auto* apply = new QShortcut(QKeySequence(Qt::Key_Return), this);
  // The shortcut takes Return before the focused field can act on it, so the two line fields are
  // served here by hand with the same final commit as their returnPressed handlers.
  connect(apply, &QShortcut::activated, this, [this, session] {
    // Return in a line-count field submits that field, as it would without the default button.
    if (QApplication::focusWidget() == horizontal_)
      return commitLines(horizontal_, Rules::guideGridHorizontalKey.data(), true);
    if (QApplication::focusWidget() == vertical_)
      return commitLines(vertical_, Rules::guideGridVerticalKey.data(), true);
    session->applyCrop();
  });
}

// Enabled exactly when both texts together parse to a ratio, by the same rule the apply handler
// uses.
void ShootingCropControls::updateCustomApply() {
  customApply_->setEnabled(
      Rules::customRatio(customWidth_->text().toStdString(), customHeight_->text().toStdString())
          .has_value());
}

// The rule gets the typed text, whether the entry is final, and the stored count, and answers with
// two independent optional parts: a number to store and a text to put in the field. Either may be
// missing, in which case the setting or the typed text stays as it is. The link is notified in all
// cases, so the canvas reads the grid again.
void ShootingCropControls::commitLines(QLineEdit* field, const char* key, bool finalize) {
  const auto commit = Rules::commitLineField(field->text().toStdString(), finalize, storedLines(key));
  if (commit.stored) Defaults::standard()->setInteger(key, *commit.stored);
  if (commit.text) field->setText(qtext(*commit.text));
  state_.context.cropSessionLink().notify();
}

// Shows the stored line counts and repairs those outside the allowed range. The repaired value is
// written only when the key exists, so a setting the user never touched stays unset and goes on
// following the default.
void ShootingCropControls::syncGuideGridFieldTexts() {
  auto defaults = Defaults::standard();
  for (const auto& [key, field] : {std::pair{Rules::guideGridHorizontalKey, horizontal_},
                                   std::pair{Rules::guideGridVerticalKey, vertical_}}) {
    const auto stored = defaults->integer(key).value_or(Rules::defaultLines);
    const auto clamped = Rules::clampLines(stored);
    if (clamped != stored && defaults->contains(key)) defaults->setInteger(key, clamped);
    const QString text = QString::number(clamped);
    // setText() moves the cursor to the end and drops the selection and undo history, so an
    // unchanged text is left alone.
    if (field->text() != text) field->setText(text);
  }
}

// Sets every widget from the session, the selected item and the defaults. refreshing_ must hold
// from the first widget change to the last: a return added in between would leave it set, and the
// slider would then ignore the user and the grid box would no longer store its state.
void ShootingCropControls::refresh() {
  refreshing_ = true;
  ShootingCropSession& session = *state_.crop;
  const bool editable = state_.editable();
  unavailable_->setVisible(!editable);
  section_->setEnabled(editable);
  const CropAspectLock visible = session.visibleAspectLock();
  const auto& presets = Rules::aspectPresets();
  for (std::size_t i = 0; i < presets.size(); ++i)
    chipStyle(presets_[i], Rules::presetChosen(presets[i].lock, visible));
  const bool custom = Rules::isCustomAspect(visible);
  // ratioTitle() is dereferenced only for a custom aspect; for presets the chip shows its plain
  // name.
  custom_->setText(ltext("shooting.crop.aspect.custom") +
                   (custom ? QStringLiteral(" \u00B7 ") + qtext(*Rules::ratioTitle(visible)) : QString()));
  chipStyle(custom_, custom);

  const auto* selected = state_.selected();
  // The item keeps the file's stored pixels; the crop is made on the upright photo.
  const bool turned = selected && selected->orientation >= 5 && selected->orientation <= 8;
  // Orientations 5 to 8 are the EXIF ones with a quarter turn, so width and height change places:
  // a file stored as 6000 by 4000 with orientation 6 is cropped as 4000 by 6000. Without a
  // selected item there is no size and the row is hidden.
  const auto output = !selected ? std::nullopt
                      : turned  ? session.cropOutputPixelSize(selected->pixelHeight, selected->pixelWidth)
                                : session.cropOutputPixelSize(selected->pixelWidth, selected->pixelHeight);
  outputRow_->setVisible(output.has_value());
  if (output) {
    outputSize_->setText(qtext(L::format("shooting.crop.output_size.pixels",
                                         {CatalogArgument{static_cast<std::int64_t>(output->width)},
                                          CatalogArgument{static_cast<std::int64_t>(output->height)}})));
  }
  const double angle = session.straightenAngle();
  straightenLabel_->setText(qtext(Rules::straightenLabel(angle)));
  // Rounded to the nearest tenth for the slider alone; the label above gets the session's exact
  // angle.
  straighten_->setValue(static_cast<int>(std::lround(angle * straightenSteps)));
  // The grid counts as on until the user has stored a choice.
  grid_->setChecked(Defaults::standard()->boolValue(Rules::guideGridEnabledKey).value_or(true));
  restore_->setEnabled(session.canRestoreOriginalGeometry());
  // Acts only when flag and popover disagree, so a refresh while it is open neither moves nor
  // reopens it. The position is mapped to screen coordinates because a popup is placed on the
  // screen, not inside the page.
  if (session.showCustomAspect() && !popover_->isVisible()) {
    popover_->move(custom_->mapToGlobal(QPoint(0, custom_->height())));
    popover_->show();
  } else if (!session.showCustomAspect() && popover_->isVisible()) {
    popover_->hide();
  }
  syncGuideGridFieldTexts();
  info_->refresh(true);
  refreshing_ = false;
}

// Ends the crop with the same two session calls as the page's Escape and Return shortcuts. The
// session pointer is read once here, so state.crop must be set before the footer is built and that
// session must outlive the buttons.
ShootingCropFooter::ShootingCropFooter(ShootingInspectorState& state, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  outer->addWidget(divider);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(8);
  row->addStretch(1);
  cancel_ = new QPushButton(ltext("common.cancel"), this);
  apply_ = new QPushButton(ltext("shooting.crop.apply"), this);
  apply_->setDefault(true);
  row->addWidget(cancel_);
  row->addWidget(apply_);
  outer->addLayout(row);
  auto* session = state.crop;
  connect(cancel_, &QPushButton::clicked, this, [session] { session->cancelCrop(); });
  connect(apply_, &QPushButton::clicked, this, [session] { session->applyCrop(); });
}

}  // namespace kelmora

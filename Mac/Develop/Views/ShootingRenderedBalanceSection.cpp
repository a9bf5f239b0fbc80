/*
 * Edits a pair of white-balance shifts through sliders and number fields, beside a choice between
 * the inherited and an own correction. `setSettings` brings the owner's state in, `adopt` copies
 * its shifts into the edited values, and `refresh` pushes both to the widgets. User input goes the
 * other way: it updates the edited value, then reaches the owner through `onChange`, or through
 * `onReset` for a reset. `refreshing_` separates the two directions, so that a slider move made by
 * the code is not reported as the user's.
 */
#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Develop/Views/ShootingBalanceField.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"

namespace kelmora {

namespace {

QString catalogText(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

QLabel* secondaryCaption(QWidget* parent, std::string_view key = {}) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(InterfaceFonts::caption(parent->font()));
  label->setForegroundRole(QPalette::PlaceholderText);
  if (!key.empty()) label->setText(catalogText(key));
  return label;
}

// As the section header's summary writes it (halves away from zero), so the two never disagree.
std::string shiftText(double value) {
  return ShootingWhiteBalanceInspectorSummary::signedWhole(value);
}

// NaN and infinities become 0, because `std::clamp` would let NaN through and `std::lround` gives
// no usable result for it; a finite shift beyond a limit becomes that limit.
double limitedShift(double value) {
  return std::isfinite(value) ? std::clamp(value, ShootingRenderedWhiteBalance::minShift,
                                           ShootingRenderedWhiteBalance::maxShift)
                              : 0.0;
}

}  // namespace

ShootingRenderedBalanceSection::ShootingRenderedBalanceSection(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  title_ = secondaryCaption(this, "shooting.wb.rendered.section");
  QFont titleFont = title_->font();
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  layout->addWidget(title_);

  picker_ = new QWidget(this);
  picker_->setAccessibleName(catalogText("shooting.wb.mode"));
  auto* choices = new QVBoxLayout(picker_);
  choices->setContentsMargins(0, 0, 0, 0);
  inherit_ = new QRadioButton(catalogText("shooting.wb.inherit"), picker_);
  individual_ = new QRadioButton(catalogText("shooting.wb.individual"), picker_);
  auto* group = new QButtonGroup(picker_);
  group->addButton(inherit_);
  group->addButton(individual_);
  choices->addWidget(inherit_);
  choices->addWidget(individual_);
  layout->addWidget(picker_);
  connect(inherit_, &QRadioButton::clicked, this, [this] {
    // `clicked` comes from the user and not from `setChecked`, so `refresh` cannot set off this
    // handler. It puts the buttons back to the current settings; the new choice shows once the
    // owner sends settings that hold it.
    refresh();
    if (onReset) onReset();
  });
  // The individual choice makes the values shown the item's own correction, also while locked.
  connect(individual_, &QRadioButton::clicked, this, [this] {
    refresh();
    if (onChange) onChange(edited(), false);
  });

  rows_ = new QWidget(this);
  auto* rowColumn = new QVBoxLayout(rows_);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(8);
  rowColumn->addWidget(
      sliderRow("shooting.wb.temperature", "shooting.wb.cooler", "shooting.wb.warmer", true));
  rowColumn->addWidget(sliderRow("shooting.wb.tint", "shooting.wb.green", "shooting.wb.magenta", false));
  layout->addWidget(rows_);

  reset_ = new QPushButton(this);
  // Keeps Return in a dialog from pressing this button.
  reset_->setAutoDefault(false);
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (onReset) onReset();
  });
  layout->addWidget(reset_, 0, Qt::AlignLeading);
  note_ = secondaryCaption(this, "shooting.wb.rendered.note");
  layout->addWidget(note_);
  refresh();
}

QWidget* ShootingRenderedBalanceSection::sliderRow(const char* titleKey, const char* lowKey,
                                                   const char* highKey, bool isTemperature) {
  auto* row = new QWidget(this);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->addWidget(secondaryCaption(row, titleKey));
  head->addStretch(1);
  auto*& field = isTemperature ? temperatureField_ : tintField_;
  field = new ShootingBalanceField({L::text(titleKey), ShootingRenderedWhiteBalance::minShift,
                                    ShootingRenderedWhiteBalance::maxShift, "", shiftText},
                                   row);
  field->setText("0");
  field->onValue = [this, isTemperature](double value) {
    double& current = isTemperature ? temperatureValue_ : tintValue_;
    // A commit that leaves the number as it was, such as a 0 committed again as 0, is not
    // reported.
    if (value == current) return;
    current = value;
    refresh();
    if (!locked()) report(false);
  };
  head->addWidget(field);
  column->addLayout(head);

  auto*& slider = isTemperature ? temperature_ : tint_;
  slider = new QSlider(Qt::Horizontal, row);
  slider->setRange(static_cast<int>(ShootingRenderedWhiteBalance::minShift),
                   static_cast<int>(ShootingRenderedWhiteBalance::maxShift));
  slider->setAccessibleName(catalogText(titleKey));
  connect(slider, &QSlider::valueChanged, this, [this, isTemperature, slider](int value) {
    // A `setValue` from `refresh` stops here; otherwise a typed 12.4 would be overwritten by the
    // slider's 12 and reported as a move.
    if (refreshing_) return;
    (isTemperature ? temperatureValue_ : tintValue_) = value;
    (isTemperature ? temperatureField_ : tintField_)->setText(shiftText(value));
    if (locked()) return;
    report(true);
    // A key or a wheel step is a move and its end at once: a drag's end would never come for it.
    if (!slider->isSliderDown()) report(false);
  });
  connect(slider, &QSlider::sliderReleased, this, [this] {
    // During a drag the values went out as drafts; this sends the last one as final.
    if (!locked()) report(false);
  });
  column->addWidget(slider);

  auto* ends = new QHBoxLayout;
  ends->addWidget(secondaryCaption(row, lowKey));
  ends->addStretch(1);
  auto* high = secondaryCaption(row, highKey);
  high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ends->addWidget(high);
  column->addLayout(ends);
  return row;
}

void ShootingRenderedBalanceSection::setSettings(Settings settings) {
  // Compared before `settings_` is replaced. Settings that repeat the same balance leave the
  // edited values alone: with a balance of 10 and the slider moved to 30, another 10 keeps the 30.
  // The first call adopts in any case, through `adopted_`.
  const bool changed = !(settings.balance == settings_.balance);
  settings_ = std::move(settings);
  if (!adopted_ || changed) adopt(settings_.balance);
  adopted_ = true;
  refresh();
}

// Judges the two fields separately, so typing a tint does not hold back a new temperature.
void ShootingRenderedBalanceSection::adopt(const ShootingRenderedWhiteBalance& balance) {
  // A field being typed in, or showing a refused text, keeps its text and its value.
  if (!temperatureField_->lineEdit()->hasFocus() && !temperatureField_->invalid()) {
    temperatureValue_ = limitedShift(balance.temperatureShift);
    temperatureField_->setText(shiftText(temperatureValue_));
  }
  if (!tintField_->lineEdit()->hasFocus() && !tintField_->invalid()) {
    tintValue_ = limitedShift(balance.tintShift);
    tintField_->setText(shiftText(tintValue_));
  }
}

void ShootingRenderedBalanceSection::report(bool draft) {
  if (onChange) onChange(edited(), draft);
}

void ShootingRenderedBalanceSection::refresh() {
  refreshing_ = true;
  title_->setVisible(settings_.showsTitle);
  picker_->setVisible(settings_.showsInheritance);
  // The exclusive group ignores unchecking its checked button, so the switch is made by whichever
  // call passes true, which also unchecks the other.
  inherit_->setChecked(settings_.inheritsShooting);
  individual_->setChecked(!settings_.inheritsShooting);
  rows_->setVisible(!locked());
  // Halves round away from zero, as in the field's text: 2.5 gives 3 and -2.5 gives -3.
  temperature_->setValue(static_cast<int>(std::lround(temperatureValue_)));
  tint_->setValue(static_cast<int>(std::lround(tintValue_)));
  reset_->setVisible(settings_.showsReset);
  // With inheritance, reset means going back to the inherited balance, so it is enabled only for
  // an item with its own; otherwise it needs a shift that is not 0. Both tests read `settings_`,
  // not the edited values, so the button changes when the owner sends settings back.
  if (settings_.showsInheritance) {
    reset_->setText(catalogText("shooting.wb.useShooting"));
    reset_->setEnabled(!settings_.inheritsShooting);
  } else {
    reset_->setText(catalogText("shooting.wb.rendered.reset"));
    reset_->setEnabled(!(settings_.balance.temperatureShift == 0 && settings_.balance.tintShift == 0));
  }
  setEnabled(settings_.controlsEnabled);
  refreshing_ = false;
}

}  // namespace kelmora

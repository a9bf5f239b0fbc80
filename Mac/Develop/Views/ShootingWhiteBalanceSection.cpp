/*
 * Builds the white-balance controls and keeps two working values, temperature and tint, between
 * the owner's settings and the user's edits. setSettings brings a balance in, adopt copies it into
 * the working values and the number fields, and refresh pushes settings and values into the
 * widgets. Slider moves and typed values go the other way: they change one working value, and
 * publish hands both to onManual as one manual balance. The mode buttons and the visibility of the
 * sliders follow settings_ alone, so a switch the user asks for lasts on screen only once the
 * owner answers through setSettings.
 */
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Mac/Develop/Views/ShootingBalanceField.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"

namespace kelmora {

namespace {

// Kelvin per slider position. The range ends, the move handler and refresh all convert with it, so
// they must change together: position 110 stands for 5500 K.
constexpr double kTemperatureStep = 50;

QString balanceText(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// Plain text keeps Qt from reading markup into a caption, which matters for the detail text
// because the owner supplies it.
QLabel* balanceCaption(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(InterfaceFonts::caption(parent->font()));
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Rounds to whole kelvin, so the text can be coarser than the value behind it: 5525.4 shows as
// 5525 K.
std::string temperatureText(double kelvin) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f K", kelvin);
  return buffer;
}

// As the section header's summary writes it (halves away from zero), so the two never disagree.
std::string tintText(double tint) {
  return ShootingWhiteBalanceInspectorSummary::signedWhole(tint);
}

}  // namespace

ShootingWhiteBalanceSection::ShootingWhiteBalanceSection(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);

  title_ = balanceCaption(this);
  title_->setText(balanceText("shooting.wb.section"));
  QFont titleFont = title_->font();
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  layout->addWidget(title_);

  modeCaption_ = balanceCaption(this);
  modeCaption_->setText(balanceText("shooting.wb.mode"));
  layout->addWidget(modeCaption_);
  auto* choices = new QWidget(this);
  choices->setAccessibleName(balanceText("shooting.wb.mode"));
  auto* choiceColumn = new QVBoxLayout(choices);
  choiceColumn->setContentsMargins(0, 0, 0, 0);
  choiceColumn->setSpacing(4);
  first_ = new QRadioButton(choices);
  second_ = new QRadioButton(choices);
  auto* group = new QButtonGroup(choices);
  group->addButton(first_);
  group->addButton(second_);
  choiceColumn->addWidget(first_);
  choiceColumn->addWidget(second_);
  layout->addWidget(choices);
  // Only a click is a choice; showing the balance checks the buttons without reporting.
  connect(first_, &QRadioButton::clicked, this, [this] { choose(false); });
  connect(second_, &QRadioButton::clicked, this, [this] { choose(true); });

  sliders_ = new QWidget(this);
  auto* sliderColumn = new QVBoxLayout(sliders_);
  sliderColumn->setContentsMargins(0, 0, 0, 0);
  sliderColumn->setSpacing(10);
  // The member pointers go in by reference and are filled by the call. Both blocks must exist
  // before refresh runs, since it sets both sliders.
  sliderColumn->addWidget(sliderBlock("shooting.wb.temperature", "shooting.wb.cooler", "shooting.wb.warmer",
                                      temperature_, temperatureField_, true));
  sliderColumn->addWidget(
      sliderBlock("shooting.wb.tint", "shooting.wb.green", "shooting.wb.magenta", tint_, tintField_, false));
  layout->addWidget(sliders_);

  reset_ = new QPushButton(this);
  reset_->setObjectName("whiteBalanceReset");
  // Return in a field of a sheet must never land on a reset.
  reset_->setAutoDefault(false);
  connect(reset_, &QPushButton::clicked, this, [this] {
    // Tested at click time, so the owner may set or replace onReset after construction.
    if (onReset) onReset();
  });
  layout->addWidget(reset_, 0, Qt::AlignLeading);
  detail_ = balanceCaption(this);
  layout->addWidget(detail_);
  rawNote_ = balanceCaption(this);
  rawNote_->setText(balanceText("shooting.wb.rawOnly"));
  layout->addWidget(rawNote_);
  // Has to stay last: refresh dereferences the captions, buttons and sliders created above, and a
  // widget made after it would still be null.
  refresh();
}

// Builds one labelled slider with its number field and end captions, and wires both to the shared
// handlers. isTemperature picks the range, the text format and the position scale here, and later
// tells sliderMoved and fieldValue which working value to change.
QWidget* ShootingWhiteBalanceSection::sliderBlock(const char* titleKey, const char* lowKey,
                                                  const char* highKey, QSlider*& slider,
                                                  ShootingBalanceField*& field, bool isTemperature) {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* head = new QHBoxLayout;
  auto* title = balanceCaption(block);
  title->setText(balanceText(titleKey));
  head->addWidget(title);
  head->addStretch(1);
  // Built whole: assigning the unit's literal afterwards trips a GCC 12 -O3 false overflow warning.
  ShootingBalanceField::Configuration configuration =
      isTemperature
          ? ShootingBalanceField::Configuration{L::text(titleKey), ShootingWhiteBalance::minTemperature,
                                                ShootingWhiteBalance::maxTemperature, std::string(1, 'K'),
                                                temperatureText}
          : ShootingBalanceField::Configuration{L::text(titleKey), ShootingWhiteBalance::minTint,
                                                ShootingWhiteBalance::maxTint, std::string(), tintText};
  field = new ShootingBalanceField(std::move(configuration), block);
  field->onValue = [this, isTemperature](double value) { fieldValue(isTemperature, value); };
  head->addWidget(field);
  column->addLayout(head);

  // The temperature slider moves on a 50 K grid: its positions count steps.
  slider = new QSlider(Qt::Horizontal, block);
  slider->setObjectName(isTemperature ? "whiteBalanceTemperature" : "whiteBalanceTint");
  slider->setAccessibleName(balanceText(titleKey));
  if (isTemperature) {
    slider->setRange(static_cast<int>(ShootingWhiteBalance::minTemperature / kTemperatureStep),
                     static_cast<int>(ShootingWhiteBalance::maxTemperature / kTemperatureStep));
  } else {
    slider->setRange(static_cast<int>(ShootingWhiteBalance::minTint),
                     static_cast<int>(ShootingWhiteBalance::maxTint));
  }
  column->addWidget(slider);
  // Connected after setRange on purpose: a new slider stands at 0, and moving it into a range
  // without 0 emits valueChanged, which would otherwise count as an edit.
  connect(slider, &QSlider::valueChanged, this, [this, isTemperature, slider](int position) {
    if (refreshing_) return;
    // A key or a wheel step is a whole change of its own, not a moment of a drag.
    sliderMoved(isTemperature, isTemperature ? position * kTemperatureStep : position,
                !slider->isSliderDown());
  });
  connect(slider, &QSlider::sliderPressed, this, [this] {
    if (onSliderEditing) onSliderEditing(true);
    sliderAdjusted_ = true;
  });
  // Ends the drag in a fixed order: the owner first hears that editing is over, then gets the last
  // values as a commit. The moves before it went out as drafts.
  connect(slider, &QSlider::sliderReleased, this, [this] {
    if (!sliderAdjusted_) return;
    if (onSliderEditing) onSliderEditing(false);
    publish(false);
  });

  auto* ends = new QHBoxLayout;
  auto* low = balanceCaption(block);
  low->setText(balanceText(lowKey));
  auto* high = balanceCaption(block);
  high->setText(balanceText(highKey));
  high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ends->addWidget(low);
  ends->addStretch(1);
  ends->addWidget(high);
  column->addLayout(ends);
  return block;
}

void ShootingWhiteBalanceSection::setSettings(Settings settings) {
  // Compared before the move below, which overwrites the old balance.
  const bool balanceChanged = !(settings.balance == settings_.balance);
  settings_ = std::move(settings);
  // An unchanged balance leaves the working values alone, so new settings that differ only in,
  // say, the detail text do not undo what the user has set. adopted_ forces the first call through
  // even when the balance equals the default one.
  if (!adopted_ || balanceChanged) adopt(settings_.balance);
  adopted_ = true;
  refresh();
}

// Takes over the owner's balance without reporting it. A balance that is not manual, or a manual
// one lacking a value, falls back to the manual defaults, so the hidden sliders still hold usable
// numbers.
void ShootingWhiteBalanceSection::adopt(const ShootingWhiteBalance& balance) {
  double temperature = ShootingWhiteBalance::manualTemperature;
  double tint = ShootingWhiteBalance::manualTint;
  if (balance.isManual()) {
    const auto n = balance.normalized();
    temperature = n.temperatureKelvin.value_or(ShootingWhiteBalance::manualTemperature);
    tint = n.tint.value_or(ShootingWhiteBalance::manualTint);
  }
  // A field the user is typing in, or one showing a refused text, keeps its text and its value.
  if (!temperatureField_->lineEdit()->hasFocus() && !temperatureField_->invalid()) {
    temperatureValue_ = temperature;
    temperatureField_->setText(temperatureText(temperatureValue_));
  }
  // Tested apart from the temperature: while the user types a tint, a new temperature is still
  // taken over.
  if (!tintField_->lineEdit()->hasFocus() && !tintField_->invalid()) {
    tintValue_ = tint;
    tintField_->setText(tintText(tintValue_));
  }
  refresh();
}

// Also the gate for publish and for the reset button. In inheritance mode only the inherit flag
// counts, so an individual choice shows the sliders even if the balance is not manual.
bool ShootingWhiteBalanceSection::slidersShown() const {
  return settings_.showsInheritance ? !settings_.inheritsShooting : settings_.balance.isManual();
}

// Reports both working values together, whichever one was edited, and clamps them to the allowed
// ranges. Nothing goes out while the sliders are hidden.
void ShootingWhiteBalanceSection::publish(bool draft) {
  if (!slidersShown() || !onManual) return;
  onManual(ShootingWhiteBalance::manual(
               std::clamp(temperatureValue_, ShootingWhiteBalance::minTemperature,
                          ShootingWhiteBalance::maxTemperature),
               std::clamp(tintValue_, ShootingWhiteBalance::minTint, ShootingWhiteBalance::maxTint)),
           draft);
}

void ShootingWhiteBalanceSection::choose(bool second) {
  // In inheritance mode the first choice follows the shooting; otherwise it is as shot.
  const bool manual = second;
  // settings_ has not changed yet, so refresh puts the check mark back on the old choice before
  // the owner is asked. If the owner does nothing, the display still matches its balance.
  if (!manual) {
    refresh();  // the buttons show the owner's balance until it answers
    if (onReset) onReset();
    return;
  }
  // Fills the sliders and fields with the seed first, so they already hold it when the owner's
  // answer makes them visible.
  adopt(settings_.manualSeed);
  // Calls onManual directly because publish would drop this report: settings_ still describes the
  // old mode, in which the sliders are hidden.
  if (onManual) onManual(settings_.manualSeed, false);
}

// The value arrives on the slider's grid, so a typed number in between is lost once the slider
// moves. With 5525 K the slider stands at 111; one step up gives 5600 K, and one step back gives
// 5550 K.
void ShootingWhiteBalanceSection::sliderMoved(bool isTemperature, double value, bool final) {
  double& current = isTemperature ? temperatureValue_ : tintValue_;
  if (value == current) return;
  sliderAdjusted_ = !final;
  current = value;
  (isTemperature ? temperatureField_ : tintField_)
      ->setText(isTemperature ? temperatureText(value) : tintText(value));
  publish(!final);
}

// Stores the typed number exactly and commits it at once, with no draft. refresh only brings the
// slider along to its nearest position.
void ShootingWhiteBalanceSection::fieldValue(bool isTemperature, double value) {
  double& current = isTemperature ? temperatureValue_ : tintValue_;
  if (value == current) return;
  current = value;
  refresh();
  publish(false);
}

// Redraws everything from settings_ and the working values and reports nothing. The number fields
// are left out, because adopt and sliderMoved write their texts.
void ShootingWhiteBalanceSection::refresh() {
  // Makes the valueChanged handler ignore the setValue calls below. Without it, the rounded slider
  // position would overwrite the exact working value and be published as a user edit.
  refreshing_ = true;
  const bool inheritance = settings_.showsInheritance;
  title_->setVisible(settings_.showsTitle);
  modeCaption_->setVisible(!inheritance);
  first_->setText(balanceText(inheritance ? "shooting.wb.inherit" : "shooting.wb.asShot"));
  second_->setText(balanceText(inheritance ? "shooting.wb.individual" : "shooting.wb.manual"));
  const bool secondChosen = inheritance ? !settings_.inheritsShooting : settings_.balance.isManual();
  // The buttons form an exclusive group, where unchecking the checked button has no effect. The
  // call that passes true does the switch and unchecks the other one.
  first_->setChecked(!secondChosen);
  second_->setChecked(secondChosen);
  sliders_->setVisible(slidersShown());
  // Rounds to the nearest step for display only: 5525 K gives 110.5 and lands on position 111,
  // while temperatureValue_ stays 5525.
  temperature_->setValue(static_cast<int>(std::lround(temperatureValue_ / kTemperatureStep)));
  tint_->setValue(static_cast<int>(std::lround(tintValue_)));
  reset_->setText(balanceText(inheritance ? "shooting.wb.useShooting" : "shooting.wb.reset"));
  reset_->setVisible(settings_.showsReset);
  // Disabled when the photo is as shot or follows the shooting, as there is no own balance to give
  // up.
  reset_->setEnabled(slidersShown());
  detail_->setVisible(settings_.detail.has_value());
  detail_->setText(QString::fromStdString(settings_.detail.value_or(std::string())));
  rawNote_->setVisible(settings_.rawNote);
  setEnabled(settings_.controlsEnabled);
  refreshing_ = false;
}

}  // namespace kelmora

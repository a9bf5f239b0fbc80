#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

QString ltext(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QString signedWhole(int value) {
  return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

constexpr int kTemperatureStep = 50;

}  // namespace

ShootingWhiteBalanceSection::ShootingWhiteBalanceSection(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  title_ = plainLabel(this);
  title_->setText(ltext("shooting.wb.section"));
  QFont titleFont = title_->font();
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  layout->addWidget(title_);
  inheritance_ = plainLabel(this);
  inheritance_->setText(ltext("shooting.wb.summary.shooting"));
  inheritance_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(inheritance_);

  mode_ = new QComboBox(this);
  mode_->setObjectName("whiteBalanceMode");
  mode_->addItem(ltext("shooting.wb.asShot"));
  mode_->addItem(ltext("shooting.wb.manual"));
  layout->addWidget(mode_);

  temperatureLabel_ = plainLabel(this);
  temperature_ = new QSlider(Qt::Horizontal, this);
  temperature_->setObjectName("whiteBalanceTemperature");
  temperature_->setRange(static_cast<int>(ShootingWhiteBalance::minTemperature),
                         static_cast<int>(ShootingWhiteBalance::maxTemperature));
  temperature_->setSingleStep(kTemperatureStep);
  temperature_->setPageStep(kTemperatureStep * 10);
  tintLabel_ = plainLabel(this);
  tint_ = new QSlider(Qt::Horizontal, this);
  tint_->setObjectName("whiteBalanceTint");
  tint_->setRange(static_cast<int>(ShootingWhiteBalance::minTint),
                  static_cast<int>(ShootingWhiteBalance::maxTint));
  layout->addWidget(temperatureLabel_);
  layout->addWidget(temperature_);
  layout->addWidget(tintLabel_);
  layout->addWidget(tint_);

  reset_ = new QPushButton(ltext("shooting.wb.reset"), this);
  reset_->setObjectName("whiteBalanceReset");
  layout->addWidget(reset_, 0, Qt::AlignLeading);
  rawNote_ = plainLabel(this);
  rawNote_->setText(ltext("shooting.wb.rawNote"));
  rawNote_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(rawNote_);
  detail_ = plainLabel(this);
  detail_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(detail_);

  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_) return;
    if (index == 1) {
      if (onManual)
        onManual(settings_.manualSeed.isManual() ? settings_.manualSeed.normalized()
                                                 : ShootingWhiteBalance::manualDefault(),
                 false);
    } else if (onReset) {
      onReset();
    }
  });
  connect(reset_, &QPushButton::clicked, this, [this] {
    if (onReset) onReset();
  });
  for (QSlider* slider : {temperature_, tint_}) {
    connect(slider, &QSlider::sliderPressed, this, [this] {
      if (onSliderEditing) onSliderEditing(true);
    });
    connect(slider, &QSlider::sliderReleased, this, [this] {
      publishSliders(false);
      if (onSliderEditing) onSliderEditing(false);
    });
    // Taken from the value, not from sliderMoved: that signal comes before the value follows the
    // drag, so it would report the step before. A held slider's values are drafts.
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      if (!refreshing_) publishSliders(slider->isSliderDown());
    });
  }
  refresh();
}

void ShootingWhiteBalanceSection::setSettings(Settings settings) {
  settings_ = std::move(settings);
  refresh();
}

void ShootingWhiteBalanceSection::publishSliders(bool draft) {
  if (refreshing_ || !settings_.balance.isManual() || !onManual) return;
  onManual(ShootingWhiteBalance::manual(temperature_->value(), tint_->value()), draft);
}

void ShootingWhiteBalanceSection::refresh() {
  refreshing_ = true;
  const ShootingWhiteBalance shown = settings_.balance.normalized();
  const bool manual = shown.isManual();
  title_->setVisible(settings_.showsTitle);
  inheritance_->setVisible(settings_.showsInheritance && settings_.inheritsShooting);
  mode_->setCurrentIndex(manual ? 1 : 0);
  mode_->setEnabled(settings_.controlsEnabled);
  const ShootingWhiteBalance values = manual ? shown : settings_.manualSeed.normalized();
  const int kelvin = static_cast<int>(
      std::lround(values.temperatureKelvin.value_or(ShootingWhiteBalance::manualTemperature)));
  const int tint = static_cast<int>(std::lround(values.tint.value_or(ShootingWhiteBalance::manualTint)));
  temperature_->setValue(kelvin);
  tint_->setValue(tint);
  temperature_->setEnabled(settings_.controlsEnabled && manual);
  tint_->setEnabled(settings_.controlsEnabled && manual);
  temperatureLabel_->setText(ltext("shooting.wb.temperature") + QStringLiteral("  ") +
                             QString::number(temperature_->value()) + QStringLiteral(" K"));
  tintLabel_->setText(ltext("shooting.wb.tint") + QStringLiteral("  ") + signedWhole(tint_->value()));
  reset_->setVisible(settings_.showsReset);
  reset_->setEnabled(settings_.controlsEnabled && manual);
  rawNote_->setVisible(settings_.rawNote);
  detail_->setVisible(settings_.detail.has_value() && !settings_.detail->empty());
  detail_->setText(QString::fromStdString(settings_.detail.value_or(std::string())));
  refreshing_ = false;
}

}  // namespace kelmora

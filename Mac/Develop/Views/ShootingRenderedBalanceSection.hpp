#pragma once

#include <QWidget>

#include <functional>

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kelmora {

class ShootingBalanceField;

// The colour correction of a rendered photo (JPEG, HEIC): a temperature and a tint shift, each a
// slider with a number field, an optional inherit / individual choice and reset, and a note. It keeps
// the values the user left until the owner sends a new correction, reports every edit (drafts while a
// slider is held) and stores nothing. While it follows the shooting (inheritance shown and chosen) the
// sliders are hidden and report nothing. Main thread only.
class ShootingRenderedBalanceSection : public QWidget {
 public:
  struct Settings {
    ShootingRenderedWhiteBalance balance;
    bool inheritsShooting = false;
    bool showsInheritance = false;
    bool controlsEnabled = true;
    bool showsTitle = false;
    bool showsReset = false;
  };

  explicit ShootingRenderedBalanceSection(QWidget* parent = nullptr);

  // The edited pair and whether it is a draft.
  std::function<void(const ShootingRenderedWhiteBalance& balance, bool draft)> onChange;
  // Give up the item's own correction.
  std::function<void()> onReset;

  void setSettings(Settings settings);
  const Settings& settings() const { return settings_; }

  QRadioButton* inheritChoice() const { return inherit_; }
  QRadioButton* individualChoice() const { return individual_; }
  QSlider* temperatureSlider() const { return temperature_; }
  QSlider* tintSlider() const { return tint_; }
  ShootingBalanceField* temperatureField() const { return temperatureField_; }
  ShootingBalanceField* tintField() const { return tintField_; }
  QPushButton* resetButton() const { return reset_; }
  QLabel* note() const { return note_; }
  ShootingRenderedWhiteBalance edited() const { return {temperatureValue_, tintValue_}; }

 private:
  QWidget* sliderRow(const char* titleKey, const char* lowKey, const char* highKey, bool isTemperature);
  void adopt(const ShootingRenderedWhiteBalance& balance);
  bool locked() const { return settings_.showsInheritance && settings_.inheritsShooting; }
  void report(bool draft);
  void refresh();

  Settings settings_;
  bool adopted_ = false;
  bool refreshing_ = false;
  double temperatureValue_ = 0;
  double tintValue_ = 0;

  QLabel* title_ = nullptr;
  QWidget* picker_ = nullptr;
  QRadioButton* inherit_ = nullptr;
  QRadioButton* individual_ = nullptr;
  QWidget* rows_ = nullptr;
  QSlider* temperature_ = nullptr;
  QSlider* tint_ = nullptr;
  ShootingBalanceField* temperatureField_ = nullptr;
  ShootingBalanceField* tintField_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace kelmora

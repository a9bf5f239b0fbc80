#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Shared/Develop/ShootingWhiteBalance.hpp"

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kelmora {

class ShootingBalanceField;

// The white-balance controls every owner of a balance shares (a photo, a preset, a shooting's default):
// as shot or manual (or, in inheritance mode, following the shooting or an individual balance), and for a
// manual balance the temperature and tint sliders, each with a number field. It stores nothing: it shows
// the balance it is given and reports what the user does. A held slider reports drafts, its release,
// an accepted typed value and a switch to manual report commits; the owner decides what they mean.
// Main thread only.
class ShootingWhiteBalanceSection : public QWidget {
 public:
  struct Settings {
    ShootingWhiteBalance balance;   // shown as it is normalized
    bool inheritsShooting = false;  // inheritance mode: the photo follows the shooting
    bool showsInheritance = false;  // inheritance mode instead of as shot / manual
    bool rawNote = false;           // notes that only RAW files follow the balance
    bool controlsEnabled = true;
    // Shown and committed, exactly as given, when the user switches to manual or individual.
    ShootingWhiteBalance manualSeed = ShootingWhiteBalance::manualDefault();
    std::optional<std::string> detail;  // shown as it is
    bool showsTitle = true;
    bool showsReset = true;
  };

  explicit ShootingWhiteBalanceSection(QWidget* parent = nullptr);

  // A manual balance with both values and whether it is a draft (a slider still held).
  std::function<void(const ShootingWhiteBalance& manual, bool draft)> onManual;
  // The reset button, a switch to as shot, a switch to following the shooting.
  std::function<void()> onReset;
  // A slider is held (true) or let go (false).
  std::function<void(bool editing)> onSliderEditing;

  void setSettings(Settings settings);
  const Settings& settings() const { return settings_; }

  // As shot / manual, or following the shooting / individual in inheritance mode.
  QRadioButton* firstChoice() const { return first_; }
  QRadioButton* secondChoice() const { return second_; }
  QSlider* temperatureSlider() const { return temperature_; }
  QSlider* tintSlider() const { return tint_; }
  ShootingBalanceField* temperatureField() const { return temperatureField_; }
  ShootingBalanceField* tintField() const { return tintField_; }
  QPushButton* resetButton() const { return reset_; }
  // The values the sliders hold, also while they are hidden.
  double temperature() const { return temperatureValue_; }
  double tint() const { return tintValue_; }

 private:
  QWidget* sliderBlock(const char* titleKey, const char* lowKey, const char* highKey, QSlider*& slider,
                       ShootingBalanceField*& field, bool isTemperature);
  void adopt(const ShootingWhiteBalance& balance);
  void publish(bool draft);
  bool slidersShown() const;
  void choose(bool second);
  // `final`: a key or wheel step, stored with undo at once; otherwise a moment of a drag.
  void sliderMoved(bool isTemperature, double value, bool final);
  void fieldValue(bool isTemperature, double value);
  void refresh();

  Settings settings_;
  bool adopted_ = false;
  bool refreshing_ = false;
  bool sliderAdjusted_ = false;
  double temperatureValue_ = ShootingWhiteBalance::manualTemperature;
  double tintValue_ = ShootingWhiteBalance::manualTint;

  QLabel* title_ = nullptr;
  QLabel* modeCaption_ = nullptr;
  QRadioButton* first_ = nullptr;
  QRadioButton* second_ = nullptr;
  QWidget* sliders_ = nullptr;
  QSlider* temperature_ = nullptr;
  QSlider* tint_ = nullptr;
  ShootingBalanceField* temperatureField_ = nullptr;
  ShootingBalanceField* tintField_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* rawNote_ = nullptr;
};

}  // namespace kelmora

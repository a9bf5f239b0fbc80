#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Shared/Develop/ShootingWhiteBalance.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kelmora {

// The white-balance panel every owner of a default balance shares (a preset, a shooting): mode, the
// temperature and tint sliders, a reset to as shot, and optional notes. It holds no balance of its own:
// the owner sets what to show and hears every change through the callbacks, then sets the result.
// Main thread only.
class ShootingWhiteBalanceSection : public QWidget {
 public:
  struct Settings {
    ShootingWhiteBalance balance;  // shown as it is normalized
    bool inheritsShooting = false;
    bool showsInheritance = false;  // says so while `inheritsShooting`
    bool rawNote = false;           // notes that only RAW files follow the balance
    bool controlsEnabled = true;
    // Adopted when the user switches to manual.
    ShootingWhiteBalance manualSeed = ShootingWhiteBalance::manualDefault();
    std::optional<std::string> detail;
    bool showsTitle = true;
    bool showsReset = true;
  };

  explicit ShootingWhiteBalanceSection(QWidget* parent = nullptr);

  // A manual balance and whether it is a draft (a slider still held): the seed (no draft) when the user
  // switches to manual, the sliders' values limited to their ranges when they move.
  std::function<void(const ShootingWhiteBalance& manual, bool draft)> onManual;
  // The user switched back to as shot.
  std::function<void()> onReset;
  // A slider is held (true) or let go (false).
  std::function<void(bool editing)> onSliderEditing;

  void setSettings(Settings settings);
  const Settings& settings() const { return settings_; }

  QComboBox* modeBox() const { return mode_; }
  QSlider* temperatureSlider() const { return temperature_; }
  QSlider* tintSlider() const { return tint_; }
  QPushButton* resetButton() const { return reset_; }

 private:
  void refresh();
  void publishSliders(bool draft);

  Settings settings_;
  bool refreshing_ = false;
  QLabel* title_ = nullptr;
  QLabel* inheritance_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLabel* temperatureLabel_ = nullptr;
  QSlider* temperature_ = nullptr;
  QLabel* tintLabel_ = nullptr;
  QSlider* tint_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* rawNote_ = nullptr;
  QLabel* detail_ = nullptr;
};

}  // namespace kelmora

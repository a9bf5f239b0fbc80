#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace kelmora {

struct ShootingInspectorState;

// The selected photo's white balance against the shooting's, as the store holds them.
struct ShootingPhotoWhiteBalance {
  ShootingWhiteBalanceSurface surface = ShootingWhiteBalanceSurface::none;
  ShootingWhiteBalance shooting;  // as shot when the shooting has none
  std::optional<ShootingWhiteBalance> photoOverride;
  ShootingRenderedWhiteBalance shootingRendered;
  std::optional<ShootingRenderedWhiteBalance> photoRenderedOverride;

  static ShootingPhotoWhiteBalance read(const ShootingInspectorState& state);
  ShootingWhiteBalance effective() const;
  ShootingRenderedWhiteBalance correction() const;
  bool changed() const;
  bool resetEnabled() const;
  std::string summary() const;
};

// The photo's own white-balance controls: the follow-the-shooting checkbox, then for a RAW file the
// mode and the temperature and tint sliders, for a rendered file the two shift sliders. Every write
// goes through the workspace's edits component (draft while a slider is dragged).
class ShootingPhotoWhiteBalanceSection : public QWidget {
 public:
  ShootingPhotoWhiteBalanceSection(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  QCheckBox* inheritCheckBox() const { return inherit_; }
  QComboBox* modeBox() const { return mode_; }
  QSlider* temperatureSlider() const { return temperature_; }
  QSlider* tintSlider() const { return tint_; }

  // The writes every control makes (also the panel's reset); nothing without a selected photo.
  void setInherits(bool inherits);
  void reset();

 private:
  void publishSliders(bool draft);

  ShootingInspectorState& state_;
  ShootingPhotoWhiteBalance current_;
  QCheckBox* inherit_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLabel* temperatureLabel_ = nullptr;
  QLabel* tintLabel_ = nullptr;
  QSlider* temperature_ = nullptr;
  QSlider* tint_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace kelmora

#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

class QCheckBox;

namespace kelmora {

class ShootingRenderedBalanceSection;
class ShootingWhiteBalanceSection;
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
// shared white-balance controls (as shot or manual, temperature and tint), for a rendered file the
// colour-shift controls; both usable only while the photo has a balance of its own. Every write goes
// through the workspace's edits component (drafts while a slider is held).
class ShootingPhotoWhiteBalanceSection : public QWidget {
 public:
  ShootingPhotoWhiteBalanceSection(ShootingInspectorState& state, QWidget* parent);
  void refresh();

  QCheckBox* inheritCheckBox() const { return inherit_; }
  ShootingWhiteBalanceSection* rawSection() const { return raw_; }
  ShootingRenderedBalanceSection* renderedSection() const { return rendered_; }

  // The writes every control makes (also the panel's reset); nothing without a selected photo.
  void setInherits(bool inherits);
  void reset();

 private:
  ShootingInspectorState& state_;
  ShootingPhotoWhiteBalance current_;
  QCheckBox* inherit_ = nullptr;
  ShootingWhiteBalanceSection* raw_ = nullptr;
  ShootingRenderedBalanceSection* rendered_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace kelmora

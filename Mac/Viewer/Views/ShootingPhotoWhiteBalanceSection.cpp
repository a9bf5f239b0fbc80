#include "Mac/Viewer/Views/ShootingPhotoWhiteBalanceSection.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

namespace {

std::string signedWhole(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+lld", std::llround(value));
  return buffer;
}

// The summary with the catalog's labels.
std::string summaryText(const ShootingWhiteBalanceInspectorSummary& summary) {
  return summary.text(L::text("shooting.wb.summary.shooting"), L::text("shooting.wb.asShot"),
                      L::text("shooting.wb.manual"), L::text("shooting.wb.tint"),
                      L::text("shooting.wb.rendered.reset"));
}

ShootingWorkspaceEdits* edits(const ShootingInspectorState& state) {
  return state.context.workspace ? state.context.workspace->edits().get() : nullptr;
}

}  // namespace

ShootingPhotoWhiteBalance ShootingPhotoWhiteBalance::read(const ShootingInspectorState& state) {
  ShootingPhotoWhiteBalance out;
  const auto* selected = state.selected();
  if (selected) {
    out.surface =
        ShootingWhiteBalanceSurfaces::surface(std::filesystem::path(selected->path).filename().string());
  }
  auto* model = state.model();
  const auto sessionID = model ? model->reviewingLiveSessionID.value() : std::nullopt;
  if (!model || !sessionID) return out;
  const auto shooting = model->store().session(*sessionID);
  if (!shooting) return out;
  out.shooting = shooting->whiteBalance.value_or(ShootingWhiteBalance::asShot());
  out.shootingRendered = shooting->renderedWhiteBalance.value_or(ShootingRenderedWhiteBalance{});
  if (const auto id = state.selectedPhotoID()) {
    if (shooting->whiteBalanceOverrides) {
      if (auto it = shooting->whiteBalanceOverrides->find(*id); it != shooting->whiteBalanceOverrides->end())
        out.photoOverride = it->second;
    }
    if (shooting->renderedWhiteBalanceOverrides) {
      if (auto it = shooting->renderedWhiteBalanceOverrides->find(*id);
          it != shooting->renderedWhiteBalanceOverrides->end())
        out.photoRenderedOverride = it->second;
    }
  }
  return out;
}

ShootingWhiteBalance ShootingPhotoWhiteBalance::effective() const {
  return ShootingWhiteBalanceResolution::effective(
      shooting.isManual() ? std::optional(shooting) : std::nullopt, photoOverride);
}

ShootingRenderedWhiteBalance ShootingPhotoWhiteBalance::correction() const {
  return photoRenderedOverride.value_or(shootingRendered);
}

bool ShootingPhotoWhiteBalance::changed() const {
  switch (surface) {
    case ShootingWhiteBalanceSurface::raw:
      return photoOverride.has_value();
    case ShootingWhiteBalanceSurface::rendered:
      return photoRenderedOverride.has_value();
    case ShootingWhiteBalanceSurface::none:
      return false;
  }
  return false;
}

bool ShootingPhotoWhiteBalance::resetEnabled() const {
  switch (surface) {
    case ShootingWhiteBalanceSurface::raw:
      return photoOverride && photoOverride->isManual();
    case ShootingWhiteBalanceSurface::rendered:
      return photoRenderedOverride &&
             (photoRenderedOverride->temperatureShift != 0 || photoRenderedOverride->tintShift != 0);
    case ShootingWhiteBalanceSurface::none:
      return false;
  }
  return false;
}

std::string ShootingPhotoWhiteBalance::summary() const {
  switch (surface) {
    case ShootingWhiteBalanceSurface::raw:
      return summaryText(ShootingWhiteBalanceInspectorSummary::raw(!photoOverride, effective()));
    case ShootingWhiteBalanceSurface::rendered:
      return summaryText(
          ShootingWhiteBalanceInspectorSummary::rendered(!photoRenderedOverride, correction()));
    case ShootingWhiteBalanceSurface::none:
      return {};
  }
  return {};
}

ShootingPhotoWhiteBalanceSection::ShootingPhotoWhiteBalanceSection(ShootingInspectorState& state,
                                                                   QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  inherit_ = new QCheckBox(ltext("shooting.wb.inherit.checkbox"), this);
  layout->addWidget(inherit_);
  mode_ = new QComboBox(this);
  mode_->addItem(ltext("shooting.wb.asShot"));
  mode_->addItem(ltext("shooting.wb.manual"));
  layout->addWidget(mode_);
  auto* grid = new QGridLayout;
  temperatureLabel_ = new QLabel(this);
  tintLabel_ = new QLabel(this);
  temperature_ = new QSlider(Qt::Horizontal, this);
  tint_ = new QSlider(Qt::Horizontal, this);
  grid->addWidget(temperatureLabel_, 0, 0);
  grid->addWidget(temperature_, 1, 0);
  grid->addWidget(tintLabel_, 2, 0);
  grid->addWidget(tint_, 3, 0);
  layout->addLayout(grid);

  connect(inherit_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) setInherits(on);
  });
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    auto* e = edits(state_);
    const auto id = state_.selectedPhotoID();
    if (!e || !id) return;
    if (index == 1) {
      e->updatePhotoWhiteBalance(*id, e->manualWhiteBalanceSeed(current_.photoOverride), false);
    } else {
      e->updatePhotoWhiteBalance(*id, ShootingWhiteBalance::asShot(), false);
    }
  });
  for (QSlider* slider : {temperature_, tint_}) {
    connect(slider, &QSlider::sliderMoved, this, [this] { publishSliders(true); });
    connect(slider, &QSlider::sliderReleased, this, [this] { publishSliders(false); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
      if (!refreshing_ && !slider->isSliderDown()) publishSliders(false);
    });
  }
}

void ShootingPhotoWhiteBalanceSection::setInherits(bool inherits) {
  auto* e = edits(state_);
  const auto id = state_.selectedPhotoID();
  if (!e || !id) return;
  const auto fresh = ShootingPhotoWhiteBalance::read(state_);
  if (fresh.surface == ShootingWhiteBalanceSurface::raw) {
    if (inherits) {
      e->updatePhotoWhiteBalance(*id, std::nullopt, false);
    } else {
      e->updatePhotoWhiteBalance(
          *id, fresh.shooting.isManual() ? fresh.shooting.normalized() : ShootingWhiteBalance::asShot(),
          false);
    }
  } else if (fresh.surface == ShootingWhiteBalanceSurface::rendered) {
    e->updatePhotoRenderedWhiteBalance(*id, inherits ? std::nullopt : std::optional(fresh.shootingRendered),
                                       false);
  }
}

void ShootingPhotoWhiteBalanceSection::reset() {
  auto* e = edits(state_);
  const auto id = state_.selectedPhotoID();
  if (!e || !id) return;
  const auto fresh = ShootingPhotoWhiteBalance::read(state_);
  if (fresh.surface == ShootingWhiteBalanceSurface::raw) {
    e->updatePhotoWhiteBalance(*id, ShootingWhiteBalance::asShot(), false);
  } else if (fresh.surface == ShootingWhiteBalanceSurface::rendered) {
    e->updatePhotoRenderedWhiteBalance(*id, ShootingRenderedWhiteBalance{}, false);
  }
}

void ShootingPhotoWhiteBalanceSection::publishSliders(bool draft) {
  auto* e = edits(state_);
  const auto id = state_.selectedPhotoID();
  if (!e || !id) return;
  if (current_.surface == ShootingWhiteBalanceSurface::raw) {
    if (!current_.effective().isManual() || !current_.photoOverride) return;
    e->updatePhotoWhiteBalance(*id, ShootingWhiteBalance::manual(temperature_->value(), tint_->value()),
                               draft);
  } else if (current_.surface == ShootingWhiteBalanceSurface::rendered) {
    if (!current_.photoRenderedOverride) return;
    ShootingRenderedWhiteBalance shift{static_cast<double>(temperature_->value()),
                                       static_cast<double>(tint_->value())};
    e->updatePhotoRenderedWhiteBalance(*id, shift.normalized(), draft);
  }
}

void ShootingPhotoWhiteBalanceSection::refresh() {
  refreshing_ = true;
  current_ = ShootingPhotoWhiteBalance::read(state_);
  const bool raw = current_.surface == ShootingWhiteBalanceSurface::raw;
  const bool rendered = current_.surface == ShootingWhiteBalanceSurface::rendered;
  inherit_->setChecked(raw ? !current_.photoOverride : !current_.photoRenderedOverride);
  mode_->setVisible(raw);
  if (raw) {
    const auto balance = current_.effective();
    mode_->setCurrentIndex(balance.isManual() ? 1 : 0);
    mode_->setEnabled(current_.photoOverride.has_value());
    temperature_->setRange(static_cast<int>(ShootingWhiteBalance::minTemperature),
                           static_cast<int>(ShootingWhiteBalance::maxTemperature));
    temperature_->setSingleStep(50);
    tint_->setRange(static_cast<int>(ShootingWhiteBalance::minTint),
                    static_cast<int>(ShootingWhiteBalance::maxTint));
    const auto n = balance.isManual() ? balance.normalized() : ShootingWhiteBalance::manualDefault();
    temperature_->setValue(static_cast<int>(std::lround(*n.temperatureKelvin)));
    tint_->setValue(static_cast<int>(std::lround(*n.tint)));
    const bool enabled = current_.photoOverride && balance.isManual();
    temperature_->setEnabled(enabled);
    tint_->setEnabled(enabled);
    temperatureLabel_->setText(ltext("shooting.wb.temperature") + QStringLiteral("  ") +
                               QString::number(temperature_->value()) + QStringLiteral(" K"));
  } else if (rendered) {
    const auto c = current_.correction().normalized();
    temperature_->setRange(-100, 100);
    temperature_->setSingleStep(1);
    tint_->setRange(-100, 100);
    temperature_->setValue(static_cast<int>(std::lround(c.temperatureShift)));
    tint_->setValue(static_cast<int>(std::lround(c.tintShift)));
    temperature_->setEnabled(current_.photoRenderedOverride.has_value());
    tint_->setEnabled(current_.photoRenderedOverride.has_value());
    temperatureLabel_->setText(ltext("shooting.wb.temperature") + QStringLiteral("  ") +
                               qtext(signedWhole(temperature_->value())));
  }
  tintLabel_->setText(ltext("shooting.wb.tint") + QStringLiteral("  ") + qtext(signedWhole(tint_->value())));
  refreshing_ = false;
}

}  // namespace kelmora

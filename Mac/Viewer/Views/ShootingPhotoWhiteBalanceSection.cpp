/*
 * Shows and edits one photo's white balance, which is either an override of its own or the
 * shooting's value. ShootingPhotoWhiteBalance::read() takes a snapshot of the stored shooting, and
 * the struct's other methods derive from it what the panel shows. In the widget, refresh() pushes
 * a snapshot into the checkbox and the two control groups, of which at most one is shown. User
 * input goes the other way, to the edits component and not into current_, which is renewed by
 * refresh() alone.
 */
#include "Mac/Viewer/Views/ShootingPhotoWhiteBalanceSection.hpp"

#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

namespace {

// The summary with the catalog's labels.
std::string summaryText(const ShootingWhiteBalanceInspectorSummary& summary) {
  return summary.text(L::text("shooting.wb.summary.shooting"), L::text("shooting.wb.asShot"),
                      L::text("shooting.wb.manual"), L::text("shooting.wb.tint"),
                      L::text("shooting.wb.rendered.reset"));
}

ShootingWorkspaceEdits* edits(const ShootingInspectorState& state) {
  return state.context.workspace() ? state.context.workspace()->edits().get() : nullptr;
}

}  // namespace

// The surface is worked out first, from the file name alone, so a photo without a reviewed session
// still gets its RAW or rendered kind while the balances keep their defaults.
ShootingPhotoWhiteBalance ShootingPhotoWhiteBalance::read(const ShootingInspectorState& state) {
  ShootingPhotoWhiteBalance out;
  const auto* selected = state.selected();
  if (selected) {
    out.surface =
        ShootingWhiteBalanceSurfaces::surface(std::filesystem::path(selected->path).filename().string());
  }
  auto* model = state.model();
  const auto sessionID = model ? model->history().reviewingLiveSessionID.value() : std::nullopt;
  if (!model || !sessionID) return out;
  // Read in place: the inspector refreshes on every selection step and mark, and copying a shooting
  // of 10,000 photos for its two balances and one photo's overrides cost milliseconds each time.
  const auto id = state.selectedPhotoID();
  // The callback captures locals by reference and fills out, which is returned right after, so it
  // has to run before readStoredShooting() returns. What is kept is copied into out; no reference
  // to the shooting outlives the callback.
  model->readStoredShooting(*sessionID, [&](const LiveShootingSession& shooting) {
    out.shooting = shooting.whiteBalance.value_or(ShootingWhiteBalance::asShot());
    out.shootingRendered = shooting.renderedWhiteBalance.value_or(ShootingRenderedWhiteBalance{});
    // Without a selected photo the shooting's two balances are still filled in.
    if (!id) return;
    if (shooting.whiteBalanceOverrides) {
      if (auto it = shooting.whiteBalanceOverrides->find(*id); it != shooting.whiteBalanceOverrides->end())
        out.photoOverride = it->second;
    }
    if (shooting.renderedWhiteBalanceOverrides) {
      if (auto it = shooting.renderedWhiteBalanceOverrides->find(*id);
          it != shooting.renderedWhiteBalanceOverrides->end())
        out.photoRenderedOverride = it->second;
    }
  });
  return out;
}

// An as-shot shooting is handed over as no value, so the resolution gets a shooting balance only
// when it is manual.
ShootingWhiteBalance ShootingPhotoWhiteBalance::effective() const {
  return ShootingWhiteBalanceResolution::effective(
      shooting.isManual() ? std::optional(shooting) : std::nullopt, photoOverride);
}

// The photo's shift replaces the shooting's and is not added to it: a shooting temperature shift
// of 10 and a photo shift of 0 give 0.
ShootingRenderedWhiteBalance ShootingPhotoWhiteBalance::correction() const {
  return photoRenderedOverride.value_or(shootingRendered);
}

// An override counts by being there, even when its value equals the shooting's.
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

// Narrower than changed(): an as-shot or zero-shift override is already what reset() would write,
// so it counts as changed but leaves nothing to reset.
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
      // The first argument is true while the photo has no override and follows the shooting.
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
  raw_ = new ShootingWhiteBalanceSection(this);
  layout->addWidget(raw_);
  rendered_ = new ShootingRenderedBalanceSection(this);
  layout->addWidget(rendered_);

  // setChecked() in refresh() also emits toggled when the state changes; the flag keeps that from
  // being written back as if the user had clicked.
  connect(inherit_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) setInherits(on);
  });
  raw_->onManual = [this](const ShootingWhiteBalance& balance, bool draft) {
    auto* e = edits(state_);
    const auto id = state_.selectedPhotoID();
    if (e && id) e->updatePhotoWhiteBalance(*id, balance, draft);
  };
  raw_->onReset = [this] {
    auto* e = edits(state_);
    const auto id = state_.selectedPhotoID();
    if (e && id) e->updatePhotoWhiteBalance(*id, ShootingWhiteBalance::asShot(), false);
  };
  rendered_->onChange = [this](const ShootingRenderedWhiteBalance& shift, bool draft) {
    auto* e = edits(state_);
    const auto id = state_.selectedPhotoID();
    // current_ dates from the last refresh(): while it holds no override, a shift from the
    // controls is dropped rather than starting one.
    if (e && id && current_.photoRenderedOverride)
      e->updatePhotoRenderedWhiteBalance(*id, shift.normalized(), draft);
  };
  rendered_->onReset = [this] { reset(); };
}

// Following means removing the override; leaving it means storing one that starts from the
// shooting's value, so the photo does not jump when the box is cleared. A shooting that is not
// manual gives as shot as the start. The state is read anew because current_ is only as recent as
// the last refresh().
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

// Resetting stores a neutral override and does not remove it. Under a manual shooting the photo
// therefore goes to as shot, not to the shooting's balance, and the follow checkbox stays clear.
// setInherits(true) is the way back to the shooting.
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

void ShootingPhotoWhiteBalanceSection::refresh() {
  refreshing_ = true;
  current_ = ShootingPhotoWhiteBalance::read(state_);
  const bool raw = current_.surface == ShootingWhiteBalanceSurface::raw;
  const bool rendered = current_.surface == ShootingWhiteBalanceSurface::rendered;
  // For a file that is neither RAW nor rendered the rendered override decides the box, and both
  // control groups below are hidden.
  inherit_->setChecked(raw ? !current_.photoOverride : !current_.photoRenderedOverride);
  raw_->setVisible(raw);
  rendered_->setVisible(rendered);
  if (raw) {
    ShootingWhiteBalanceSection::Settings settings;
    settings.balance = current_.effective();
    settings.controlsEnabled = current_.photoOverride.has_value();
    if (auto* e = edits(state_)) settings.manualSeed = e->manualWhiteBalanceSeed(current_.photoOverride);
    settings.showsTitle = false;
    settings.showsReset = false;
    raw_->setSettings(std::move(settings));
  } else if (rendered) {
    ShootingRenderedBalanceSection::Settings settings;
    // Without an override correction() gives the shooting's shift, so the disabled controls show
    // the value the photo follows.
    settings.balance = current_.correction();
    settings.controlsEnabled = current_.photoRenderedOverride.has_value();
    rendered_->setSettings(settings);
  }
  refreshing_ = false;
}

}  // namespace kelmora

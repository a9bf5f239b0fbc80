/*
 * Stacks the notes, the develop panel, the depth section and the file information in one column
 * and decides on each refresh which of them apply. The selected item, the editable state and the
 * depth availability are read anew each time, so the page keeps no copy of them. White balance is
 * read here and passed to the develop panel as a finished description, with a reset that leads
 * back to the white-balance section.
 */
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingFileInfo.hpp"
#include "Mac/Viewer/Views/ShootingInspectorDisclosure.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Viewer/Views/ShootingPhotoWhiteBalanceSection.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

namespace {
// Disabled controls are drawn at 45 %.
void dim(QWidget* widget, bool enabled) {
  // The first call installs the effect, which the widget then owns; later calls find it and change
  // only the opacity. An effect of another kind would be replaced, and Qt deletes the replaced
  // one.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(enabled ? 1.0 : 0.45);
  widget->setEnabled(enabled);
}
}  // namespace

ShootingInspectorAdjustments::ShootingInspectorAdjustments(ShootingInspectorState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  unavailable_ = new QLabel(ltext("shooting.versions.edits.unavailable"), this);
  unavailable_->setWordWrap(true);
  layout->addWidget(unavailable_);
  nothingToDevelop_ = new QLabel(this);
  nothingToDevelop_->setObjectName("nothingToDevelop");
  nothingToDevelop_->setWordWrap(true);
  nothingToDevelop_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(nothingToDevelop_);
  // Built before the develop panel, which takes it as a constructor argument. It gets no parent
  // here and is not added to this page's layout.
  whiteBalance_ = new ShootingPhotoWhiteBalanceSection(state_, nullptr);
  develop_ = new ShootingDevelopInspector(state_, whiteBalance_, this);
  layout->addWidget(develop_);
  depth_ = new ShootingDepthSection(state_, this);
  layout->addWidget(depth_);
  info_ = new ShootingFileInfoPanel(state_, this);
  layout->addWidget(info_);
}

void ShootingInspectorAdjustments::refresh() {
  const bool editable = state_.editable();
  unavailable_->setVisible(!editable);

  const auto balance = ShootingPhotoWhiteBalance::read(state_);
  ShootingDevelopInspector::WhiteBalance wb;
  wb.shows = balance.surface != ShootingWhiteBalanceSurface::none;
  wb.changed = balance.changed();
  wb.summary = balance.summary();
  wb.resetHelp =
      L::text(balance.surface == ShootingWhiteBalanceSurface::rendered ? "shooting.wb.rendered.reset"
                                                                       : "shooting.wb.reset");
  wb.resetEnabled = balance.resetEnabled();
  // Runs on a later click, so it holds the page and not the local `balance`, which is gone by
  // then.
  wb.onReset = [this] { whiteBalance_->reset(); };
  // Sliders shown without a photo, or over a video that no develop applies to, would move without
  // changing anything: a line says why the panel is not there.
  const ShootingFilmstripItem* item = state_.selected();
  const bool video = item != nullptr && item->mediaType == ShootingMediaType::video;
  // A photo gives true. A video and an empty selection both give false, and `video` then picks
  // which of the two notes is shown.
  const bool developable = item != nullptr && !video;
  nothingToDevelop_->setVisible(!developable);
  if (!developable) {
    nothingToDevelop_->setText(ltext(video ? "shooting.develop.none.video" : "shooting.develop.none.empty"));
  }
  develop_->setVisible(developable);
  // Called even while the panel is hidden, with editing off, so its state does not linger from the
  // previous photo.
  develop_->refresh(editable && developable, std::move(wb));
  whiteBalance_->refresh();

  // Without a workspace or an edits component the pointer is null and the depth section is hidden.
  auto* edits = state_.context.workspace() ? state_.context.workspace()->edits().get() : nullptr;
  const bool depth = edits && edits->depthAvailability.value() == KelmoraDepthAvailability::available;
  depth_->setVisible(depth);
  if (depth) {
    depth_->refresh();
    // Dimming comes on top of visibility: a photo with depth that cannot be edited still shows the
    // section, at 45 % and disabled.
    dim(depth_, editable);
  }
  info_->refresh(true);
}

// Depends on the order of the develop panel's sections: index 2 is the third one, so inserting a
// section before it changes what is returned here.
ShootingInspectorDisclosure* ShootingInspectorAdjustments::whiteBalancePanel() const {
  return develop_->sections()[2];
}

}  // namespace kelmora

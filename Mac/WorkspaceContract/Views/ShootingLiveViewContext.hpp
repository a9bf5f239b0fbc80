#pragma once

namespace kelmora {

class ShootingCropSessionLink;
class ShootingFilmstripPart;
class ShootingInspectorPart;
class ShootingLiveViewCommands;
class ShootingLiveViewParts;
class ShootingViewerPart;
class ShootingWorkspaceAssembly;
struct ShootingLiveViewInputs;

// What the workspace view gives each of its parts: the workspace (model and components), the host's
// values as last given, the view's own flows, its panes (each reached through
// its own interface) and the parts the view was built from. The view implements it; it is valid for as
// long as any part it made lives. A part reads it when it acts, so it always sees the current values and
// panes. Main queue only.
class ShootingLiveViewContext {
 public:
  virtual ShootingWorkspaceAssembly* workspace() const = 0;
  virtual const ShootingLiveViewInputs& inputs() const = 0;
  // The view's flows; null where a part is shown without a workspace view that offers them.
  virtual ShootingLiveViewCommands* commands() = 0;
  // The panes, each null until built.
  virtual ShootingFilmstripPart* filmstrip() = 0;
  virtual ShootingViewerPart* viewer() = 0;
  virtual ShootingInspectorPart* inspector() = 0;
  // The parts the panes build their pieces from (menus, pickers, controls); null: none, a caller shows
  // nothing in a piece's place.
  virtual const ShootingLiveViewParts* parts() const = 0;
  // The view's one link to the crop session its inspector owns, for the panes that follow the crop.
  virtual ShootingCropSessionLink& cropSessionLink() = 0;

 protected:
  ~ShootingLiveViewContext() = default;
};

}  // namespace kelmora

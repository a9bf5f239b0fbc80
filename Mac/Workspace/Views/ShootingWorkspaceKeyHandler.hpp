#pragma once

namespace kelmora {

class ShootingWorkspaceViewer;
class ShootingLiveViewContext;
struct ShootingWorkspaceKeyPress;
struct ShootingZoomKind;

// The shooting workspace's keys, in this order, the first that decides ending the handling:
// Command-A selects every visible photo; any other chord with Command, Control or Option passes on;
// in an open crop edit Return applies a changed draft and Escape discards the edit; arrows move the
// selection (Left/Right by one, Down/Up by a filmstrip row) and with Shift extend it and scroll the
// strip to it; Space toggles fit and 100 %; Delete and Forward Delete ask to trash the selection;
// the pick and reject keys mark the selection. Everything else passes on.
//
// Asks the context for its panes and commands at every key, so it always acts with the view's current
// ones; a step whose pane or command is absent is not offered and its key passes on, except Space and
// Delete, which the workspace always keeps. Returns true when the key was used (the event must reach
// nothing else). Main queue only.
bool handleShootingWorkspaceKey(const ShootingWorkspaceKeyPress& key, ShootingLiveViewContext& context);

// What a zoom toggle asks of the viewer's bitmaps once the new zoom is known: native detail for it,
// and at 100 % the native-resolution inspection render. For whoever carries out `toggleZoom` (the
// handler cannot see the zoom it toggles to). Main queue only.
void requestNativeDetailAfterZoomToggle(ShootingWorkspaceViewer& viewer, const ShootingZoomKind& newKind);

}  // namespace kelmora

#pragma once

namespace kelmora {

// Puts every built part (the filmstrip, viewer, inspector and player panes and the pieces they share)
// into `ShootingLiveViewParts::installed()`. Called by the application at start-up and by tests that
// build the whole workspace. It lives above the panes it names, so the panes themselves need only the
// contract in Mac/WorkspaceContract/Views. Main queue only.
void installShootingLiveViewParts();

}  // namespace kelmora

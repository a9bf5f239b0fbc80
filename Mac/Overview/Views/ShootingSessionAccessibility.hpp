#pragma once

namespace kelmora {

class ShootingSessionScrollArea;

// Makes every shooting of the overview's list or grid an element of the scroll area's viewport, named
// by its title and described by its status, time and counts, that opens on press and offers the row
// menu, with the actions button as its one child. Main thread.
void attachShootingSessionAccessibility(ShootingSessionScrollArea* area);
// Drops the elements of shootings no longer listed and tells assistive tools the rows changed.
void noteShootingSessionRowsChanged(ShootingSessionScrollArea* area);

}  // namespace kelmora

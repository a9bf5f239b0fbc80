#pragma once

namespace kelmora {

// Makes each filmstrip cell an accessible child of the strip's scroll area, named
// "kelmora.filmstrip.thumb.<number>" with its label as description, so assistive tools and tests find
// painted cells. The factory is installed on the first call; main thread.
class ShootingFilmstripView;
void attachFilmstripAccessibility(ShootingFilmstripView* view);

}  // namespace kelmora

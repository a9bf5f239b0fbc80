#pragma once

namespace kelmora {

// Makes each filmstrip cell an accessible child of the strip's scroll area, named
// "kelmora.filmstrip.thumb.<number>" with its label as description, so assistive tools and tests find
// painted cells. Installed once per process; main thread.
void installFilmstripAccessibility();

}  // namespace kelmora

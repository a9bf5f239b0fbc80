#pragma once

// Internal to Platform/ImageIO: process-wide start-up of the libraries behind it.

namespace kelmora::imageio {

// Starts libvips (operation cache off, only the loaders this layer uses left unblocked) and exiv2
// (XMP toolkit with a lock, BMFF reading, logging muted) exactly once, from whichever thread asks
// first. Safe to call from any thread, any number of times.
void ensureStarted();

// The worker threads of a plain fitted JPEG's pipeline (VipsConcurrency::plainFitThreadsFor), or the
// count in VIPS_CONCURRENCY when that stands. Starts the libraries first.
int plainFitConcurrency();

}  // namespace kelmora::imageio

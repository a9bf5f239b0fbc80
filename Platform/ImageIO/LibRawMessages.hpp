#pragma once
// Internal to Platform/ImageIO (LibRaw's types).

#include <libraw/libraw.h>

namespace kelmora {

// Sends what LibRaw would print on standard error (damaged or truncated data, failed allocations,
// each with the file's path) to our log instead, under "imageio.libraw", the path as a private value.
// Call once on each LibRaw object before it opens a file.
void routeLibRawMessages(LibRaw& raw);

}  // namespace kelmora

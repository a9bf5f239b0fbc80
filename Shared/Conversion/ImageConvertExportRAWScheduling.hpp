#pragma once

#include "Shared/Develop/ShootingRawDevelopPriority.hpp"

namespace kelmora::ImageConvertExportRAWScheduling {

// A conversion waits on a person who asked for it, so its RAW renders go ahead of everything else.
inline constexpr ShootingRawDevelopPriority developPriority = ShootingRawDevelopPriority::interactiveNative;

}  // namespace kelmora::ImageConvertExportRAWScheduling

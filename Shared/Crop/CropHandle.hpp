#pragma once

#include <array>

namespace kelmora {

// The draggable parts of a crop frame, in hit-test and drawing order: earlier parts win when two lie
// under the pointer.
enum class CropHandle { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<CropHandle, 8> allCropHandles{
    CropHandle::left,    CropHandle::right,    CropHandle::top,        CropHandle::bottom,
    CropHandle::topLeft, CropHandle::topRight, CropHandle::bottomLeft, CropHandle::bottomRight};
// Under an aspect lock only the corners resize, so only they are shown.
inline constexpr std::array<CropHandle, 4> cornerCropHandles{CropHandle::topLeft, CropHandle::topRight,
                                                             CropHandle::bottomLeft, CropHandle::bottomRight};

constexpr bool isEdge(CropHandle handle) {
  return handle == CropHandle::left || handle == CropHandle::right || handle == CropHandle::top ||
         handle == CropHandle::bottom;
}

}  // namespace kelmora

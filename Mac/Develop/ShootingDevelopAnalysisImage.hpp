#pragma once

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Develop/ShootingDevelopAnalysis.hpp"

namespace kelmora {

// The histogram and colour statistics of the image the inspector shows, over a small copy of it.
namespace ShootingDevelopRender {

// A reduced copy that owns its pixels (see `ShootingDevelopAnalysis::reducedCopy`), so background
// analysis never keeps the viewer's bitmap alive; null for a null image or a `maxEdge` below 1.
ImageBitmapRef independentAnalysisImage(const ImageBitmapRef& image, int maxEdge);

ShootingDevelopHistogram histogram(const ImageBitmap& image, int maxEdge);
ShootingDevelopColorStats colorStats(const ImageBitmap& image, int maxEdge);

}  // namespace ShootingDevelopRender

}  // namespace kelmora

#include "Mac/Crop/ShootingCropRasterCore.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"

namespace kelmora::ShootingCropRasterCore {

namespace {

// One premultiplied BGRA sample at a continuous pixel position (centres at +0.5), edges clamped.
void sample(const ImageBitmap& image, double x, double y, std::uint8_t* out) {
  const double fx = std::clamp(x - 0.5, 0.0, static_cast<double>(image.width() - 1));
  const double fy = std::clamp(y - 0.5, 0.0, static_cast<double>(image.height() - 1));
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, image.width() - 1), y1 = std::min(y0 + 1, image.height() - 1);
  const double tx = fx - x0, ty = fy - y0;
  const std::uint8_t* base = image.pixels().data();
  const auto at = [&](int px, int py) {
    return base + static_cast<std::size_t>(py) * image.stride() + px * 4;
  };
  const std::uint8_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1), *d = at(x1, y1);
  for (int i = 0; i < 4; ++i) {
    const double top = a[i] + (b[i] - a[i]) * tx;
    const double bottom = c[i] + (d[i] - c[i]) * tx;
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(top + (bottom - top) * ty), 0L, 255L));
  }
}

}  // namespace

ImageBitmapRef cgImage(const ImageBitmapRef& source, PhotoCropPixelSize bitmapSize,
                       const PhotoCropGeometry& crop, PhotoCropPixelSize targetSize) {
  if (!source || !(bitmapSize.width > 1 && bitmapSize.height > 1)) return nullptr;
  const int tw = static_cast<int>(std::max(std::round(targetSize.width), 1.0));
  const int th = static_cast<int>(std::max(std::round(targetSize.height), 1.0));
  if (tw > ImageBitmap::maxSide || th > ImageBitmap::maxSide) return nullptr;

  const PhotoCropPlacement placed = PhotoCropDisplaySize::placement(bitmapSize, crop);
  const PhotoCropPixelSize turned = placed.turnedSize();
  const double W = turned.width, H = turned.height;
  const PhotoCropUnitRect& r = placed.crop;
  // The crop frame fitted into the target, centred.
  const double cropW = W * r.width, cropH = H * r.height;
  const double scale = std::min(tw / cropW, th / cropH);
  const double fw = cropW * scale, fh = cropH * scale;
  if (fw <= 1 || fh <= 1) return nullptr;
  const double fx = (tw - fw) / 2, fy = (th - fh) / 2;

  // A source far denser than the target is halved first, so bilinear sampling does not alias.
  ImageBitmapRef pixels = source;
  while (pixels->width() > 1 && pixels->height() > 1 && (pixels->width() / bitmapSize.width) / scale > 2.0) {
    pixels = ShootingScreenProxyMaker::halve(*pixels);
  }
  const double sx = pixels->width() / bitmapSize.width, sy = pixels->height() / bitmapSize.height;

  const double a = placed.straightenAngle * std::numbers::pi / 180.0;
  const double sinA = std::sin(a), cosA = std::cos(a);
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const std::int64_t q = placed.quarterTurns & 3;
  const double W0 = placed.imageSize.width, H0 = placed.imageSize.height;

  const std::size_t stride = static_cast<std::size_t>(tw) * 4;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(th), 0);
  for (int oy = 0; oy < th; ++oy) {
    const double b = (oy + 0.5 - fy) / fh;
    if (b < 0 || b > 1) continue;
    for (int ox = 0; ox < tw; ++ox) {
      const double av = (ox + 0.5 - fx) / fw;
      if (av < 0 || av > 1) continue;
      const double u = r.x + av * r.width, v = r.y + b * r.height;
      const double dx = (u - cx) * W, dy = (v - cy) * H;
      const double tx = (cx + (sinA * dy + cosA * dx) / W) * W;
      const double ty = (cy + (cosA * dy - sinA * dx) / H) * H;
      double px = tx, py = ty;
      switch (q) {
        case 1:
          px = ty, py = H0 - tx;
          break;
        case 2:
          px = W0 - tx, py = H0 - ty;
          break;
        case 3:
          px = W0 - ty, py = tx;
          break;
        default:
          break;
      }
      sample(*pixels, px * sx, py * sy, out.data() + static_cast<std::size_t>(oy) * stride + ox * 4);
    }
  }
  std::vector<std::uint8_t> icc(source->iccProfile().begin(), source->iccProfile().end());
  const bool transparentEdges = fw < tw - 0.5 || fh < th - 0.5;
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(tw, th, stride, std::move(out), std::move(icc),
                                                   source->hasAlpha() || transparentEdges);
  return bitmap ? *bitmap : nullptr;
}

}  // namespace kelmora::ShootingCropRasterCore

#include "Mac/Crop/ShootingCropRasterCore.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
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

namespace {

// Where each pixel of a tw × th target falls on the source: the crop frame fitted and centred in the
// target, turned and straightened back onto the upright photo of `bitmapSize`.
struct CropMapping {
  int tw = 1, th = 1;
  double fx = 0, fy = 0, fw = 0, fh = 0;
  double scale = 1;
  PhotoCropUnitRect r;
  double W = 0, H = 0, W0 = 0, H0 = 0;
  double sinA = 0, cosA = 1, cx = 0, cy = 0;
  std::int64_t q = 0;

  // Nothing when the frame has a side of 1 pixel or less or the target is larger than a bitmap.
  static std::optional<CropMapping> make(PhotoCropPixelSize bitmapSize, const PhotoCropGeometry& crop,
                                         PhotoCropPixelSize targetSize) {
    CropMapping m;
    m.tw = static_cast<int>(std::max(std::round(targetSize.width), 1.0));
    m.th = static_cast<int>(std::max(std::round(targetSize.height), 1.0));
    if (m.tw > ImageBitmap::maxSide || m.th > ImageBitmap::maxSide) return std::nullopt;
    const PhotoCropPlacement placed = PhotoCropDisplaySize::placement(bitmapSize, crop);
    const PhotoCropPixelSize turned = placed.turnedSize();
    m.W = turned.width;
    m.H = turned.height;
    m.r = placed.crop;
    const double cropW = m.W * m.r.width, cropH = m.H * m.r.height;
    m.scale = std::min(m.tw / cropW, m.th / cropH);
    m.fw = cropW * m.scale;
    m.fh = cropH * m.scale;
    if (m.fw <= 1 || m.fh <= 1) return std::nullopt;
    m.fx = (m.tw - m.fw) / 2;
    m.fy = (m.th - m.fh) / 2;
    const double a = placed.straightenAngle * std::numbers::pi / 180.0;
    m.sinA = std::sin(a);
    m.cosA = std::cos(a);
    m.cx = m.r.x + m.r.width / 2;
    m.cy = m.r.y + m.r.height / 2;
    m.q = placed.quarterTurns & 3;
    m.W0 = placed.imageSize.width;
    m.H0 = placed.imageSize.height;
    return m;
  }

  // Whether the frame leaves part of the target uncovered (drawn transparent).
  bool leavesEdges() const { return fw < tw - 0.5 || fh < th - 0.5; }

  // The source position (in pixels of the upright photo of bitmapSize) of target pixel (ox, oy); false
  // outside the frame.
  bool source(int ox, int oy, double& px, double& py) const {
    const double b = (oy + 0.5 - fy) / fh;
    const double av = (ox + 0.5 - fx) / fw;
    if (b < 0 || b > 1 || av < 0 || av > 1) return false;
    const double u = r.x + av * r.width, v = r.y + b * r.height;
    const double dx = (u - cx) * W, dy = (v - cy) * H;
    const double tx = (cx + (sinA * dy + cosA * dx) / W) * W;
    const double ty = (cy + (cosA * dy - sinA * dx) / H) * H;
    px = tx;
    py = ty;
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
    return true;
  }
};

// One R, G, B sample of 16-bit pixels at a continuous position, as `sample` reads a bitmap.
void sampleDeep(const Rgb16Image& image, double x, double y, std::uint16_t* out) {
  const double fx = std::clamp(x - 0.5, 0.0, static_cast<double>(image.width() - 1));
  const double fy = std::clamp(y - 0.5, 0.0, static_cast<double>(image.height() - 1));
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, image.width() - 1), y1 = std::min(y0 + 1, image.height() - 1);
  const double tx = fx - x0, ty = fy - y0;
  const std::uint16_t* base = image.samples().data();
  const auto at = [&](int px, int py) {
    return base + (static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width()) + px) * 3;
  };
  const std::uint16_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1), *d = at(x1, y1);
  for (int i = 0; i < 3; ++i) {
    const double top = a[i] + (b[i] - a[i]) * tx;
    const double bottom = c[i] + (d[i] - c[i]) * tx;
    out[i] = static_cast<std::uint16_t>(std::clamp(std::lround(top + (bottom - top) * ty), 0L, 65535L));
  }
}

}  // namespace

ImageBitmapRef cgImage(const ImageBitmapRef& source, PhotoCropPixelSize bitmapSize,
                       const PhotoCropGeometry& crop, PhotoCropPixelSize targetSize) {
  if (!source || !(bitmapSize.width > 1 && bitmapSize.height > 1)) return nullptr;
  const auto mapping = CropMapping::make(bitmapSize, crop, targetSize);
  if (!mapping) return nullptr;
  const int tw = mapping->tw, th = mapping->th;

  // A source far denser than the target is halved first, so bilinear sampling does not alias.
  ImageBitmapRef pixels = source;
  while (pixels->width() > 1 && pixels->height() > 1 &&
         (pixels->width() / bitmapSize.width) / mapping->scale > 2.0) {
    pixels = ShootingScreenProxyMaker::halve(*pixels);
  }
  const double sx = pixels->width() / bitmapSize.width, sy = pixels->height() / bitmapSize.height;

  const std::size_t stride = static_cast<std::size_t>(tw) * 4;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(th), 0);
  for (int oy = 0; oy < th; ++oy) {
    for (int ox = 0; ox < tw; ++ox) {
      double px = 0, py = 0;
      if (!mapping->source(ox, oy, px, py)) continue;
      sample(*pixels, px * sx, py * sy, out.data() + static_cast<std::size_t>(oy) * stride + ox * 4);
    }
  }
  std::vector<std::uint8_t> icc(source->iccProfile().begin(), source->iccProfile().end());
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(tw, th, stride, std::move(out), std::move(icc),
                                                   source->hasAlpha() || mapping->leavesEdges());
  return bitmap ? *bitmap : nullptr;
}

Rgb16ImageRef deepImage(const Rgb16ImageRef& source, PhotoCropPixelSize bitmapSize,
                        const PhotoCropGeometry& crop, PhotoCropPixelSize targetSize) {
  if (!source || !(bitmapSize.width > 1 && bitmapSize.height > 1)) return nullptr;
  const auto mapping = CropMapping::make(bitmapSize, crop, targetSize);
  if (!mapping || mapping->leavesEdges()) return nullptr;
  const double sx = source->width() / bitmapSize.width, sy = source->height() / bitmapSize.height;
  // A source far denser than the target would alias; the 8-bit road halves it first.
  if (sx / mapping->scale > 2.0) return nullptr;
  const int tw = mapping->tw, th = mapping->th;
  Rgb16Samples out(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 3);
  for (int oy = 0; oy < th; ++oy) {
    for (int ox = 0; ox < tw; ++ox) {
      std::uint16_t* d = out.data() + (static_cast<std::size_t>(oy) * tw + ox) * 3;
      double px = 0, py = 0;
      if (mapping->source(ox, oy, px, py)) {
        sampleDeep(*source, px * sx, py * sy, d);
      } else {
        d[0] = d[1] = d[2] = 0;
      }
    }
  }
  std::vector<std::uint8_t> icc(source->iccProfile().begin(), source->iccProfile().end());
  auto made = Rgb16Image::make(tw, th, std::move(out), std::move(icc));
  return made ? *made : nullptr;
}

}  // namespace kelmora::ShootingCropRasterCore

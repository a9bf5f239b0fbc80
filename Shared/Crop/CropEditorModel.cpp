#include "Shared/Crop/CropEditorModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kelmora {

namespace {

constexpr double tolerance = PhotoCropDisplaySize::coverTolerance;

double radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

PhotoCropUnitRect scaledAbout(const PhotoCropUnitRect& r, double s) {
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  return {cx - r.width * s / 2, cy - r.height * s / 2, r.width * s, r.height * s};
}

bool isFullFrame(const PhotoCropUnitRect& r) {
  const double e = PhotoCropGeometry::identityTolerance;
  return std::fabs(r.x) <= e && std::fabs(r.y) <= e && std::fabs(r.x + r.width - 1) <= e &&
         std::fabs(r.y + r.height - 1) <= e;
}

}  // namespace

CropScreenLayout CropScreenLayout::fitted(const CropEditorModel& model, const PhotoCropUnitRect& bounds,
                                          double inset) {
  const PhotoCropPixelSize turned = model.turnedSize();
  const double cw = std::max(model.crop.width * turned.width, 1e-9);
  const double ch = std::max(model.crop.height * turned.height, 1e-9);
  const double aw = std::max(bounds.width - 2 * inset, 0.0), ah = std::max(bounds.height - 2 * inset, 0.0);
  CropScreenLayout layout;
  layout.scale = std::min(aw / cw, ah / ch);
  const double w = cw * layout.scale, h = ch * layout.scale;
  layout.cropFrame = {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
  return layout;
}

CropEditorModel::CropEditorModel(PhotoCropPixelSize size, const std::optional<PhotoCropGeometry>& stored) {
  imageSize = {std::max(size.width, 1.0), std::max(size.height, 1.0)};
  const PhotoCropPlacement placed = PhotoCropDisplaySize::placement(imageSize, stored);
  quarterTurns = static_cast<int>(placed.quarterTurns);
  straightenAngle = placed.straightenAngle;
  crop = placed.crop;
  updatePinned();
}

PhotoCropPixelSize CropEditorModel::turnedSize() const {
  return (quarterTurns & 1) != 0 ? PhotoCropPixelSize{imageSize.height, imageSize.width} : imageSize;
}

std::optional<double> CropEditorModel::lockAspect(const CropAspectLock& lock) const {
  if (std::holds_alternative<CropAspectLock::Original>(lock.kind)) {
    const auto t = turnedSize();
    return t.width / t.height;
  }
  if (const auto* ratio = std::get_if<CropAspectLock::Ratio>(&lock.kind)) {
    const double a = ratio->width / ratio->height;
    if (std::isfinite(a) && a > 0) return a;
  }
  return std::nullopt;
}

bool CropEditorModel::covers(const PhotoCropUnitRect& rect) const {
  return PhotoCropDisplaySize::covered(rect, turnedSize(), radians(straightenAngle), tolerance);
}

PhotoCropUnitRect CropEditorModel::fit(const PhotoCropUnitRect& rect) const {
  const auto geometry = PhotoCropGeometry::edges(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
                                                 straightenAngle, quarterTurns);
  return PhotoCropDisplaySize::placement(imageSize, geometry).crop;
}

PhotoCropUnitRect CropEditorModel::largestCovered(double aspect, double cx, double cy) const {
  const PhotoCropPixelSize t = turnedSize();
  // Unit width per unit height for this pixel aspect.
  const double k = aspect * t.height / t.width;
  double lo = 0, hi = std::min(1.0, 1.0 / k);
  PhotoCropUnitRect best{cx, cy, 0, 0};
  for (int step = 0; step < 40; ++step) {
    const double h = (lo + hi) / 2;
    const PhotoCropUnitRect candidate{cx - k * h / 2, cy - h / 2, k * h, h};
    if (covers(candidate)) {
      best = candidate;
      lo = h;
    } else {
      hi = h;
    }
  }
  return best;
}

void CropEditorModel::updatePinned() {
  pinnedToCover = !covers(scaledAbout(crop, 1.0005));
}

CropEditorModel CropEditorModel::withAspect(const CropAspectLock& lock) const {
  const auto aspect = lockAspect(lock);
  if (!aspect) return *this;
  const PhotoCropPixelSize t = turnedSize();
  const double cx = crop.x + crop.width / 2, cy = crop.y + crop.height / 2;
  const double currentAspect = (crop.width * t.width) / std::max(crop.height * t.height, 1e-9);
  // How large the crop is against the largest covered crop of its own aspect, about the image centre.
  const PhotoCropUnitRect ownLimit = largestCovered(currentAspect, 0.5, 0.5);
  const double relative = std::clamp(
      std::sqrt((crop.width * crop.height) / std::max(ownLimit.width * ownLimit.height, 1e-12)), 0.0, 1.0);
  const PhotoCropUnitRect limit = largestCovered(*aspect, 0.5, 0.5);
  const double w = limit.width * relative, h = limit.height * relative;
  CropEditorModel next = *this;
  next.crop = fit({cx - w / 2, cy - h / 2, w, h});
  next.updatePinned();
  return next;
}

CropEditorModel CropEditorModel::withStraighten(double angleDegrees, const CropAspectLock& lock) const {
  CropEditorModel next = *this;
  next.straightenAngle = std::isfinite(angleDegrees) ? std::clamp(angleDegrees, PhotoCropGeometry::minAngle,
                                                                  PhotoCropGeometry::maxAngle)
                                                     : 0;
  const PhotoCropPixelSize t = turnedSize();
  const double aspect =
      lockAspect(lock).value_or((crop.width * t.width) / std::max(crop.height * t.height, 1e-9));
  if (pinnedToCover) {
    // A crop at the cover limit follows it: it shrinks as the angle grows and grows back after.
    const double cx = crop.x + crop.width / 2, cy = crop.y + crop.height / 2;
    const PhotoCropUnitRect around = next.largestCovered(aspect, cx, cy);
    next.crop = around.width > 0.01 && around.height > 0.01 ? around : next.fit(crop);
  } else {
    next.crop = next.fit(crop);
  }
  next.updatePinned();
  return next;
}

CropEditorModel CropEditorModel::rotated(bool clockwise) const {
  CropEditorModel next = *this;
  next.quarterTurns = ((quarterTurns + (clockwise ? 1 : -1)) % 4 + 4) % 4;
  const PhotoCropUnitRect r = crop;
  next.crop = clockwise ? PhotoCropUnitRect{1 - r.y - r.height, r.x, r.height, r.width}
                        : PhotoCropUnitRect{r.y, 1 - r.x - r.width, r.height, r.width};
  next.updatePinned();
  return next;
}

CropEditorModel CropEditorModel::withCrop(const PhotoCropUnitRect& proposed) const {
  CropEditorModel next = *this;
  next.crop = fit(proposed);
  next.updatePinned();
  return next;
}

std::optional<PhotoCropGeometry> CropEditorModel::portableCrop(const CropAspectLock& lock) const {
  if (isFullFrame(crop) && quarterTurns == 0 && straightenAngle == 0) return std::nullopt;
  return PhotoCropGeometry::edges(crop.x, crop.y, crop.x + crop.width, crop.y + crop.height, straightenAngle,
                                  quarterTurns, lock.storedOrNil())
      .normalized();
}

PhotoCropPixelSize CropEditorModel::croppedPixelSize(PhotoCropPixelSize native) const {
  if (!std::isfinite(native.width) || !std::isfinite(native.height) || !(native.width > 0) ||
      !(native.height > 0))
    return {0, 0};
  const double longest = std::max(imageSize.width, imageSize.height);
  const double scale = std::max(native.width, native.height) / longest;
  const PhotoCropPixelSize t = turnedSize();
  const double w = std::round(scale * t.width * crop.width), h = std::round(scale * t.height * crop.height);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return {0, 0};
  return {w, h};
}

CropAffineTransform CropEditorModel::imageTransform(const CropScreenLayout& layout) const {
  const double W = imageSize.width, H = imageSize.height;
  // Upright pixels to turned pixels.
  CropAffineTransform turn;
  switch (quarterTurns) {
    case 1:
      turn = {0, 1, -1, 0, H, 0};
      break;
    case 2:
      turn = {-1, 0, 0, -1, W, H};
      break;
    case 3:
      turn = {0, -1, 1, 0, 0, W};
      break;
    default:
      break;
  }
  const PhotoCropPixelSize t = turnedSize();
  const double cx = (crop.x + crop.width / 2) * t.width, cy = (crop.y + crop.height / 2) * t.height;
  const double cs = std::cos(radians(straightenAngle)), sn = std::sin(radians(straightenAngle));
  // About the crop centre: the crop's own axes (the inverse of the straighten turn), then into the frame.
  const double s = layout.scale;
  const double fx = layout.cropFrame.x + layout.cropFrame.width / 2;
  const double fy = layout.cropFrame.y + layout.cropFrame.height / 2;
  // r(q) = (cs*(qx-cx) - sn*(qy-cy), sn*(qx-cx) + cs*(qy-cy)); screen = f + s * r.
  const double ra = s * cs, rc = -s * sn, rb = s * sn, rd = s * cs;
  const double rtx = fx - ra * cx - rc * cy, rty = fy - rb * cx - rd * cy;
  CropAffineTransform out;
  out.a = ra * turn.a + rc * turn.b;
  out.b = rb * turn.a + rd * turn.b;
  out.c = ra * turn.c + rc * turn.d;
  out.d = rb * turn.c + rd * turn.d;
  out.tx = ra * turn.tx + rc * turn.ty + rtx;
  out.ty = rb * turn.tx + rd * turn.ty + rty;
  return out;
}

std::string CropEditorModel::ratioText(double value) {
  if (!std::isfinite(value)) return "1";
  const double whole = std::round(value);
  if (std::fabs(value - whole) < 0.001) return std::to_string(static_cast<long long>(whole));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

namespace CropEditorSessionRestore {

Opened open(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored,
            const std::optional<CropAspectLock>& carriedAspect,
            const std::optional<PhotoCropUnitRect>& carried) {
  Opened opened{CropEditorModel(imageSize, stored),
                CropAspectLock::restored(stored ? stored->aspectLock : std::nullopt)};
  if (PhotoCropGeometry::stored(stored)) return opened;
  if (const auto region = carriedRegion(carried)) opened.model = opened.model.withCrop(*region);
  if (carriedAspect && !carriedAspect->isFree()) {
    opened.model = opened.model.withAspect(*carriedAspect);
    opened.lock = *carriedAspect;
  } else {
    opened.lock = CropAspectLock::free();
  }
  return opened;
}

std::optional<PhotoCropUnitRect> carriedRegion(const std::optional<PhotoCropUnitRect>& rect) {
  if (!rect) return std::nullopt;
  double x0 = std::min(rect->x, rect->x + rect->width), x1 = std::max(rect->x, rect->x + rect->width);
  double y0 = std::min(rect->y, rect->y + rect->height), y1 = std::max(rect->y, rect->y + rect->height);
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
    return std::nullopt;
  x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0), x1 = std::min(x1, 1.0), y1 = std::min(y1, 1.0);
  if (x1 - x0 < PhotoCropGeometry::minimumNormalizedSize ||
      y1 - y0 < PhotoCropGeometry::minimumNormalizedSize)
    return std::nullopt;
  const double e = 1e-6;
  if (x0 <= e && y0 <= e && x1 >= 1 - e && y1 >= 1 - e) return std::nullopt;
  return PhotoCropUnitRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace CropEditorSessionRestore

}  // namespace kelmora

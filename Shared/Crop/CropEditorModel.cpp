/*
 * Keeps a crop rectangle inside a photo that may be turned in quarters and straightened by an
 * angle, and converts points between photo, crop and view. Edits follow one path: build a
 * rectangle in unit coordinates of the turned image, bring it back inside with fit,
 * placedPreservingSize or fitTranslation, and return a changed copy. Those three rely on covers, a
 * four-corner test, and on bisections that keep the best rectangle that passed. Edits that reshape
 * the crop end in withCropPinned, which recomputes the pin but does not fit, so fitting has to
 * come first.
 */
#include "Shared/Crop/CropEditorModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace kelmora {

namespace {

constexpr double epsilon = CropEditorModel::coverTolerance;
constexpr double minimumSide = PhotoCropGeometry::minimumNormalizedSize;
constexpr int scaleSteps = 28;    // scale, move and placement searches
constexpr int maximumSteps = 32;  // the largest covered rectangle
constexpr int zoomSteps = 24;
// Size changes up to this much count as rounding noise: expands and contracts both report false
// for them.
constexpr double zoomSlack = 1e-5;

double radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

PhotoCropUnitRect rectOf(const PhotoCropGeometry& g) {
  return {g.left, g.top, g.right - g.left, g.bottom - g.top};
}

bool isFinite(PhotoCropPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// Cover rule and its searches.

bool CropEditorModel::covered(const PhotoCropUnitRect& rect, PhotoCropPixelSize turned, double a,
                              double tolerance) {
  const double w = turned.width, h = turned.height;
  if (!(rect.width > 0) || !(rect.height > 0) || !(w > 0) || !(h > 0)) return false;
  const double minX = rect.x, minY = rect.y, maxX = rect.maxX(), maxY = rect.maxY();
  // Each comparison is negated so that a NaN edge fails the test instead of slipping through.
  if (!(minX >= -tolerance) || !(minY >= -tolerance) || !(maxX <= 1 + tolerance) || !(maxY <= 1 + tolerance))
    return false;
  // Without an angle the corners are the edges just tested, so the trigonometry can be skipped.
  if (std::fabs(a) < 1e-12) return true;
  const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const double sinA = std::sin(a), cosA = std::cos(a);
  for (const double x : {minX, maxX}) {
    for (const double y : {minY, maxY}) {
      // Unit axes have different pixel lengths on a photo that is not square, so the corner is
      // turned in pixels and then scaled back. It turns against the angle, because the picture is
      // what turns clockwise on screen. On a square image at 45 degrees, a centred crop of side
      // 0.5 has its top-left corner land at u = 0.146, v = 0.5, which is inside; the largest side
      // that passes is about 0.707.
      const double dx = (x - cx) * w, dy = (y - cy) * h;
      const double u = cx + (sinA * dy + cosA * dx) / w;
      const double v = cy + (cosA * dy - sinA * dx) / h;
      if (!(u >= -tolerance && u <= 1 + tolerance && v >= -tolerance && v <= 1 + tolerance)) return false;
    }
  }
  return true;
}

bool CropEditorModel::covers(const PhotoCropUnitRect& rect) const {
  return covered(rect, turnedSize(), radians(straightenAngle), epsilon);
}

// The searches test the rectangle as PhotoCropGeometry normalises it, not the raw proposal, so
// what is accepted is what gets kept.
PhotoCropUnitRect CropEditorModel::normalizedRect(const PhotoCropUnitRect& r) const {
  return rectOf(
      PhotoCropGeometry::edges(r.x, r.y, r.x + r.width, r.y + r.height, straightenAngle, quarterTurns)
          .normalized());
}

PhotoCropUnitRect CropEditorModel::largestCoveredScale(const PhotoCropUnitRect& r) const {
  const auto candidate = [&](double s) {
    return normalizedRect(
        {r.midX() - r.width * s / 2, r.midY() - r.height * s / 2, r.width * s, r.height * s});
  };
  // The 1 % candidate is both the fallback and an early exit: if even that small rectangle about
  // this centre is not covered, shrinking cannot help, and the uncovered result tells fit to try
  // moving instead.
  PhotoCropUnitRect best = candidate(0.01);
  if (!covers(best)) return best;
  double lo = 0, hi = 1;
  for (int step = 0; step < scaleSteps; ++step) {
    const double s = (lo + hi) / 2;
    // A covered scale raises the lower bound, so the search climbs toward the largest one; 28
    // halvings leave an interval of about 4e-9.
    if (const PhotoCropUnitRect c = candidate(s); covers(c)) {
      best = c;
      lo = s;
    } else {
      hi = s;
    }
  }
  return best;
}

// Finds the shortest move toward (0.5, 0.5) that is covered, so here a success lowers the upper
// bound. When no step passes, the input comes back unchanged, and the caller has to test the
// result again.
PhotoCropUnitRect CropEditorModel::movedTowardCenter(const PhotoCropUnitRect& r) const {
  const double mx = 0.5 - r.midX(), my = 0.5 - r.midY();
  PhotoCropUnitRect best = r;
  double lo = 0, hi = 1;
  for (int step = 0; step < scaleSteps; ++step) {
    const double t = (lo + hi) / 2;
    if (const PhotoCropUnitRect c = normalizedRect({r.x + t * mx, r.y + t * my, r.width, r.height});
        covers(c)) {
      best = c;
      hi = t;
    } else {
      lo = t;
    }
  }
  return best;
}

PhotoCropUnitRect CropEditorModel::maximumCovered(double p) const {
  const PhotoCropPixelSize t = turnedSize();
  // Width per unit of height in aabb units, so that one number, the height, drives the search. On
  // a 6000 by 4000 image, p = 3 gives k = 2.
  const double k = std::max(p, 1e-4) * t.height / t.width;
  double hi = 1;
  // A shape wider than the image runs out of width first, so the height is bounded by 1 / k: with
  // k = 2 the search starts at height 0.5 and width 1.
  if (k > 1e-4 && 1 / k < 1) hi = std::max(1 / k, minimumSide);
  double lo = minimumSide;
  const auto candidate = [&](double h) { return normalizedRect({0.5 - k * h / 2, 0.5 - h / 2, k * h, h}); };
  // The cover test lets edges overhang by its tolerance; the extra bounds keep the size itself
  // from exceeding the full frame.
  const auto accepted = [&](const PhotoCropUnitRect& c) {
    return covers(c) && c.width <= 1 && c.height <= 1;
  };
  // The bisection only approaches its upper bound; where the bound itself fits (a level photo, the
  // photo's own aspect) it is the answer, so that aspect gives exactly the full frame and no crop is stored.
  if (const PhotoCropUnitRect whole = candidate(hi); accepted(whole)) return whole;
  // Returned as it is when no height in the search passes, so the result then has equal unit sides
  // rather than the requested aspect.
  PhotoCropUnitRect best = normalizedRect({0.495, 0.495, 0.01, 0.01});
  for (int step = 0; step < maximumSteps; ++step) {
    const double h = (lo + hi) / 2;
    const PhotoCropUnitRect c = candidate(h);
    if (accepted(c)) {
      best = c;
      lo = h;
    } else {
      hi = h;
    }
  }
  return best;
}

// The steps run from the least to the most intrusive: keep, shrink in place, move the shrunken
// rectangle, and finally drop both size and position.
PhotoCropUnitRect CropEditorModel::fit(const PhotoCropUnitRect& rect) const {
  const PhotoCropUnitRect r0 = normalizedRect(rect);
  if (covers(r0)) return r0;
  const PhotoCropUnitRect r1 = largestCoveredScale(r0);
  if (covers(r1)) return r1;
  const PhotoCropUnitRect r2 = movedTowardCenter(r1);
  if (covers(r2)) return r2;
  // The aspect comes from the rectangle as proposed, before normalisation. pixelAspect bounds both
  // sides from below, so a zero or negative extent still gives a usable ratio.
  return maximumCovered(pixelAspect(rect));
}

// Compares sizes and ignores position. With a limit 1.0 wide, a width of 0.995 counts as being at
// the limit and 0.98 does not.
bool CropEditorModel::isAtCoverLimit() const {
  const PhotoCropUnitRect m = maximumCovered(pixelAspect(crop));
  return std::fabs(m.width - crop.width) / std::max(m.width, 1e-4) < 0.01 &&
         std::fabs(m.height - crop.height) / std::max(m.height, 1e-4) < 0.01;
}

bool CropEditorModel::cropIsInsideImage() const {
  return covers(crop);
}

PhotoCropUnitRect CropEditorModel::placedPreservingSize(double w, double h, PhotoCropPoint origin,
                                                        const PhotoCropUnitRect& limit) const {
  // The inner max matters when w exceeds 1: the allowed range then collapses to 0 instead of
  // having its upper end below its lower end.
  const auto clampX = [&](double x) { return std::min(std::max(x, 0.0), std::max(1 - w, 0.0)); };
  const auto clampY = [&](double y) { return std::min(std::max(y, 0.0), std::max(1 - h, 0.0)); };
  const double x0 = clampX(origin.x), y0 = clampY(origin.y);
  if (const PhotoCropUnitRect r{x0, y0, w, h}; covers(r)) return r;
  const double targetX = limit.midX() - w / 2, targetY = limit.midY() - h / 2;
  PhotoCropUnitRect best{clampX(targetX), clampY(targetY), w, h};
  // If the size does not fit even centred on the limit, it cannot be preserved, and the limit
  // rectangle replaces it.
  if (!covers(best)) return limit;
  double lo = 0, hi = 1;
  for (int step = 0; step < scaleSteps; ++step) {
    // t runs from the requested place (0) to the centre of the limit (1). A covered position
    // lowers hi, so the result stays as near to the request as the search can find.
    const double t = (lo + hi) / 2;
    const PhotoCropUnitRect c{clampX(x0 + t * (targetX - x0)), clampY(y0 + t * (targetY - y0)), w, h};
    if (covers(c)) {
      best = c;
      hi = t;
    } else {
      lo = t;
    }
  }
  return best;
}

// Construction and the record.

CropEditorModel::CropEditorModel(PhotoCropPixelSize size, const std::optional<PhotoCropGeometry>& stored) {
  // Sides below 1 are raised to 1, because later conversions divide by them.
  imageSize = {std::max(size.width, 1.0), std::max(size.height, 1.0)};
  if (!stored) return;
  const PhotoCropGeometry g = stored->normalized();
  quarterTurns = static_cast<int>(g.rotationQuarterTurns);
  straightenAngle = g.angleDegrees;
  crop = rectOf(g);
  // The opened record is remembered just for a covered crop. A fitted one has new edges, and those
  // are what must be saved.
  if (covers(crop)) {
    opened_ = g;
  } else {
    crop = fit(crop);
  }
  pinnedToCover = isAtCoverLimit();
}

bool CropEditorModel::operator==(const CropEditorModel& o) const {
  return imageSize == o.imageSize && quarterTurns == o.quarterTurns && straightenAngle == o.straightenAngle &&
         crop == o.crop && pinnedToCover == o.pinnedToCover;
}

std::optional<PhotoCropGeometry> CropEditorModel::portableCrop(const CropAspectLock& lock) const {
  // This compares values rather than tracking edits, so a model brought back to exactly the opened
  // crop, angle and turns also saves the opened edges. Exact equality works because the
  // constructor built crop with the same rectOf.
  if (opened_ && crop == rectOf(*opened_) && straightenAngle == opened_->angleDegrees &&
      quarterTurns == opened_->rotationQuarterTurns) {
    return PhotoCropGeometry::stored(PhotoCropGeometry::edges(opened_->left, opened_->top, opened_->right,
                                                              opened_->bottom, straightenAngle, quarterTurns,
                                                              lock.storedOrNil()));
  }
  return PhotoCropGeometry::stored(PhotoCropGeometry::edges(
      crop.x, crop.y, crop.maxX(), crop.maxY(), straightenAngle, quarterTurns, lock.storedOrNil()));
}

PhotoCropPixelSize CropEditorModel::turnedSize() const {
  // An odd number of quarter turns swaps the sides: 6000 by 4000 with 1 or 3 turns becomes 4000 by
  // 6000.
  return (quarterTurns & 1) != 0 ? PhotoCropPixelSize{imageSize.height, imageSize.width} : imageSize;
}

double CropEditorModel::pixelAspect(const PhotoCropUnitRect& r) const {
  const PhotoCropPixelSize t = turnedSize();
  return std::max(t.width * r.width, 1e-4) / std::max(t.height * r.height, 1e-4);
}

std::optional<double> CropEditorModel::resolvedPixelAspect(const CropAspectLock& lock) const {
  // The original aspect follows the turns: a 6000 by 4000 photo gives 1.5 when upright and 0.667
  // after one turn.
  if (std::holds_alternative<CropAspectLock::Original>(lock.kind)) {
    const PhotoCropPixelSize t = turnedSize();
    return t.width / std::max(t.height, 1e-4);
  }
  if (const auto* ratio = std::get_if<CropAspectLock::Ratio>(&lock.kind)) {
    if (std::isfinite(ratio->width) && std::isfinite(ratio->height) && ratio->width > 0 && ratio->height > 0)
      return ratio->width / ratio->height;
  }
  return std::nullopt;
}

// Stores the rectangle unchecked, so callers pass one that has already been through fit or
// placedPreservingSize.
CropEditorModel CropEditorModel::withCropPinned(const PhotoCropUnitRect& rect) const {
  CropEditorModel next = *this;
  next.crop = rect;
  next.pinnedToCover = next.isAtCoverLimit();
  return next;
}

CropEditorModel CropEditorModel::withCrop(const PhotoCropUnitRect& proposed) const {
  return withCropPinned(fit(proposed));
}

// Aspect, straighten and turns.

CropEditorModel CropEditorModel::withAspect(const CropAspectLock& lock) const {
  const auto p = resolvedPixelAspect(lock);
  if (!p) return *this;
  const PhotoCropPoint c{crop.midX(), crop.midY()};
  double s = 1;
  // s is the crop's share of the largest crop of its own aspect. On a level 6000 by 4000 image, a
  // crop of 0.5 by 0.5 has s = 0.5; under a 1:1 lock the limit is 0.667 by 1, so the new crop is
  // 0.333 by 0.5, or 2000 by 2000 pixels.
  if (const PhotoCropUnitRect m0 = maximumCovered(pixelAspect(crop)); m0.width > 1e-4)
    s = std::clamp(crop.width / m0.width, 0.01, 1.0);
  const PhotoCropUnitRect f = maximumCovered(*p);
  const double w = std::max(s * f.width, minimumSide), h = std::max(s * f.height, minimumSide);
  // Raising a side to the minimum can push it past the new limit, hence the cap on each side
  // before placing.
  return withCropPinned(
      placedPreservingSize(std::min(f.width, w), std::min(f.height, h), {c.x - w / 2, c.y - h / 2}, f));
}

CropEditorModel CropEditorModel::withStraighten(double angleDegrees, const CropAspectLock& lock) const {
  const double p = resolvedPixelAspect(lock).value_or(pixelAspect(crop));
  const PhotoCropPoint c{crop.midX(), crop.midY()};
  double r = 1;
  // The share has to be measured on this model, before the angle changes, and applied to the limit
  // at the new angle. A full crop on a square image shrinks to a side of about 0.707 at 45 degrees
  // and, since it is then still at its limit, grows back to the full frame when the angle returns
  // to 0.
  if (const PhotoCropUnitRect m0 = maximumCovered(p); m0.width > 1e-4)
    r = std::clamp(crop.width / m0.width, 0.01, 1.0);
  CropEditorModel next = *this;
  // A NaN angle falls back to level, as a stored one does.
  next.straightenAngle = std::clamp(std::isfinite(angleDegrees) ? angleDegrees : 0.0,
                                    PhotoCropGeometry::minAngle, PhotoCropGeometry::maxAngle);
  const PhotoCropUnitRect t = next.maximumCovered(p);
  const double w = std::max(r * t.width, minimumSide), h = std::max(r * t.height, minimumSide);
  return next.withCropPinned(next.fit({c.x - w / 2, c.y - h / 2, w, h}));
}

CropEditorModel CropEditorModel::rotated(bool clockwise) const {
  const PhotoCropPixelSize t = turnedSize();
  // The crop's corners in pixels about the image centre, y up, turned a quarter.
  const double ox = (crop.midX() - 0.5) * t.width, oy = (0.5 - crop.midY()) * t.height;
  const double hw = t.width * crop.width / 2, hh = t.height * crop.height / 2;
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (const double sx : {-1.0, 1.0}) {
    for (const double sy : {-1.0, 1.0}) {
      const double x = ox + sx * hw, y = oy + sy * hh;
      // With y up, a clockwise turn sends (x, y) to (y, -x). Different corners become the extremes
      // afterwards, so all four are collected into new bounds.
      const double tx = clockwise ? y : -y, ty = clockwise ? -x : x;
      minX = std::min(minX, tx), maxX = std::max(maxX, tx);
      minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
  }
  CropEditorModel next = *this;
  next.quarterTurns =
      static_cast<int>(PhotoCropGeometry::normalizedQuarterTurns(quarterTurns + (clockwise ? 1 : -1)));
  const PhotoCropPixelSize n = next.turnedSize();
  // Back to a top-left origin with y down, so the top edge comes from maxY. The left half of a
  // 6000 by 4000 photo turned clockwise spans x from -2000 to 2000 and y from 0 to 3000, which
  // gives (0, 0, 1, 0.5): the top half of the 4000 by 6000 image.
  const PhotoCropUnitRect turned{(minX + n.width / 2) / n.width, (n.height / 2 - maxY) / n.height,
                                 std::max(maxX - minX, 0.0) / n.width, std::max(maxY - minY, 0.0) / n.height};
  return next.withCropPinned(next.fit(turned));
}

// Gestures.

CropEditorModel CropEditorModel::zoomedPreservingAspect(double f, PhotoCropPoint anchor,
                                                        const CropAspectLock& lock) const {
  const double p = resolvedPixelAspect(lock).value_or(pixelAspect(crop));
  const PhotoCropUnitRect o = maximumCovered(p);
  // The anchor's place within the crop, as a fraction; an empty crop uses its middle to avoid
  // dividing by zero.
  const double fx = crop.width > 0 ? (anchor.x - crop.x) / crop.width : 0.5;
  const double fy = crop.height > 0 ? (anchor.y - crop.y) / crop.height : 0.5;
  double h = crop.height / f;
  // The height carries the zoom and the width follows the shape of the limit, so the result takes
  // the lock's aspect even if the crop did not have it yet.
  double w = o.width / std::max(o.height, 1e-7) * h;
  if (w > o.width || h > o.height) w = o.width, h = o.height;
  if (w < minimumSide || h < minimumSide) {
    const auto ratio = [](double side) { return side <= 1e-7 ? 100000.0 : minimumSide / side; };
    // The larger ratio is applied to both sides, so both reach the minimum and the aspect holds:
    // sides at 0.5 and 0.8 of the minimum need factors of 2 and 1.25, and 2 is used. If that
    // overshoots the limit, the limit's own size is taken.
    const double a = std::max(ratio(w), ratio(h));
    w *= a;
    if (w > o.width) {
      w = o.width, h = o.height;
    } else {
      h *= a;
      if (h > o.height) w = o.width, h = o.height;
    }
  }
  // The origin puts the anchor at the same fraction of the new crop. With x = 0.2, width 0.4 and
  // the anchor at 0.3, fx is 0.25; doubling the zoom gives width 0.2 and x = 0.25.
  return withCropPinned(placedPreservingSize(w, h, {anchor.x - w * fx, anchor.y - h * fy}, o));
}

CropEditorModel CropEditorModel::appliedZoom(double f, PhotoCropPoint anchor,
                                             const CropAspectLock& lock) const {
  if (!lock.isFree()) return zoomedPreservingAspect(f, anchor, lock);
  const double fx = crop.width > 0 ? (anchor.x - crop.x) / crop.width : 0.5;
  const double fy = crop.height > 0 ? (anchor.y - crop.y) / crop.height : 0.5;
  // Without a lock both sides scale freely and fit repairs the result. That repair may shrink or
  // move the crop, so zoomed has to check which way the size really went.
  const double w = crop.width / f, h = crop.height / f;
  return withCrop({anchor.x - w * fx, anchor.y - h * fy, w, h});
}

// A crop that grows on one side and shrinks on the other counts as neither expanding nor
// contracting, so zoomed does not accept it as a step in either direction.
bool CropEditorModel::expands(const PhotoCropUnitRect& r) const {
  const bool larger = r.width > crop.width + zoomSlack || r.height > crop.height + zoomSlack;
  const bool smaller = r.width < crop.width - zoomSlack || r.height < crop.height - zoomSlack;
  return larger && !smaller;
}

bool CropEditorModel::contracts(const PhotoCropUnitRect& r) const {
  const bool larger = r.width > crop.width + zoomSlack || r.height > crop.height + zoomSlack;
  const bool smaller = r.width < crop.width - zoomSlack || r.height < crop.height - zoomSlack;
  return smaller && !larger;
}

CropEditorModel CropEditorModel::zoomed(double f, PhotoCropPoint anchor, const CropAspectLock& lock) const {
  // Rejects factors that would divide by zero, flip the crop or change nothing measurable.
  if (!std::isfinite(f) || f <= 0 || std::fabs(f - 1) <= 1e-7) return *this;
  const CropEditorModel c = appliedZoom(f, anchor, lock);
  const PhotoCropUnitRect& r = c.crop;
  if (f < 1) {
    if (expands(r)) return c.snappedToFullFrame();
    // No side changed beyond the slack, so the model is returned as it was rather than drifting by
    // rounding.
    if (!(r.width < crop.width - zoomSlack || r.height < crop.height - zoomSlack)) return *this;
    // The cover rule pulled the crop in: find the strongest zoom-out that still grows it.
    double lo = f, hi = 1;
    CropEditorModel best = *this;
    for (int step = 0; step < zoomSteps; ++step) {
      // Factors nearer f zoom out more. A factor that still expands the crop moves hi toward f; if
      // none does, the original model is returned.
      const double g = (lo + hi) / 2;
      if (CropEditorModel candidate = appliedZoom(g, anchor, lock); expands(candidate.crop)) {
        best = candidate;
        hi = g;
      } else {
        lo = g;
      }
    }
    return best.snappedToFullFrame();
  }
  if (contracts(r)) return c;
  // A zoom-in can enlarge a side when the crop does not match the lock yet: on a square image, 0.3
  // by 0.3 under a 2:1 lock at f = 1.1 becomes 0.545 by 0.273. The search below then looks for the
  // strongest factor that purely contracts.
  if (!(r.width > crop.width + zoomSlack || r.height > crop.height + zoomSlack)) return *this;
  double lo = 1, hi = f;
  CropEditorModel best = *this;
  for (int step = 0; step < zoomSteps; ++step) {
    const double g = (lo + hi) / 2;
    if (CropEditorModel candidate = appliedZoom(g, anchor, lock); contracts(candidate.crop)) {
      best = candidate;
      lo = g;
    } else {
      hi = g;
    }
  }
  return best;
}

CropEditorModel CropEditorModel::snappedToFullFrame() const {
  const auto near = [](double v, double target) { return std::fabs(v - target) < fullFrameSnapTolerance; };
  // All four edges must be near the frame; a crop that touches just some of them is left alone.
  if (!near(crop.x, 0) || !near(crop.y, 0) || !near(crop.maxX(), 1) || !near(crop.maxY(), 1)) return *this;
  CropEditorModel next = *this;
  next.crop = {0, 0, 1, 1};
  return next;
}

PhotoCropUnitRect CropEditorModel::fitTranslation(const PhotoCropUnitRect& a,
                                                  const PhotoCropUnitRect& b) const {
  const auto allowed = [&](const PhotoCropUnitRect& r) {
    return r.x >= -1e-6 && r.y >= -1e-6 && r.maxX() <= 1.000001 && r.maxY() <= 1.000001 && covers(r);
  };
  if (const PhotoCropUnitRect direct{b.x, b.y, a.width, a.height}; allowed(direct)) return direct;
  PhotoCropUnitRect best = a;
  double lo = 0, hi = 1;
  for (int step = 0; step < scaleSteps; ++step) {
    // t is the part of the move that is carried out, and a success raises lo to go further. Both
    // axes share it, so a blocked diagonal move stops instead of sliding along the edge: on a
    // level image, x = 0.2 with width 0.5 moved by 0.4 stops at x = 0.5, t = 0.75, and y also gets
    // 75 % of its move.
    const double t = (lo + hi) / 2;
    if (const PhotoCropUnitRect c{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.width, a.height};
        allowed(c)) {
      best = c;
      lo = t;
    } else {
      hi = t;
    }
  }
  return best;
}

CropEditorModel CropEditorModel::panned(PhotoCropPoint d) const {
  CropEditorModel next = *this;
  next.crop = fitTranslation(crop, {crop.x + d.x, crop.y + d.y, crop.width, crop.height});
  return next;
}

CropEditorModel CropEditorModel::centeredOn(PhotoCropPoint p) const {
  if (!isFinite(p) || !(crop.width > 0) || !(crop.height > 0)) return *this;
  const PhotoCropPoint v = viewUnit(p);
  if (!isFinite(v)) return *this;
  // View unit 0.5 is the crop's centre, so the difference times the crop size is the move in aabb
  // units. For x = 0.2, width 0.4 and a point at 0.5, v.x is 0.75 and the crop moves by 0.1.
  return panned({(v.x - 0.5) * crop.width, (v.y - 0.5) * crop.height});
}

CropEditorModel CropEditorModel::centeredHorizontally(PhotoCropPoint p) const {
  if (!isFinite(p) || !(crop.width > 0)) return *this;
  const PhotoCropPoint v = viewUnit(p);
  if (!std::isfinite(v.x)) return *this;
  return panned({(v.x - 0.5) * crop.width, 0});
}

PhotoCropUnitRect CropEditorModel::proposedRect(const PhotoCropUnitRect& r, CropHandle handle,
                                                PhotoCropPoint d, const CropAspectLock& lock) const {
  const auto p = resolvedPixelAspect(lock);
  // A ratio that resolves to no aspect is handled like a free lock here.
  if (!p || isEdge(handle)) {
    PhotoCropUnitRect out = r;
    const bool movesLeft =
        handle == CropHandle::left || handle == CropHandle::topLeft || handle == CropHandle::bottomLeft;
    const bool movesRight =
        handle == CropHandle::right || handle == CropHandle::topRight || handle == CropHandle::bottomRight;
    const bool movesTop =
        handle == CropHandle::top || handle == CropHandle::topLeft || handle == CropHandle::topRight;
    const bool movesBottom =
        handle == CropHandle::bottom || handle == CropHandle::bottomLeft || handle == CropHandle::bottomRight;
    // Moving the left or top side changes origin and size together, which holds the opposite side
    // still: x = 0.2, width 0.5 dragged by 0.1 gives 0.3 and 0.4, still ending at 0.7. Sizes may
    // turn negative here; the caller fits the result.
    if (movesLeft) out.x += d.x, out.width -= d.x;
    if (movesRight) out.width += d.x;
    if (movesTop) out.y += d.y, out.height -= d.y;
    if (movesBottom) out.height += d.y;
    return out;
  }
  // A corner under a lock: the opposite corner stays, the larger pixel extent of the drag wins.
  const bool left = handle == CropHandle::topLeft || handle == CropHandle::bottomLeft;
  const bool top = handle == CropHandle::topLeft || handle == CropHandle::topRight;
  const PhotoCropPoint anchor{left ? r.maxX() : r.x, top ? r.maxY() : r.y};
  const PhotoCropPoint target{(left ? r.x : r.maxX()) + d.x, (top ? r.y : r.maxY()) + d.y};
  const PhotoCropPixelSize t = turnedSize();
  // Both extents are expressed as a pixel width before they are compared. On a 6000 by 4000 image
  // with a 1:1 lock, a drag spanning 0.3 by 0.5 means 1800 against 2000 pixels, so the result is
  // 2000 pixels square, or 0.333 by 0.5.
  const double pixelWidth = std::max(t.width * std::max(std::fabs(target.x - anchor.x), minimumSide),
                                     std::max(std::fabs(target.y - anchor.y), minimumSide) * t.height * *p);
  const double w = pixelWidth / t.width, h = pixelWidth / *p / t.height;
  // Comparing with the target lets the rectangle flip to the other side when the corner is dragged
  // past its anchor.
  return {anchor.x <= target.x ? anchor.x : anchor.x - w, anchor.y <= target.y ? anchor.y : anchor.y - h, w,
          h};
}

CropEditorModel CropEditorModel::resized(const PhotoCropUnitRect& start, CropHandle handle, PhotoCropPoint d,
                                         const CropAspectLock& lock) const {
  if (!lock.isFree() && isEdge(handle)) return *this;
  // The delta applies to start, not to the current crop, so repeated calls with the same start and
  // a growing delta do not add up.
  return withCrop(proposedRect(start, handle, d, lock));
}

// Sizes and conversions.

PhotoCropPixelSize CropEditorModel::displayPixelSize(PhotoCropPixelSize size,
                                                     const PhotoCropGeometry& stored) {
  // Going through a model means that an uncovered record is fitted before its size is read.
  const CropEditorModel model(size, stored);
  const PhotoCropPixelSize t = model.turnedSize();
  return {std::max(t.width * model.crop.width, 1.0), std::max(t.height * model.crop.height, 1.0)};
}

PhotoCropPixelSize CropEditorModel::viewerPixelSize(PhotoCropPixelSize size,
                                                    const std::optional<PhotoCropGeometry>& stored) {
  if (stored && size.width > 1 && size.height > 1) return displayPixelSize(size, *stored);
  return size;
}

PhotoCropPixelSize CropEditorModel::croppedPixelSize(PhotoCropPixelSize native) const {
  // The scale compares the longer sides, so it does not depend on which way round native is given.
  // A 3000 by 2000 image at native 6000 by 4000 has scale 2, and a crop of 0.5 by 0.5 gives 3000
  // by 2000.
  const double m = std::max(imageSize.width, imageSize.height), n = std::max(native.width, native.height);
  if (!(m > 0) || !(n > 0) || !std::isfinite(m) || !std::isfinite(n)) return {0, 0};
  const PhotoCropPixelSize t = turnedSize();
  return {std::round(n / m * t.width * crop.width), std::round(n / m * t.height * crop.height)};
}

PhotoCropPoint CropEditorModel::straightenedPixel(PhotoCropPoint p) const {
  const double w0 = imageSize.width, h0 = imageSize.height;
  // Each turn moves the photo's origin to another corner: after one clockwise turn (0, 0) lands at
  // (h0, 0), the top right.
  switch (quarterTurns & 3) {
    case 1:
      return {h0 - p.y, p.x};
    case 2:
      return {w0 - p.x, h0 - p.y};
    case 3:
      return {p.y, w0 - p.x};
    default:
      return p;
  }
}

PhotoCropPoint CropEditorModel::aabbUnit(PhotoCropPoint p) const {
  const PhotoCropPoint s = straightenedPixel(p);
  const PhotoCropPixelSize t = turnedSize();
  return {s.x / std::max(t.width, 1.0), s.y / std::max(t.height, 1.0)};
}

PhotoCropPoint CropEditorModel::orientedPixel(PhotoCropPoint u) const {
  const PhotoCropPixelSize t = turnedSize();
  const double w = t.width, h = t.height, tx = u.x * w, ty = u.y * h;
  // Undoes straightenedPixel case by case, so the two switches must change together. Here w and h
  // are the turned sides: for one turn w equals the photo's height, and w - tx recovers p.y.
  switch (quarterTurns & 3) {
    case 1:
      return {ty, w - tx};
    case 2:
      return {w - tx, h - ty};
    case 3:
      return {h - ty, tx};
    default:
      return {tx, ty};
  }
}

PhotoCropPoint CropEditorModel::viewUnit(PhotoCropPoint oriented) const {
  const PhotoCropPoint u = aabbUnit({oriented.x * imageSize.width, oriented.y * imageSize.height});
  // An empty crop makes this division non-finite, which is why centeredOn and centeredHorizontally
  // check the crop size first and the result afterwards.
  return {(u.x - crop.x) / crop.width, (u.y - crop.y) / crop.height};
}

PhotoCropPoint CropEditorModel::orientedUnit(PhotoCropPoint v) const {
  const PhotoCropPoint p = orientedPixel({crop.x + v.x * crop.width, crop.y + v.y * crop.height});
  return {p.x / imageSize.width, p.y / imageSize.height};
}

CropAffineTransform CropEditorModel::imageTransform(const CropScreenLayout& layout) const {
  const PhotoCropPixelSize t = turnedSize();
  const PhotoCropUnitRect& aabb = layout.aabbFrame;
  const auto toView = [&](PhotoCropPoint oriented) {
    const PhotoCropPoint s = straightenedPixel(oriented);
    return PhotoCropPoint{aabb.x + s.x / t.width * aabb.width, aabb.y + s.y / t.height * aabb.height};
  };
  // Turning and scaling are linear, so the images of the origin and of one step along each axis
  // determine the whole matrix.
  const PhotoCropPoint o = toView({0, 0}), ex = toView({1, 0}), ey = toView({0, 1});
  CropAffineTransform m{ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
  if (std::fabs(straightenAngle) < 1e-9) return m;
  const double a = radians(straightenAngle), cs = std::cos(a), sn = std::sin(a);
  const double cx = layout.cropFrame.midX(), cy = layout.cropFrame.midY();
  // The translation terms keep the crop frame's centre fixed while everything else turns around
  // it. For a centre of (100, 50) at 30 degrees they are about 38.4 and -43.3, and the rotated
  // centre lands on (100, 50) again.
  return m.then({cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy});
}

PhotoCropPoint CropEditorModel::screenPoint(PhotoCropPoint p, const CropScreenLayout& layout) const {
  const PhotoCropPoint u = aabbUnit(p);
  return {layout.aabbFrame.x + u.x * layout.aabbFrame.width,
          layout.aabbFrame.y + u.y * layout.aabbFrame.height};
}

std::string CropEditorModel::ratioText(double value) {
  if (!std::isfinite(value)) return "1";
  // A value such as 1.9996 prints as "2", while 1.85 stays "1.85".
  const double whole = std::round(value);
  // Whole numbers beyond the 64-bit range are still whole; "%g" names them without overflow.
  if (std::fabs(value - whole) < 0.001 && std::fabs(whole) < 9e18)
    return std::to_string(static_cast<long long>(whole));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace kelmora

/*
 * Works out where the crop and the turned image land on screen, and converts drags back into unit
 * coordinates. `fitted` sizes the crop frame first and derives the aabb frame from it.
 * `previewContained` starts there, measures everything drawn with the help of the model's image
 * transform, shrinks both frames about the centre of that box, then measures again to find the
 * shift. Scaling and shifting treat both frames alike, which keeps the crop at its fraction of the
 * aabb frame.
 */
#include "Shared/Crop/CropScreenLayout.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

namespace {

// A negative inset grows the rectangle. A large positive one can leave negative sides, so callers
// check the size before dividing by it or fitting into it.
PhotoCropUnitRect insetBy(const PhotoCropUnitRect& r, double inset) {
  return {r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
}

PhotoCropUnitRect united(const PhotoCropUnitRect& a, const PhotoCropUnitRect& b) {
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Everything an editor draws for the layout: the aabb frame, the crop frame with its handles, and the
// corners of the straightened image.
PhotoCropUnitRect editingContentBounds(const CropEditorModel& model, const CropScreenLayout& layout,
                                       double handleOutset) {
  // The negated inset widens the crop frame by the outset on each side: with an outset of 10, a
  // frame 100 wide counts as 120.
  PhotoCropUnitRect g = united(layout.aabbFrame, insetBy(layout.cropFrame, -handleOutset));
  const double w = std::max(model.imageSize.width, 1.0), h = std::max(model.imageSize.height, 1.0);
  const CropAffineTransform t = model.imageTransform(layout);
  for (const PhotoCropPoint corner : {PhotoCropPoint{0, 0}, {w, 0}, {0, h}, {w, h}}) {
    const PhotoCropPoint p = t.map(corner);
    // A rectangle of zero size stands for the mapped corner, so `united` can take in a point.
    g = united(g, {p.x, p.y, 0, 0});
  }
  return g;
}

bool largerThanOne(const PhotoCropUnitRect& r) {
  return r.width > 1 && r.height > 1;
}

}  // namespace

CropScreenLayout CropScreenLayout::fitted(const CropEditorModel& model, const PhotoCropUnitRect& bounds,
                                          double inset) {
  const PhotoCropUnitRect u = insetBy(bounds, inset);
  // The negated comparisons also send NaN sizes down this branch.
  if (!(u.width > 1) || !(u.height > 1)) return {bounds, bounds};
  const PhotoCropPixelSize turned = model.turnedSize();
  const double pw = std::max(turned.width * model.crop.width, 1.0);
  const double ph = std::max(turned.height * model.crop.height, 1.0);
  // The tighter side decides. For 400 by 300 points and a crop of 2000 by 1000 pixels, s is
  // min(0.2, 0.3) = 0.2, so the frame is 400 by 200 with 50 points spare above and below.
  const double s = std::min(u.width / pw, u.height / ph);
  CropScreenLayout layout;
  layout.cropFrame = {u.x + (u.width - pw * s) / 2, u.y + (u.height - ph * s) / 2, pw * s, ph * s};
  // Undoes the crop fraction: a frame 400 wide for a crop width of 0.5 means an image 800 wide,
  // and a crop x of 0.25 starts it 200 points left of the crop frame. The floor of 0.01 keeps the
  // division away from zero.
  const double width = layout.cropFrame.width / std::max(model.crop.width, 0.01);
  const double height = layout.cropFrame.height / std::max(model.crop.height, 0.01);
  layout.aabbFrame = {layout.cropFrame.x - width * model.crop.x, layout.cropFrame.y - height * model.crop.y,
                      width, height};
  return layout;
}

CropScreenLayout CropScreenLayout::scaled(double k, PhotoCropPoint c) const {
  if (!std::isfinite(k) || !(k > 0)) return *this;
  const auto scale = [&](const PhotoCropUnitRect& r) {
    return PhotoCropUnitRect{c.x + k * (r.x - c.x), c.y + k * (r.y - c.y), k * r.width, k * r.height};
  };
  return {scale(cropFrame), scale(aabbFrame)};
}

CropScreenLayout CropScreenLayout::previewContained(const CropEditorModel& model,
                                                    const PhotoCropUnitRect& bounds, double inset,
                                                    double handleOutset) {
  const CropScreenLayout base = fitted(model, bounds, inset);
  const PhotoCropUnitRect o = insetBy(bounds, inset);
  if (!largerThanOne(o)) return base;
  const PhotoCropUnitRect g = editingContentBounds(model, base, handleOutset);
  if (!largerThanOne(g) || !std::isfinite(g.width) || !std::isfinite(g.height)) return base;
  // The 1.0 caps the factor, so a drawing with room to spare keeps its size and is only moved.
  const double k = std::min({o.width / g.width, o.height / g.height, 1.0});
  CropScreenLayout shrunk = base.scaled(k, {g.midX(), g.midY()});
  // The outset is a fixed screen distance that does not shrink with the frames, so the centre has
  // to be taken from a new measurement.
  const PhotoCropUnitRect d = editingContentBounds(model, shrunk, handleOutset);
  const double dx = o.midX() - d.midX(), dy = o.midY() - d.midY();
  for (PhotoCropUnitRect* r : {&shrunk.cropFrame, &shrunk.aabbFrame}) {
    r->x += dx;
    r->y += dy;
  }
  return shrunk;
}

PhotoCropPoint CropScreenLayout::previewNormalizedDelta(PhotoCropPoint delta, PhotoCropPixelSize aabb) {
  // A drag of 50 points over an aabb 500 wide gives 0.1.
  return {delta.x / std::max(aabb.width, 1.0), delta.y / std::max(aabb.height, 1.0)};
}

PhotoCropPoint CropScreenLayout::previewPanDelta(PhotoCropPoint delta, PhotoCropPixelSize aabb) {
  const PhotoCropPoint d = previewNormalizedDelta(delta, aabb);
  return {-d.x, -d.y};
}

}  // namespace kelmora

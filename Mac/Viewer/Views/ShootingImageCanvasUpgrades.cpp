// How the canvas finds better bitmaps when zoomed in or cropped: from the zoom detail cache, from the
// image's own bitmaps, from the full source through a contents rectangle, or by a crop raster rendered
// on the global queue.
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/ShootingCropRasterSize.hpp"
#include "Shared/Viewer/ShootingFullNativeCropPresentation.hpp"
#include "Shared/Viewer/ShootingViewerEditRevision.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace kelmora {

namespace {

// Long edge in pixels below which a bitmap is neither shown for a crop nor stored in the detail
// cache; a bitmap of exactly 64 passes.
constexpr std::int64_t tinyEdge = 64;
constexpr auto settleDelay = std::chrono::milliseconds(80);

// A null bitmap measures 0, so it fails every "at least this edge" test below, where the wanted
// edge is 1 or more.
std::int64_t bitmapLongEdge(const ImageBitmapRef& bitmap) {
  return bitmap ? std::max(bitmap->width(), bitmap->height()) : 0;
}

// The develop token of an image revision (or the revision itself when it has none); empty without one.
bool tokensMatch(const std::string& a, const std::string& b) {
  // Two empty tokens do not match, so a detail without a source token is never taken as current.
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  const auto da = ShootingViewerEditRevision::developToken(a),
             db = ShootingViewerEditRevision::developToken(b);
  return da && db && *da == *db;
}

}  // namespace

// The result is at least 1, which keeps the 1 / b default in scheduleZoomDetailUpgrade finite.
double ShootingImageCanvas::backingScale(std::optional<double> given) const {
  if (given) return std::max(*given, 1.0);
  return std::max(devicePixelRatioF(), 1.0);
}

void ShootingImageCanvas::scheduleDisplayUpgrade(std::optional<double> magnification,
                                                 std::optional<double> backingScaleFactor) {
  // The crop is tested first because scheduleZoomDetailUpgrade returns at once while a crop is
  // shown. The crop path sizes its raster from the source and the crop, so it takes no
  // magnification.
  if (displayedCrop_) {
    scheduleCropLayerUpgrade();
  } else if (wantsZoomDetail_) {
    scheduleZoomDetailUpgrade(magnification, backingScaleFactor);
  } else {
    displayNow();
  }
}

void ShootingImageCanvas::scheduleSettledDisplayUpgrade(std::optional<double> magnification,
                                                        std::optional<double> backingScaleFactor) {
  // Each call replaces the waiting one, so a burst runs a single upgrade with the last arguments:
  // calls at 0, 50 and 100 ms give one run at about 180 ms.
  detailSettleWork_.cancel();
  std::weak_ptr<int> alive = alive_;
  detailSettleWork_ = DispatchWorkItem([this, alive, magnification, backingScaleFactor] {
    // The closure holds a plain this, so this test has to come before any member is touched.
    if (alive.expired()) return;
    detailSettleWork_ = {};
    scheduleDisplayUpgrade(magnification, backingScaleFactor);
  });
  DispatchQueue::main().asyncAfter(settleDelay, detailSettleWork_);
}

void ShootingImageCanvas::setWantsZoomDetail(bool wants, std::optional<double> magnification,
                                             std::optional<double> backingScaleFactor) {
  const bool was = wantsZoomDetail_;
  wantsZoomDetail_ = wants;
  if (wants) {
    // Turning detail on acts at once; repeated calls while it is on, as during a continuing zoom,
    // wait for the settle delay.
    if (was) {
      scheduleSettledDisplayUpgrade(magnification, backingScaleFactor);
    } else {
      scheduleDisplayUpgrade(magnification, backingScaleFactor);
    }
    return;
  }
  detailSettleWork_.cancel();
  detailSettleWork_ = {};
  // Without a crop the detail in flight has nothing left to show; a crop still wants its layer.
  if (ShootingViewerRenderFlightPolicy::shouldInvalidateInFlightOnDetailOff(displayedCrop_.has_value())) {
    // The new token makes installCropRaster drop a raster that was started before this point.
    ++zoomDetailToken_;
    displayNow();
  } else {
    scheduleCropLayerUpgrade();
  }
}

// Sizes the budget from the viewport's long edge in device pixels plus half again, capped by the
// source's long edge and by 4096. A 1000 x 800 viewport at scale 2 over a 6000 pixel source gives
// min(6000, 3000, 4096) = 3000.
ShootingViewerPresentationBudget ShootingImageCanvas::currentPresentationBudget() const {
  const ShootingViewerSize viewport = scrollView_ ? scrollView_->visibleViewportSize()
                                                  : ShootingViewerSize{double(width()), double(height())};
  const double v = std::max(viewport.width, viewport.height);
  const auto source = ShootingDisplayGeometry::sourceCGImage(image_);
  const double f = std::max<double>(
      source ? bitmapLongEdge(source) : std::max(displaySize_.width, displaySize_.height), 1);
  const double w = backingScale(std::nullopt);
  const double g = v > 1 ? v * w : w;
  const double h = std::round(g * 1.5);
  const auto e = static_cast<std::int64_t>(h >= 2 && f >= 2 ? std::min({f, h, 4096.0}) : 1);
  return ShootingViewerPresentationBudget(std::max<std::int64_t>(e, 1), std::max<std::int64_t>(e * e, 1),
                                          std::max<std::int64_t>(4 * e * e, 4));
}

// Shared last step for cache hits, whole sources and crop rasters: it either turns the bitmap down
// or makes it the current detail, ends the hold and redraws.
void ShootingImageCanvas::presentDetail(const ImageBitmapRef& bitmap, const std::string& key,
                                        const std::string& token, bool mayBind) {
  const bool tiny = bitmapLongEdge(bitmap) < tinyEdge;
  if (displayedCrop_ && tiny) {
    pendingCropGeometryReschedule_ = true;
    rescheduleCropIfBlank();
    return;
  }
  // Outside a crop, a bitmap beyond the budget is not kept as detail. The hold still ends, and
  // displayNow settles what the layer shows.
  if (!displayedCrop_ && !currentPresentationBudget().contains(bitmap->width(), bitmap->height())) {
    endHold();
    displayNow();
    return;
  }
  // The anchor has to be captured before the detail changes and restored after displayNow, so that
  // the view can return to the same place once the new bitmap is in.
  std::optional<ShootingZoomScrollView::LogicalAnchor> anchor;
  if (scrollView_) anchor = scrollView_->captureLogicalAnchor();
  // These four fields change together because currentDetailIsGood judges them as one record. The
  // edge is the bitmap's real one, which may exceed the edge named in the key.
  zoomDetailImage_ = bitmap;
  zoomDetailEdge_ = bitmapLongEdge(bitmap);
  zoomDetailCacheKey_ = key;
  zoomDetailSourceEditToken_ = token;
  // A hit found under the full-size key is stored here under the requested key too, so the next
  // lookup at that edge can succeed directly.
  if (mayBind && !token.empty() && !tiny) ShootingZoomDetailCache::store(bitmap, key, token);
  endHold();
  displayNow();
  if (anchor && scrollView_) scrollView_->restoreLogicalAnchor(*anchor);
}

// Not a pure query: on success it also ends the hold and redraws, so callers simply return. A
// larger bitmap than asked for is accepted, but the key must be equal.
bool ShootingImageCanvas::currentDetailIsGood(const std::string& key, std::int64_t edge,
                                              const std::string& token) {
  const bool good = !zoomDetailCacheKey_.empty() && zoomDetailCacheKey_ == key && zoomDetailEdge_ >= edge &&
                    zoomDetailEdge_ > 0 && tokensMatch(zoomDetailSourceEditToken_, token) && zoomDetailImage_;
  if (good) {
    endHold();
    displayNow();
  }
  return good;
}

void ShootingImageCanvas::scheduleZoomDetailUpgrade(std::optional<double> magnification,
                                                    std::optional<double> backingScaleFactor) {
  if (!wantsZoomDetail_ || displayedCrop_) return;
  ImageBitmapRef source = ShootingDisplayGeometry::sourceCGImage(image_);
  if (!source) source = ShootingDisplayGeometry::screenProxyCGImage(image_);
  if (!source) return;
  const std::optional<std::string> revision = image_ ? image_->editRevision : std::nullopt;
  const std::string c = !contentRevision.empty()
                            ? contentRevision
                            : std::to_string(source->width()) + "x" + std::to_string(source->height());
  // Returning here leaves the current picture and any hold as they are.
  if (!ShootingZoomDetailCachePolicy::mayRasterizeFromSource(revision, c)) return;
  const std::string token = ShootingViewerOpenPresentation::cacheSourceToken(revision);
  const bool mayBind = ShootingZoomDetailCachePolicy::mayBindSourceToRevision(revision, c);
  const double b = backingScale(backingScaleFactor);
  // With no magnification given, 1 / b asks for one bitmap pixel per device pixel, before the 15
  // percent margin added below.
  const double m = magnification.value_or(1 / b);
  const double d = std::max(displaySize_.width, displaySize_.height);
  // Long edge of the document on screen, in points. Without a usable display size the
  // magnification itself stands in, and 0.001 is the smallest magnification used.
  const double screen = d <= 1 ? std::max(m, 0.001) : (m <= 0.001 ? d * 0.001 : m * d);
  const std::int64_t l = bitmapLongEdge(source);
  auto p = static_cast<std::int64_t>(std::round(b * screen * 1.15));
  // Sources longer than 3200 never ask for less than 3200, and no request exceeds the source. With
  // b = 2 and d = 6000, m = 0.25 gives 3450, while m = 0.1 gives 1380, raised to 3200; a 2400
  // pixel source would keep 1380.
  p = std::max<std::int64_t>(p, l > 3200 ? 3200 : 1);
  p = std::max<std::int64_t>(std::min(p, l), 1);
  const std::string part = photoID.empty() ? "anon" : photoID;
  const std::string key = ShootingZoomDetailCachePolicy::cacheKey(part, p, c);
  // The checks run from cheapest to last resort: the detail already held, the cache at this edge,
  // the cache at the source's full edge, the screen proxy, then the source itself.
  if (currentDetailIsGood(key, p, token)) return;
  if (mayBind) {
    auto hit = ShootingZoomDetailCache::image(key, token);
    if (!hit && p < l)
      hit = ShootingZoomDetailCache::image(ShootingZoomDetailCachePolicy::cacheKey(part, l, c), token);
    if (hit && *hit && bitmapLongEdge(*hit) >= p) {
      presentDetail(*hit, key, token, mayBind);
      return;
    }
  }
  // The proxy already has enough pixels, so no detail is recorded. A missing proxy measures 0 and
  // cannot pass, since p is at least 1.
  if (bitmapLongEdge(ShootingDisplayGeometry::screenProxyCGImage(image_)) >= p) {
    endHold();
    displayNow();
    return;
  }
  // Nothing is scaled down to p here: the whole source is handed over under the key for p, and
  // presentDetail may still turn it down by budget.
  presentDetail(source, key, token, mayBind);
}

void ShootingImageCanvas::scheduleCropLayerUpgrade() {
  if (!displayedCrop_) {
    fullNativeCropContentsRect_.reset();
    return;
  }
  const PhotoCropGeometry crop = *displayedCrop_;
  ImageBitmapRef source = ShootingDisplayGeometry::sourceCGImage(image_);
  if (!source) source = ShootingDisplayGeometry::screenProxyCGImage(image_);
  if (!source) return;
  const std::int64_t l = bitmapLongEdge(source);
  const std::optional<std::string> revision = image_ ? image_->editRevision : std::nullopt;
  const std::string c =
      !contentRevision.empty()
          ? contentRevision
          : crop.cacheToken() + "|" + std::string(ShootingCropRasterCore::cropOrientationCacheToken);
  if (!ShootingZoomDetailCachePolicy::mayRasterizeFromSource(revision, c)) return;
  const std::string token = ShootingViewerOpenPresentation::cacheSourceToken(revision);
  const bool mayBind = ShootingZoomDetailCachePolicy::mayBindSourceToRevision(revision, c);
  const std::string part = photoID.empty() ? "anon" : photoID;
  // The source already has this very crop applied, so it is shown whole; a contents rectangle or
  // another raster would cut it a second time.
  if (image_ && image_->cropBakedRevision && *image_->cropBakedRevision == crop.cacheToken()) {
    fullNativeCropContentsRect_.reset();
    presentDetail(source, part + "|" + c + "|baked|e" + std::to_string(l), token, mayBind);
    return;
  }
  // This route needs no raster, as the layer shows the full source through the rectangle. The
  // second test excludes the case where source fell back to the screen proxy.
  if (auto rect = ShootingFullNativeCropPresentation::contentsRect(crop);
      rect && ShootingDisplayGeometry::sourceCGImage(image_)) {
    fullNativeCropContentsRect_ = rect;
    clearDetail();
    pendingCropGeometryReschedule_ = false;
    endHold();
    displayNow();
    return;
  }
  const PhotoCropPixelSize bitmap{double(source->width()), double(source->height())};
  const PhotoCropPixelSize size = PhotoCropDisplaySize::viewerPixelSize(bitmap, crop);
  const std::int64_t e = ShootingFullNativeCropPresentation::nativeCropMaxEdge(bitmap, crop);
  fullNativeCropContentsRect_.reset();
  // Too few source pixels remain inside the crop to be worth a raster, so only the pending flag is
  // set and any hold goes on.
  if (e < tinyEdge) {
    pendingCropGeometryReschedule_ = true;
    return;
  }
  pendingCropGeometryReschedule_ = false;
  const PhotoCropPixelSize target = ShootingCropRasterSize::pixels(size, e);
  const std::string key = ShootingZoomDetailCachePolicy::cacheKey(part, e, c);
  if (currentDetailIsGood(key, e, token)) return;
  if (mayBind) {
    if (auto hit = ShootingZoomDetailCache::image(key, token); hit && *hit && bitmapLongEdge(*hit) >= e) {
      presentDetail(*hit, key, token, mayBind);
      return;
    }
  }
  // The flight record lets the policy turn down a request that a running render already covers.
  if (!ShootingViewerRenderFlightPolicy::shouldEnqueue(inFlightCrop_, key, zoomDetailToken_)) return;
  // Raising the token outdates every earlier crop render. If this one starts as 8 and another
  // follows as 9, the result of 8 is dropped on arrival.
  const std::int64_t renderToken = ++zoomDetailToken_;
  ++cropRenderSequence_;
  inFlightCrop_ = ShootingViewerRenderFlight{key, renderToken};
  const PhotoCropPixelSize bitmapSize{double(source->width()), double(source->height())};
  std::weak_ptr<int> alive = alive_;
  // The worker uses only captured values; canvas members are touched back on the main queue, after
  // the alive test.
  DispatchQueue::global().async(
      [this, alive, source, bitmapSize, crop, target, renderToken, key, token, mayBind] {
        ImageBitmapRef rendered = ShootingCropRasterCore::cgImage(source, bitmapSize, crop, target);
        DispatchQueue::main().async([this, alive, rendered, renderToken, key, token, mayBind, crop] {
          if (alive.expired()) return;
          installCropRaster(renderToken, key, token, mayBind, crop, rendered);
        });
      });
}

void ShootingImageCanvas::installCropRaster(std::int64_t token, const std::string& key,
                                            const std::string& developToken, bool mayBind,
                                            const PhotoCropGeometry& crop, const ImageBitmapRef& bitmap) {
  // This comes before every return, so a dropped or failed render does not leave its flight record
  // behind to block later requests.
  if (ShootingViewerRenderFlightPolicy::shouldClearInFlight(inFlightCrop_, token)) inFlightCrop_.reset();
  // A render that made nothing for what is still shown is not retried: it would fail the same way.
  if (!bitmap && token == zoomDetailToken_) return;
  // The token alone is not enough: the crop may have changed or been cleared since the render
  // began. A dropped result leads to a new request only if the canvas has nothing to show.
  if (token != zoomDetailToken_ || !displayedCrop_ || !(*displayedCrop_ == crop) || !bitmap) {
    rescheduleCropIfBlank();
    return;
  }
  // The edit may have moved on while the raster was rendering, which would show old development
  // under the new revision. An empty token skips this test.
  if (!developToken.empty() && ShootingViewerOpenPresentation::cacheSourceToken(
                                   image_ ? image_->editRevision : std::nullopt) != developToken) {
    rescheduleCropIfBlank();
    return;
  }
  if (bitmapLongEdge(bitmap) <= tinyEdge - 1) {
    pendingCropGeometryReschedule_ = true;
    rescheduleCropIfBlank();
    return;
  }
  presentDetail(bitmap, key, developToken, mayBind);
}

// Called after a result is dropped. The policy is told whether a crop is shown and whether a
// detail bitmap exists, so a picture already in place need not be rendered again.
void ShootingImageCanvas::rescheduleCropIfBlank() {
  if (ShootingViewerRenderFlightPolicy::shouldRescheduleAfterDrop(displayedCrop_.has_value(),
                                                                  zoomDetailImage_ != nullptr))
    scheduleCropLayerUpgrade();
}

}  // namespace kelmora

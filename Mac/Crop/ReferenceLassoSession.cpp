/*
 * Runs three kinds of work on one serial queue: building the analysis, searching for the live
 * segment and routing committed segments. Each job posts its result to the main queue, where the
 * session's state changes. A number taken at the start (prepareToken_, ledger_.generation,
 * routeEpoch_) tells whether a result is still wanted, and a gate tells a search to stop. A live
 * request goes from schedulePreview through the spacing check to startPendingPreview and the
 * searcher, and comes back through finish, which then turns to the request that arrived meanwhile.
 */
#include "Mac/Crop/ReferenceLassoSession.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Shared/Crop/StandardizationLassoAnalysis.hpp"

namespace kelmora {

namespace {

double distance(PhotoCropPoint a, PhotoCropPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

PhotoCropPoint clampedUnit(PhotoCropPoint p) {
  return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

}  // namespace

// An empty searcher would throw when called, so it is replaced here. The object must be owned by a
// shared_ptr before work is posted, because weak_from_this would otherwise give the jobs an empty
// pointer.
std::shared_ptr<ReferenceLassoSession> ReferenceLassoSession::make(Searcher searcher) {
  if (!searcher) searcher = StandardizationMagneticLasso::livePath;
  return std::shared_ptr<ReferenceLassoSession>(new ReferenceLassoSession(std::move(searcher)));
}

ReferenceLassoSession::ReferenceLassoSession(Searcher searcher)
    : searcher_(std::move(searcher)),
      searchQueue_(DispatchQueue::serial("app.kelmora.mac.reference-lasso")) {}

// Routes are queued as plain blocks with no work item to cancel, so their gate is the only way to
// stop them from here.
ReferenceLassoSession::~ReferenceLassoSession() {
  gate_->cancelled = true;
  routeGate_->cancelled = true;
  cooldown_.cancel();
  aimJob_.cancel();
  prepareJob_.cancel();
}

// The token covers a preparation that is already running when it is cancelled: with 1 and 2 both
// in flight, installPrepared ignores the result of 1. When one preparation replaces another,
// onBusy(true) is not repeated, so the host sees one busy period.
void ReferenceLassoSession::prepare(ImageBitmapRef source, int maxEdge) {
  const bool wasPreparing = isPreparing();
  prepareJob_.cancel();
  source_ = std::move(source);
  const int token = ++prepareToken_;
  prepareJob_ = DispatchWorkItem([weak = weak_from_this(), source = source_, maxEdge, token] {
    const auto start = std::chrono::steady_clock::now();
    std::optional<Analysis> made;
    if (source) {
      made = StandardizationLassoAnalysis::make(
          {source->width(), source->height(), source->stride(), source->pixels()}, maxEdge);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    DispatchQueue::main().async([weak, token, made = std::move(made), ms]() mutable {
      if (const auto session = weak.lock()) session->installPrepared(token, std::move(made), ms);
    });
  });
  if (!wasPreparing && onBusy) onBusy(true);
  searchQueue_.async(prepareJob_);
}

void ReferenceLassoSession::installPrepared(int token, std::optional<Analysis> made, double ms) {
  if (token != prepareToken_) return;  // a newer preparation is on its way
  prepareJob_ = {};
  prepareMs_ = ms;
  // When nothing was made, an earlier analysis and its live segment stay in use.
  if (made) {
    analysis = std::make_shared<const Analysis>(std::move(*made));
    ++pathEpoch_;
    // The segment on screen followed the edges of the photo before; a search still to run on them is
    // cancelled through its gate, so it cannot come back as the live segment.
    gate_->cancelled = true;
    previewPoints_.clear();
    previewFrom_.reset();
    previewTo_.reset();
  }
  if (onBusy) onBusy(false);
  // The list is emptied before the loop because a `done` callback may call route, which could
  // append to the vector being walked.
  auto waiting = std::move(waitingRoutes_);
  waitingRoutes_.clear();
  for (auto& request : waiting) {
    if (analysis) {
      startRoute(std::move(request));
    } else {
      // Nothing to search on: the segment stays the straight line it was committed as.
      --routesInFlight_;
      if (request.done) request.done({request.from, request.to});
    }
  }
  // A live request made before the analysis arrived is still pending, since startPendingPreview
  // returns without consuming it.
  startPendingAfterSpacing();
}

// activeSearches is left alone: the stopped search holds its slot until finish runs, so a second
// one cannot start beside it.
void ReferenceLassoSession::cancelPreview() {
  pendingFrom_.reset();
  pendingTo_.reset();
  pendingGuidance_.reset();
  cooldown_.cancel();
  cooldown_ = {};
  gate_->cancelled = true;
  previewPoints_.clear();
  previewFrom_.reset();
  previewTo_.reset();
  closePoint.reset();
}

void ReferenceLassoSession::route(PhotoCropPoint from, PhotoCropPoint to, Routed done) {
  ++routesInFlight_;
  RouteRequest request{from, to, std::move(done)};
  if (!analysis) {
    waitingRoutes_.push_back(std::move(request));
    return;
  }
  startRoute(std::move(request));
}

// The closed gate is replaced because later routes need an open one. The new epoch discards
// results already on their way to the main queue, which must not lower a counter that has
// restarted at 0.
void ReferenceLassoSession::dropRoutes() {
  ++routeEpoch_;
  routeGate_->cancelled = true;
  routeGate_ = std::make_shared<StandardizationLassoSearchGate>();
  waitingRoutes_.clear();
  routesInFlight_ = 0;
}

// The magnet is read here, so a route that waited for the analysis uses the value current when it
// starts. The captured shared pointer keeps the analysis alive if prepare installs another
// meanwhile.
void ReferenceLassoSession::startRoute(RouteRequest request) {
  searchQueue_.async([weak = weak_from_this(), searcher = searcher_, analysis = analysis, gate = routeGate_,
                      magnet = magnet_, epoch = routeEpoch_, request = std::move(request)]() mutable {
    const auto outcome = searcher(*analysis, request.from, request.to, magnet, gate.get(), std::nullopt);
    std::vector<PhotoCropPoint> points = outcome.points && outcome.points->size() >= 2
                                             ? *outcome.points
                                             : std::vector<PhotoCropPoint>{request.from, request.to};
    DispatchQueue::main().async(
        [weak, epoch, done = std::move(request.done), points = std::move(points)]() mutable {
          const auto session = weak.lock();
          if (!session || epoch != session->routeEpoch_) return;
          --session->routesInFlight_;
          if (done) done(std::move(points));
        });
  });
}

// Waits only for the rest of the spacing: 12 ms after the last start, 8 ms remain.
void ReferenceLassoSession::startPendingAfterSpacing() {
  if (!pendingFrom_ || ledger_.activeSearches != 0 || cooldown_) return;
  const auto remaining = lastStart_ ? *lastStart_ + startSpacing - DispatchQueue::main().now()
                                    : DispatchQueue::Clock::duration::zero();
  if (remaining > DispatchQueue::Clock::duration::zero())
    startCooldown(remaining);
  else
    startPendingPreview();
}

// Both limits are exclusive. The looser one at the end keeps a segment on screen while the pointer
// moves on: 0.01 away still returns it, 0.03 does not.
std::optional<std::vector<PhotoCropPoint>> ReferenceLassoSession::livePoints(PhotoCropPoint from,
                                                                             PhotoCropPoint to) const {
  if (!previewFrom_ || !previewTo_) return std::nullopt;
  if (distance(*previewFrom_, from) >= fromTolerance || distance(*previewTo_, to) >= toTolerance)
    return std::nullopt;
  if (previewPoints_.size() < 2) return std::nullopt;
  return previewPoints_;
}

// The guidance is stored twice: startPendingPreview consumes the pending copy, while
// segmentGuidance_ keeps the latest one readable.
void ReferenceLassoSession::schedulePreview(PhotoCropPoint from, PhotoCropPoint to, double magnet,
                                            std::optional<StandardizationLassoGuidance> guidance) {
  magnet_ = magnet;
  pendingFrom_ = from;
  pendingTo_ = to;
  pendingGuidance_ = guidance;
  segmentGuidance_ = std::move(guidance);
  if (ledger_.activeSearches >= 1) {
    // The waiting request runs once the cancelled search has come back.
    gate_->cancelled = true;
    return;
  }
  // The cooldown already running will pick up the request just stored; restarting it on each move
  // would keep pushing the search back.
  if (cooldown_) return;
  if (lastStart_) {
    const auto since = DispatchQueue::main().now() - *lastStart_;
    if (since < startSpacing) return startCooldown(startSpacing);
  }
  startPendingPreview();
}

void ReferenceLassoSession::startCooldown(DispatchQueue::Clock::duration pause) {
  cooldown_.cancel();
  cooldown_ = DispatchWorkItem([weak = weak_from_this()] {
    const auto session = weak.lock();
    if (!session) return;
    session->cooldown_ = {};
    if (session->ledger_.activeSearches == 0) session->startPendingPreview();
  });
  DispatchQueue::main().asyncAfter(pause, cooldown_);
}

void ReferenceLassoSession::startPendingPreview() {
  if (ledger_.activeSearches != 0 || !pendingFrom_ || !pendingTo_ || !analysis) return;
  const PhotoCropPoint from = *pendingFrom_, to = *pendingTo_;
  auto guidance = std::move(pendingGuidance_);
  pendingFrom_.reset();
  pendingTo_.reset();
  pendingGuidance_.reset();
  // The request is already consumed here. One from (0.500, 0.500) to (0.503, 0.500) is 0.003 long,
  // so it is dropped and the previous segment, generation and lastStart_ stay as they were.
  if (distance(from, to) < dropDistance) return;

  gate_->cancelled = true;
  gate_ = std::make_shared<StandardizationLassoSearchGate>();
  const int generation = ++ledger_.generation;
  ledger_.activeSearches = 1;
  ledger_.activeTrees = 0;

  bool searchable = false;
  if (analysis->width >= 2 && analysis->height >= 2) {
    // The same region the search will take, so a request it would refuse is answered at once.
    const auto& trail = guidance ? guidance->trail : std::vector<PhotoCropPoint>{};
    searchable = StandardizationMagneticLasso::region(clampedUnit(from), clampedUnit(to), trail,
                                                      analysis->width, analysis->height, trail.size() >= 2)
                     .has_value();
    if (!searchable && trail.size() >= 2) {
      // A pointer that wandered farther than one search may cover still gets a segment along the
      // photo's edges: the search runs without the trail's guidance rather than not at all.
      searchable = StandardizationMagneticLasso::region(clampedUnit(from), clampedUnit(to), {},
                                                        analysis->width, analysis->height, false)
                       .has_value();
      // `trail` is a copy, because the other arm of its conditional is a temporary, so it does not
      // dangle after this reset.
      if (searchable) guidance.reset();
    }
  }
  lastStart_ = DispatchQueue::main().now();

  if (!searchable) {
    previewPoints_ = {from, to};
    previewFrom_ = from;
    previewTo_ = to;
    ledger_.activeSearches = 0;
    ledger_.activeTrees = 0;
    if (onReady) onReady();
    return;
  }

  aimJob_ = DispatchWorkItem([weak = weak_from_this(), searcher = searcher_, analysis = analysis, from, to,
                              magnet = magnet_, gate = gate_, guidance = std::move(guidance),
                              generation]() mutable {
    Outcome outcome = searcher(*analysis, from, to, magnet, gate.get(), guidance);
    DispatchQueue::main().async([weak, gate, from, to, generation, outcome = std::move(outcome)]() mutable {
      if (const auto session = weak.lock()) session->finish(generation, gate, from, to, std::move(outcome));
    });
  });
  searchQueue_.async(aimJob_);
}

// A search whose gate was closed frees its slot without touching the live segment, and onReady
// still fires for it. State is settled before the callbacks, so they may schedule again; the
// waiting request is considered after them.
void ReferenceLassoSession::finish(int generation,
                                   const std::shared_ptr<StandardizationLassoSearchGate>& gate,
                                   PhotoCropPoint from, PhotoCropPoint to, Outcome outcome) {
  bool installed = false;
  if (generation == ledger_.generation) {
    ledger_.activeSearches = 0;
    ledger_.activeTrees = 0;
    aimJob_ = {};
    if (!gate->cancelled) {
      // A failed search still leaves the user a segment to see: the straight one.
      previewPoints_ = outcome.points ? std::move(*outcome.points) : std::vector<PhotoCropPoint>{from, to};
      previewFrom_ = from;
      previewTo_ = to;
      installed = true;
    }
  }
  if (installed && onPreview) onPreview();
  if (onReady) onReady();
  startPendingAfterSpacing();
}

}  // namespace kelmora

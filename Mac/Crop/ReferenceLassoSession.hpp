#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Crop/StandardizationLassoTrail.hpp"
#include "Shared/Crop/StandardizationMagneticLasso.hpp"

namespace kelmora {

struct StandardizationLassoSearchLedger {
  int generation = 0;      // searches started
  int activeSearches = 0;  // 1 while a search runs
  int activeTrees = 0;
  bool operator==(const StandardizationLassoSearchLedger&) const = default;
};

// Turns the pointer moves of a lasso outline being drawn into at most one magnetic path search at a
// time and keeps the latest result as the live segment from the last anchor to the pointer. A move
// during a search closes that search's gate instead of queueing behind it, every move overwrites the
// one waiting request, and searches start at least 20 ms apart (start to start, on the main queue's
// clock), so a burst of moves never builds a queue.
//
// The analysis is given directly or made from a photo by `prepare`, on the same queue as the searches;
// requests made while it is being prepared wait for it, and a live segment found on an earlier analysis
// is never shown over a newer one.
//
// Main queue only: every member is called there and every callback comes there. The search runs on a
// serial queue of the session's own with a shared, read-only analysis; it shares nothing mutable with
// the session but the gate. Work in flight holds the session weakly, so dropping the last reference
// ends it (the running search is cancelled and its result ignored, a preparation not yet started never
// starts).
class ReferenceLassoSession : public std::enable_shared_from_this<ReferenceLassoSession> {
 public:
  using Analysis = StandardizationMagneticLasso::Analysis;
  using Outcome = StandardizationMagneticLasso::SearchOutcome;
  // Runs one search; called on the search queue. The default is StandardizationMagneticLasso::livePath.
  using Searcher = std::function<Outcome(const Analysis&, PhotoCropPoint from, PhotoCropPoint to,
                                         double magnet, const StandardizationLassoSearchGate* gate,
                                         const std::optional<StandardizationLassoGuidance>& guidance)>;

  static constexpr DispatchQueue::Clock::duration startSpacing = std::chrono::milliseconds(20);
  static constexpr double dropDistance = 0.004;  // a shorter request is not worth a search
  static constexpr double fromTolerance = 0.001, toTolerance = 0.02;

  static std::shared_ptr<ReferenceLassoSession> make(Searcher searcher = {});
  ~ReferenceLassoSession();
  ReferenceLassoSession(const ReferenceLassoSession&) = delete;
  ReferenceLassoSession& operator=(const ReferenceLassoSession&) = delete;

  // The cost image searched; without one requests wait (without error) for it.
  std::shared_ptr<const Analysis> analysis;
  std::optional<PhotoCropPoint> closePoint;  // the latest pointer position inside the photo
  // A search completed or a request was answered at once with a straight segment.
  std::function<void()> onReady;
  // A search result became the live segment.
  std::function<void()> onPreview;
  // True when a preparation starts while none runs, false once the latest one has ended (made or not).
  std::function<void(bool busy)> onBusy;

  // Makes the analysis of `source` (long edge at most `maxEdge`) on the search queue and installs it on
  // the main queue; a newer call replaces one still in flight, whose result is dropped. A source
  // without pixels ends the preparation without an analysis. The live segment of the analysis before
  // is cleared when the new one is installed.
  void prepare(ImageBitmapRef source, int maxEdge);
  const ImageBitmapRef& source() const { return source_; }
  bool isPreparing() const { return static_cast<bool>(prepareJob_); }
  // Counts the preparations asked for; a result carrying an older token is stale.
  int prepareToken() const { return prepareToken_; }
  // How long the latest installed preparation took on its queue, in milliseconds.
  double prepareMs() const { return prepareMs_; }
  // Counts the analyses installed by `prepare`; the live segment belongs to the latest.
  int pathEpoch() const { return pathEpoch_; }
  // Whether the latest search has not come back yet.
  bool hasSearchInFlight() const { return static_cast<bool>(aimJob_); }

  // The stored live segment when it was made for a segment starting within 0.001 of `from` and ending
  // within 0.02 of `to` and holds two points or more; otherwise none.
  std::optional<std::vector<PhotoCropPoint>> livePoints(PhotoCropPoint from, PhotoCropPoint to) const;
  // Asks for the live segment from the last anchor to the pointer; replaces any request still waiting.
  void schedulePreview(PhotoCropPoint from, PhotoCropPoint to, double magnet,
                       std::optional<StandardizationLassoGuidance> guidance);
  // Starts the waiting request unless a search runs or there is no analysis.
  void startPendingPreview();
  // Drops the waiting request, closes the running search's gate and clears the live segment (the tool
  // or the outline changed); the analysis stays.
  void cancelPreview();

  // Finds the path of a committed segment from `from` to `to` (no trail, the current magnet) on the
  // search queue, after any search already queued there, and hands it to `done` on the main queue: the
  // found points, or the straight pair when the search fails. Routes asked for before the analysis
  // exists wait for the preparation (and get the straight pair when it makes none). `done` is dropped
  // with the session, never called after it.
  using Routed = std::function<void(std::vector<PhotoCropPoint>)>;
  void route(PhotoCropPoint from, PhotoCropPoint to, Routed done);
  // Routes asked for whose path has not been handed over yet.
  int routesInFlight() const { return routesInFlight_; }
  // Forgets every route asked for: none of their `done` is called any more.
  void dropRoutes();

  const StandardizationLassoSearchLedger& ledger() const { return ledger_; }
  double magnet() const { return magnet_; }
  const std::vector<PhotoCropPoint>& previewPoints() const { return previewPoints_; }
  bool hasPendingRequest() const { return pendingFrom_.has_value(); }
  bool isCoolingDown() const { return static_cast<bool>(cooldown_); }
  const std::optional<StandardizationLassoGuidance>& segmentGuidance() const { return segmentGuidance_; }

 private:
  explicit ReferenceLassoSession(Searcher searcher);
  void startCooldown(DispatchQueue::Clock::duration pause);
  void finish(int generation, const std::shared_ptr<StandardizationLassoSearchGate>& gate,
              PhotoCropPoint from, PhotoCropPoint to, Outcome outcome);
  void installPrepared(int token, std::optional<Analysis> made, double ms);
  // Starts the waiting request now, or once 20 ms have passed since the last start.
  void startPendingAfterSpacing();
  struct RouteRequest {
    PhotoCropPoint from, to;
    Routed done;
  };
  void startRoute(RouteRequest request);

  Searcher searcher_;
  DispatchQueue searchQueue_;
  std::vector<PhotoCropPoint> previewPoints_;
  std::optional<PhotoCropPoint> previewFrom_, previewTo_;
  std::optional<PhotoCropPoint> pendingFrom_, pendingTo_;
  std::optional<StandardizationLassoGuidance> pendingGuidance_, segmentGuidance_;
  double magnet_ = 50;
  StandardizationLassoSearchLedger ledger_;
  std::shared_ptr<StandardizationLassoSearchGate> gate_ = std::make_shared<StandardizationLassoSearchGate>();
  std::optional<DispatchQueue::Clock::time_point> lastStart_;
  DispatchWorkItem cooldown_;
  DispatchWorkItem aimJob_;  // the latest search, until it comes back
  ImageBitmapRef source_;
  int prepareToken_ = 0;
  DispatchWorkItem prepareJob_;  // the latest preparation, until it is installed
  double prepareMs_ = 0;
  int pathEpoch_ = 0;
  std::vector<RouteRequest> waitingRoutes_;  // until an analysis is installed
  int routesInFlight_ = 0;
  int routeEpoch_ = 0;  // a route handed back from an earlier epoch was dropped
  // Closed with the session, so routes still queued stop at their first pixel.
  std::shared_ptr<StandardizationLassoSearchGate> routeGate_ =
      std::make_shared<StandardizationLassoSearchGate>();
};

}  // namespace kelmora

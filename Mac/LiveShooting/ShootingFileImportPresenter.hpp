#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Transfer/LiveOriginalArrival.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"
#include "Shared/Transfer/ShootingImportSnapshot.hpp"

namespace kelmora {

// One file import as the import card shows it: starts the run, publishes a snapshot (absent: no
// card), hands each imported photo to the open shooting's filmstrip as soon as it is committed (the
// photos of one batch in one hand-over), and offers cancel, retry and dismissal. The live side owns one for
// the life of the process.
//
// Main queue for every public member and every publication. The run's progress arrives on the
// store's import queue; there it is thinned out (every change of phase, group or file name passes at
// once, chunk reports at most every 0.1 s on the injected clock, the rest dropped) before one hop to
// the main queue. Each start opens a new epoch: reports, photos and the completion of an earlier run
// are dropped, so a second start never mixes two runs in one card. Callbacks hold the presenter
// weakly and do nothing once it is gone.
class ShootingFileImportPresenter : public ObservableObject,
                                    public std::enable_shared_from_this<ShootingFileImportPresenter> {
 public:
  using Clock = std::chrono::steady_clock;
  using Progress = std::function<void(const ShootingImportProgress&)>;
  using Imported = std::function<void(const LiveShootingPhoto&)>;
  using Completion = std::function<void(const ShootingFileImportReport&)>;
  // What the card's runs ask of the live side, which implements it over the coordinator and the
  // workspace model. Main queue.
  class Services {
   public:
    virtual ~Services() = default;
    // LiveShootingCoordinator::startImageImport: progress and photos on the import queue, the
    // completion once on the main queue; none when nothing was started.
    virtual std::shared_ptr<ShootingImportCancellation> startImport(const UUID& sessionID,
                                                                    std::vector<std::filesystem::path> urls,
                                                                    std::optional<UUID> groupID,
                                                                    Progress progress, Imported imported,
                                                                    Completion completion) = 0;
    // The committed original of a photo of the shooting, when it exists.
    virtual std::optional<std::filesystem::path> originalURL(const UUID& sessionID,
                                                             std::string_view committedName) = 0;
    // The workspace model's presentLiveOriginals, given every photo committed since the last call at
    // once.
    virtual void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) = 0;
  };

  // `now` is the throttle's clock, read on the import queue; unset: the steady clock. Without
  // services the card opens, nothing runs and no photo is shown.
  static std::shared_ptr<ShootingFileImportPresenter> create(std::shared_ptr<Services> services,
                                                             std::function<Clock::time_point()> now = {});

  Published<std::optional<ShootingImportSnapshot>> snapshot{*this};

  // Imports `urls` (files and folders, as picked) into the shooting, into `groupID` when given, and
  // shows the card in `preparing`. `onDismiss` runs once when the finished card is dismissed (the
  // caller ends its access to the picked files there). A run still going is not cancelled; its
  // reports are dropped from now on.
  void start(const UUID& sessionID, std::vector<std::filesystem::path> urls, std::optional<UUID> groupID,
             std::function<void()> onDismiss = {});
  // Asks the run to stop; the card shows `cancelling` until the run ends.
  void cancel();
  // Runs the whole last selection again when the finished run listed failures (what it imported is
  // then skipped); nothing otherwise.
  void retryFailed();
  // The card's disclosure of the failure list.
  void toggleFailures();
  // The card closes: no snapshot, and the kept onDismiss runs once.
  void dismiss();

 private:
  ShootingFileImportPresenter(std::shared_ptr<Services> services, std::function<Clock::time_point()> now);
  struct Throttle;
  struct Arrivals;
  void ingest(std::uint64_t epoch, const ShootingImportProgress& report);
  void apply(std::uint64_t epoch, const ShootingImportProgress& report);
  // Hands every photo committed so far to the filmstrip.
  void showArrivals();
  void finish(std::uint64_t epoch, const ShootingFileImportReport& report);

  std::shared_ptr<Services> services_;
  std::function<Clock::time_point()> now_;
  std::uint64_t epoch_ = 0;  // main queue
  std::shared_ptr<ShootingImportCancellation> cancellation_;
  std::optional<UUID> sessionID_;
  std::optional<UUID> groupID_;
  std::vector<std::filesystem::path> sourceURLs_;
  std::function<void()> onDismiss_;
  bool stopRequested_ = false;
  // Written on the import queue by ingest and reset by start on the main queue.
  std::shared_ptr<Throttle> throttle_;
  // Photos committed on the import queue and not yet handed over; one hop to the main queue takes all.
  std::shared_ptr<Arrivals> arrivals_;
};

}  // namespace kelmora

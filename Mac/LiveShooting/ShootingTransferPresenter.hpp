#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"
#include "Shared/Transfer/ShootingTransferSnapshot.hpp"

namespace kelmora {

// One photo transfer between shootings as the transfer card shows it (copy; a move is the copy and
// then removeFromSource), with the offer to make a newly made target the live shooting. One at a
// time: a start while a run is shown is ignored. The live side owns one for the life of the process.
//
// Main queue for every public member and publication. Progress arrives on the store's import queue
// and is thinned there (every change of photo, name or phase at once, chunk reports at most every
// 0.1 s on the injected clock, the rest dropped). reset() opens a new epoch: the old run goes on, but
// its reports and completion change nothing. Callbacks hold the presenter weakly.
class ShootingTransferPresenter : public ObservableObject,
                                  public std::enable_shared_from_this<ShootingTransferPresenter> {
 public:
  using Clock = std::chrono::steady_clock;
  using Progress = std::function<void(const LibraryShootTransferProgress&)>;
  using Completion = std::function<void(const LibraryShootTransferReport&)>;
  // What the card's runs ask of the live side, which implements it over the coordinator, the store and
  // the workspace model. Main queue.
  class Services {
   public:
    virtual ~Services() = default;
    // LiveShootingCoordinator::startShootingTransfer: progress on the import queue, completion once
    // on the main queue; none when nothing was started.
    virtual std::shared_ptr<ShootingImportCancellation> startTransfer(const UUID& from, const UUID& to,
                                                                      std::vector<std::string> photoIDs,
                                                                      Progress progress,
                                                                      Completion completion) = 0;
    virtual std::optional<std::string> shootingName(const UUID& sessionID) = 0;
    // The workspace model's trashPhotos of the opened (source) shooting.
    virtual void trashPhotos(const std::set<std::string>& photoIDs) = 0;
    // Makes the shooting live and shows it; false when refused.
    virtual bool adoptLiveShooting(const UUID& sessionID) = 0;
  };

  // `now` is the throttle's clock, read on the import queue; unset: the steady clock. Without
  // services the card opens and nothing runs.
  static std::shared_ptr<ShootingTransferPresenter> create(std::shared_ptr<Services> services,
                                                           std::function<Clock::time_point()> now = {});

  Published<std::optional<ShootingTransferSnapshot>> snapshot{*this};
  Published<std::optional<UUID>> liveSwitchSessionID{*this};  // the target the card offers to make live
  Published<std::optional<std::string>> liveSwitchError{*this};

  // Copies the photos of `from` into `to`. `offerLiveSwitch`: the target was made for this transfer,
  // so a run that copied something offers to make it live. Ignored while a run is shown.
  void start(const UUID& from, const UUID& to, const std::set<std::string>& photoIDs, bool offerLiveSwitch);
  void cancel();
  // Trashes the transferred photos' sources (only those listed as transferred) and clears the card.
  void removeFromSource();
  void switchToOfferedShooting();
  // The opened shooting closed or changed: the card goes, a run still going is no longer followed.
  void reset();
  const std::optional<UUID>& sourceSessionID() const { return sourceSessionID_; }

 private:
  ShootingTransferPresenter(std::shared_ptr<Services> services, std::function<Clock::time_point()> now);
  struct Throttle;
  void ingest(std::uint64_t epoch, const LibraryShootTransferProgress& report);
  void apply(std::uint64_t epoch, const LibraryShootTransferProgress& report);
  void finish(std::uint64_t epoch, const LibraryShootTransferReport& report);

  std::shared_ptr<Services> services_;
  std::function<Clock::time_point()> now_;
  std::uint64_t epoch_ = 0;
  std::optional<UUID> sourceSessionID_;
  std::optional<UUID> destinationSessionID_;
  bool offerLiveSwitch_ = false;
  bool stopRequested_ = false;
  std::shared_ptr<ShootingImportCancellation> cancellation_;
  std::shared_ptr<Throttle> throttle_;  // written on the import queue, reset on the main queue
};

}  // namespace kelmora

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
  struct Services {
    // LiveShootingCoordinator::startShootingTransfer: progress on the import queue, completion once
    // on the main queue.
    std::function<std::shared_ptr<ShootingImportCancellation>(
        const UUID& from, const UUID& to, std::vector<std::string> photoIDs, Progress, Completion)>
        startTransfer;
    std::function<std::optional<std::string>(const UUID& sessionID)> shootingName;
    // The workspace model's trashPhotos of the opened (source) shooting.
    std::function<void(const std::set<std::string>& photoIDs)> trashPhotos;
    // Makes the shooting live and shows it; false when refused.
    std::function<bool(const UUID& sessionID)> adoptLiveShooting;
    // The throttle's clock, read on the import queue; unset: the steady clock.
    std::function<Clock::time_point()> now;
  };

  static std::shared_ptr<ShootingTransferPresenter> create(Services services);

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
  explicit ShootingTransferPresenter(Services services);
  struct Throttle;
  void ingest(std::uint64_t epoch, const LibraryShootTransferProgress& report);
  void apply(std::uint64_t epoch, const LibraryShootTransferProgress& report);
  void finish(std::uint64_t epoch, const LibraryShootTransferReport& report);

  Services services_;
  std::uint64_t epoch_ = 0;
  std::optional<UUID> sourceSessionID_;
  std::optional<UUID> destinationSessionID_;
  bool offerLiveSwitch_ = false;
  bool stopRequested_ = false;
  std::shared_ptr<ShootingImportCancellation> cancellation_;
  std::shared_ptr<Throttle> throttle_;  // written on the import queue, reset on the main queue
};

}  // namespace kelmora

#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatusPublication.hpp"
#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Mac/Store/LiveShootingFocus.hpp"
#include "Mac/Store/LiveStorageNotice.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"

namespace kelmora {

class LiveShootingStore;
class LiveShootingCoordinator;

// The receiver's published view of the live shooting (the store's active one) and of the shooting opened
// in the workspace, the library's shooting list, and the opening and closing of the opened shooting.
// Every publication also pushes the whole directory to the phones.
//
// Publications are coalesced: publishLiveShootingStatus only asks for one, and every request made before
// the main queue next runs is answered by one rebuild and one directory push at that turn. Frames keep
// their order: the push carries the state as it stands when it is sent, after every push the coordinator
// made itself in between.
//
// Main queue only. Made through create() (its scheduled work holds it weakly); the store, the coordinator
// and the workspace must outlive it.
class ReceiverLiveStatus : public ObservableObject,
                           public ReceiverLiveStatusPublication,
                           public std::enable_shared_from_this<ReceiverLiveStatus> {
 public:
  struct Hooks {
    ReceiverLiveWorkspace* workspace = nullptr;  // none: no workspace is told
    // Resets the presenter of transfers between shootings.
    std::function<void()> resetTransferPresenter;
    // Lets the user choose one folder (prompt "shooting.storage.locate"); none on cancel.
    std::function<std::optional<std::filesystem::path>()> chooseLocateFolder;
  };

  static std::shared_ptr<ReceiverLiveStatus> create(LiveShootingStore& store,
                                                    LiveShootingCoordinator& coordinator, Hooks hooks);

  Published<std::optional<LiveShootingMacStatus>> liveShootingStatus{*this};
  Published<std::optional<UUID>> openedLiveSessionID{*this};
  Published<std::optional<LiveShootingMacStatus>> openedLiveStatus{*this};
  Published<std::vector<ShootingHistoryLiveSummary>> liveHistory{*this};
  Published<LiveStorageNotice> liveStorageNotice{*this, LiveStorageNotice::none};
  // A localized text about a file import into a shooting; the live panel shows it word for word and
  // clears it when its alert closes.
  Published<std::optional<std::string>> shootingImportNotice{*this};

  LiveShootingFocus liveFocus() const;

  // The coordinator's two change notices as closures, for a peer that hands them on: callable from any
  // thread; each hops to the main queue and there asks for a publication (or the attribute-only refresh).
  // They hold the status weakly.
  std::function<void()> changeCallback();
  std::function<void()> activeAttributesCallback();

  // Asks for a publication at the next turn of the main queue (one for any number of requests).
  void publishLiveShootingStatus() override;
  // Runs a requested publication now (the turn's flush, and callers that must see the result at once).
  // Nothing when none is pending.
  void flushPendingPublication();
  bool publicationPending() const { return pending_; }
  // Replaces only the phones' capture records in the published snapshots that still name the active and
  // the opened shooting; no storage query, history or push.
  void refreshLiveShootingAttributeStatusOnly() override;
  void refreshLiveHistory();

  // Opens a shooting of the store or of the active library; false when neither has it or the workspace
  // cannot show it (nothing changes then).
  bool openLiveShootingHistory(const UUID& sessionID);
  // Repairs the shooting through the store and shows it; sets nothing and publishes nothing.
  bool presentOpenedLiveSession(const LiveShootingSession& session);
  // Forgets the opened shooting and leaves the workspace; no publication.
  void closeOpenedShooting();
  void refreshOpenedStorage();
  // Lets the user point the opened external shooting at its moved folder; moveFailed when refused.
  void locateOpenedShooting();

 private:
  ReceiverLiveStatus(LiveShootingStore& store, LiveShootingCoordinator& coordinator, Hooks hooks);
  LiveShootingMacStatus statusOf(const LiveShootingSession& session) const;
  void publishNow();

  LiveShootingStore& store_;
  LiveShootingCoordinator& coordinator_;
  Hooks hooks_;
  bool pending_ = false;
};

}  // namespace kelmora

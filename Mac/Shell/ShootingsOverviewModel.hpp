#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/ShootingTransferSheet.hpp"
#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"
#include "Mac/Overview/ShootingsOverviewActions.hpp"
#include "Mac/Receiver/ShootingSessionDeletionResult.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Mac/Shell/ShellOverviewWorkspace.hpp"
#include "Mac/Shell/ShootingsOverviewReceiver.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"

namespace kelmora {

class ImageConvertFinderRevealing;
class LiveShootingStore;
class ReceiverLiveStatus;
class ReceiverShootingActions;
class ShootingSessionIndex;

// What the shootings overview shows, read from the objects it is bound to at one moment.
struct ShootingsOverviewInputs {
  std::vector<ShootingSessionRecord> sessions;  // save-to-folder sessions
  std::vector<ShootingHistoryLiveSummary> liveSessions;
  std::optional<UUID> activeLiveSessionID;
  std::optional<UUID> openedSessionID;
  std::map<std::string, PhotoCropGeometry> openedCrops;
  std::optional<std::string> manageNotice;
  std::vector<ShootingLibraryCatalog::Entry> libraries;
  std::optional<ShootingTransferSheet> transfer;
};

// The shooting section's overview without its view: each input and each action of the overview bound to
// the receiver-side object that owns it (the session index, the live status, the shooting actions, the
// library catalog, the workspace model and the store). The bound objects outlive the model. Main queue
// only, except deleteFiles (any thread, as the overview runs it off the main queue, never waited for by
// the main thread) and shootingContainer (any thread). It is the overview screen's host: its actions are the
// screen's. The screen lists library shootings only, whose delete is deleteLive; no control of it reaches the
// save-to-folder members (canDelete, open, remove, deleteFiles), and the workspace deletes one session's
// files through its own removal.
class ShootingsOverviewModel final : public ShootingsOverviewActions {
 public:
  struct Sources {
    ShootingSessionIndex& index;
    ReceiverLiveStatus& liveStatus;
    ReceiverShootingActions& actions;
    ShootingLibraryCatalog& libraries;
    ShellOverviewWorkspace& workspace;
    ImageConvertFinderRevealing& fileManager;  // shows items selected in the file manager
    ShootingsOverviewReceiver& receiver;       // its notice and its store's library package
    LiveShootingStore& store;                  // the stored shootings the screen's rows show
  };
  // What the window provides beyond the bound objects; it implements it over its own actions and its
  // panels, and outlives the model. Main queue.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void newShooting() = 0;  // the window prepares and shows the creation sheet
    virtual void showPresets() = 0;
    // The panels: a new package to create, a package to open, the package to move a shooting into, and
    // the moved folder of a shooting; none when the user cancels.
    virtual std::optional<std::filesystem::path> chooseNewLibrary() = 0;
    virtual std::optional<std::filesystem::path> chooseLibrary() = 0;
    virtual std::optional<std::filesystem::path> chooseTargetLibrary() = 0;
    virtual std::optional<std::filesystem::path> chooseShootingFolder() = 0;
  };

  ShootingsOverviewModel(Sources sources, Host& host);
  ~ShootingsOverviewModel() override;
  ShootingsOverviewModel(const ShootingsOverviewModel&) = delete;
  ShootingsOverviewModel& operator=(const ShootingsOverviewModel&) = delete;

  // Sent on the main queue after any bound object changed.
  const Signal<>& changes() const { return changes_; }
  ShootingsOverviewInputs inputs() const;

  // What the screen reads of the stored shootings, so that it is handed no store: the sources of its rows'
  // thumbnails (with the application's review flags), a shooting's container folder, which the size
  // cache asks for on its own queue (any thread: the store locks itself), and whether the active library
  // still holds a shooting.
  ShootingOverviewThumbnailModel::Sources thumbnailSources() const;
  std::optional<std::filesystem::path> shootingContainer(const UUID& sessionID) const;
  bool isBackedByActiveLibrary(const UUID& sessionID) const;

  bool canDelete(const ShootingSessionRecord& record) const;
  void open(const ShootingSessionRecord& record);
  void openLive(const UUID& sessionID) override;
  void newShooting() override;
  void showPresets() override;
  void remove(const std::set<UUID>& sessionIDs);
  // The files of the chosen save-to-folder sessions to the Trash: the blocked result, touching nothing,
  // when no session may be deleted; otherwise the plan runs between taking the destination folders'
  // access and releasing it, the releases running whatever the plan did. Any thread, but the folders'
  // access is taken and given back on the main thread, so a main thread must never wait for a run of
  // it; never touches interface state.
  ShootingSessionDeletionResult deleteFiles(const std::set<UUID>& sessionIDs,
                                            ShellOverviewWorkspace::DeletionProgress progress);
  void duplicateLive(const UUID& sessionID) override;
  // Asks for the target package first; nothing while the shooting is live (the notice says so).
  void moveLive(const UUID& sessionID) override;
  void moveLiveToLibrary(const UUID& sessionID, const UUID& libraryID) override;
  // The name as typed; a name the catalog refuses goes to presentLibraryError and changes nothing.
  void renameLibrary(const std::string& name) override;
  void revealLive(const UUID& sessionID) override;
  void locateLive(const UUID& sessionID) override;
  void planDeleteLive(const UUID& sessionID, std::function<void(const ShootingRemovalPlan&)> answer) override;
  void deleteLive(const UUID& sessionID, bool permanently,
                  const std::vector<std::string>& confirmedUnnamedFiles) override;
  void clearManageNotice() override;
  void createLibrary() override;
  void openLibrary() override;
  // Shows the store's active library package selected in the file manager.
  void revealLibrary() override;
  void activateLibrary(const UUID& libraryID) override;
  void forgetLibrary(const UUID& libraryID) override;
  void useLocalLibrary() override;
  void cancelTransfer() override;
  void revealTransfer() override;
  void keepTransferred() override;
  void deleteTransferred() override;
  // Closes the transfer card: the sheet and the stored receipt both go.
  void dismissTransfer() override;

 private:
  Sources sources_;
  Host& host_;
  Signal<> changes_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace kelmora

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/PublishedBy.hpp"
#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Crop/StandardizationReference.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

struct ShootingWorkspaceModelValues;
class LiveShootingStore;
class ShootingDeletionTombstone;
class ShootingPresentationMirror;
class ShootingSessionIndex;
class ShootingWorkspaceFilters;
class ShootingWorkspaceIntake;
class ShootingWorkspaceMachine;
class ShootingWorkspaceParts;
class ShootingWorkspaceSelection;
struct LiveShootingPhoto;
struct LiveShootingSession;
struct PhotoCropGeometry;
class ShootingReviewFlagsAccess;
struct ShootingSessionRecord;
class ShootingTransferLedgerAccess;
struct StandardizationReference;

// Opening a past shooting of the library or a completed save-to-folder session in the workspace, and
// closing it again. An opening moves the workspace generation on (late work of the shooting before is
// dropped), resets the viewer and thumbnails, lists the shooting's photos with their review marks and
// selects the first visible one; a folder session still running is parked while a library shooting
// shows and comes back when it closes. Deleting sessions from the history is refused for a session
// still running.
//
// Threads: main queue only. Lifetime: a member of the model; the values in its View and its Host are
// the model's and outlive it.
class ShootingWorkspaceHistory {
 public:
  using OriginalLocator = std::function<std::optional<std::filesystem::path>(const LiveShootingPhoto&)>;

  // What an opening asks of the model: whether it may open, the photos' review records and folder
  // access, the review's folder release, new items and the store.
  class Host {
   public:
    virtual ~Host() = default;
    virtual bool historyOpenBlocked() const = 0;
    virtual bool isCompletedReview() const = 0;
    virtual ShootingReviewRecord reviewRecord(const std::string& id, const std::string& path) const = 0;
    virtual void restoreMovedAccess(const std::string& id, const std::string& path,
                                    const std::optional<std::vector<std::uint8_t>>& bookmark) = 0;
    virtual void runReviewFolderRelease() = 0;
    virtual ShootingFilmstripItem newIntakeItem(const std::string& id, const std::string& path) const = 0;
    // The shared placeholder thumbnail of new items.
    virtual const ShootingDisplayImage& placeholderThumbnail() const = 0;
    virtual LiveShootingStore& store() const = 0;
    // The model's own values an opening and a closing change: the session shown (a completed one
    // opens, and goes again), the review's destination label, the parked folder session coming back
    // hidden, and the group and attribute browsing of a library shooting (its catalog, or none).
    virtual void showSession(std::optional<ShootingSessionWire> session) = 0;
    virtual void showDestinationLabel(std::string label) = 0;
    virtual void noteWorkspaceSuppressed() = 0;
    // An opening moves the model's generations on: late work of the shooting shown before is dropped.
    virtual void advanceWorkspaceGeneration() = 0;
    virtual void advanceThumbGeneration() = 0;
    virtual void openLiveBrowse(std::vector<LiveShootingAttribute> catalog) = 0;
    virtual void closeLiveBrowse() = 0;
  };

  // What an opening and a closing read and ask: the model's values, its callbacks, its collaborators from
  // the model's environment and its other topics. The history owns the shown shooting's identity, title,
  // crops and reference selection (below; it keeps the parked folder filmstrip and the depth edits
  // itself); the strip, the selection, the filters, the latest arrival and the model's own values and
  // counters it asks of their owners. `observed` is the model, told of every change of the values below.
  struct View {
    ObservableObject& observed;
    const ShootingWorkspaceModelValues& model;
    const std::function<void()>& onStatusChanged;
    const std::function<void()>& onHistoryOpenBlocked;
    const ShootingReviewFlagsAccess& reviewFlags;
    const ShootingTransferLedgerAccess& ledger;
    ShootingSessionIndex* sessionIndex;
    ShootingDeletionTombstone* tombstone;
    const std::optional<std::filesystem::path>& cameraSessionSnapshot;
    ShootingWorkspaceMachine& workspaceMachine;
    ShootingPresentationMirror& presentationMirror;
    const std::shared_ptr<ShootingWorkspaceParts>& parts;
    ShootingWorkspaceFilters& filters;
    ShootingWorkspaceSelection& selection;
    ShootingWorkspaceIntake& intake;
    Host& host;
  };

  explicit ShootingWorkspaceHistory(View view) : view_(view) {}

 private:
  // Before the published values, which are made over it.
  View view_;

 public:
  // ---- Published state (main queue; written here alone) ----
  // The library shooting under review and its title; none while none is opened.
  PublishedBy<ShootingWorkspaceHistory, std::optional<UUID>> reviewingLiveSessionID{view_.observed};
  PublishedBy<ShootingWorkspaceHistory, std::optional<std::string>> liveReviewTitle{view_.observed};
  // The crops of the shown shooting's photos, by photo ID, as it opened or the edits changed them.
  PublishedBy<ShootingWorkspaceHistory, std::map<std::string, PhotoCropGeometry>> photoCrops{view_.observed};
  // The library's standardization references, and the reviewed shooting's selected and active ones.
  PublishedBy<ShootingWorkspaceHistory, std::vector<StandardizationReference>> referenceCatalog{
      view_.observed};
  PublishedBy<ShootingWorkspaceHistory, std::vector<UUID>> selectedReferenceIDs{view_.observed};
  PublishedBy<ShootingWorkspaceHistory, std::optional<UUID>> activeReferenceID{view_.observed};

  bool presentLiveHistory(const LiveShootingSession& shooting, const OriginalLocator& fileURL);
  void dismissLiveHistory();
  bool presentCompletedSession(const ShootingSessionRecord& record);
  void dismissCompletedReview();
  bool canDeleteSession(const ShootingSessionRecord& record) const;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs);
  void reloadReferenceSelection(const std::optional<UUID>& sessionID);
  // What a write of the reference owner (ShootingWorkspaceReferences) found off the main queue: the
  // library's references, and the selection of `sessionID` as the store holds it after its repair there
  // (none: the shooting is unknown). The selection is taken only while `sessionID` is still the shooting
  // reviewed (`reviewingLiveSessionID`, as when the request began); one opened meanwhile reloaded its
  // own. Main queue; writes nothing.
  void showReferenceSelection(std::vector<StandardizationReference> catalog,
                              const std::optional<UUID>& sessionID,
                              const std::optional<LiveShootingSession>& repaired);

  // The depth edits of the library shootings opened, by photo ID, for the edits to adopt.
  const std::map<std::string, KelmoraDepthEdit>& depthEdits() const { return depthEdits_; }
  // The running folder session's filmstrip, kept while a library shooting shows and given back when it
  // closes; none while nothing is parked.
  const std::optional<std::vector<ShootingFilmstripItem>>& parkedFolderFilmstrip() const {
    return parkedFolderFilmstrip_;
  }

  // ---- What the others ask of the owner ----
  // The folder session's filmstrip is parked as `items`, which its receipts then update.
  void parkFolderFilmstrip(std::vector<ShootingFilmstripItem> items) {
    parkedFolderFilmstrip_ = std::move(items);
  }
  // A receipt of the parked folder session: its item moves to the receipt's path, or a new one is
  // listed, unless a parked item has that path already. Nothing while nothing is parked.
  void parkFolderReceipt(const ShootingTransferRecord& record);
  // A new camera session replaces the folder session: nothing is parked any more.
  void dropParkedFolderFilmstrip() { parkedFolderFilmstrip_.reset(); }
  // A new camera session shows no library shooting: the reviewed shooting's identity and title go,
  // and nothing else of it is closed here.
  void forgetLibraryReview();
  // The edits changed the shown shooting's crops (published only when they differ).
  void adoptEditedCrops(const std::map<std::string, PhotoCropGeometry>& crops);

 private:
  // The window's writes by name (ShootingWorkspaceKeyPaths): the value's own assignment.
  friend class ShootingWorkspaceKeyPathWrite;
  template <class T>
  static void assignByName(PublishedBy<ShootingWorkspaceHistory, T>& value, T given) {
    value = std::move(given);
  }

  void resetViewerForShooting(bool liveHistory);
  // The reviewed shooting's selected and active references from its repaired record (empty without one).
  void assignReferenceSelection(const std::optional<LiveShootingSession>& repaired);
  void selectFirstVisiblePhoto(bool liveHistory);

  std::map<std::string, KelmoraDepthEdit> depthEdits_;
  std::optional<std::vector<ShootingFilmstripItem>> parkedFolderFilmstrip_;
};

}  // namespace kelmora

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
#include "Platform/Observation/Published.hpp"
#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

class LiveShootingStore;
class ShootingDeletionTombstone;
class ShootingPresentationMirror;
class ShootingSessionIndex;
class ShootingWorkspaceFilters;
class ShootingWorkspaceMachine;
class ShootingWorkspaceParts;
class ShootingWorkspaceSelection;
struct KelmoraDepthEdit;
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
  };

  // The model's values an opening and a closing set (nearly all the shown shooting's state), the
  // counters it moves on, its collaborators from the model's environment and its other topics. The
  // strip, the selection and the sort it asks of their owners, the selection and the filters.
  struct View {
    Published<std::optional<ShootingSessionWire>>& session;
    Published<std::optional<UUID>>& reviewingLiveSessionID;
    Published<std::optional<std::string>>& liveReviewTitle;
    Published<std::string>& destinationLabel;
    Published<bool>& workspaceSuppressed;
    const Published<std::vector<ShootingFilmstripItem>>& filmstripItems;
    Published<std::int64_t>& liveOriginalCount;
    const Published<std::optional<std::string>>& selectedPhotoID;
    Published<std::optional<std::string>>& latestReceivedPhotoID;
    Published<std::optional<std::filesystem::path>>& latestPreviewURL;
    Published<std::map<std::string, PhotoCropGeometry>>& photoCrops;
    Published<LiveGroupBrowseFilter>& liveGroupBrowse;
    Published<bool>& liveGroupBrowseEnabled;
    Published<LiveShootingAttributeBrowseFilter>& attributeBrowse;
    Published<std::vector<LiveShootingAttribute>>& liveAttributeCatalog;
    Published<std::vector<StandardizationReference>>& referenceCatalog;
    Published<std::vector<UUID>>& selectedReferenceIDs;
    Published<std::optional<UUID>>& activeReferenceID;
    std::map<std::string, KelmoraDepthEdit>& depthEdits;
    std::map<std::string, bool>& fileExistsCache;
    std::set<std::string>& cameraMetadataHydratedIDs;
    std::map<std::string, std::string>& captureIdentityByClaim;
    std::optional<std::vector<ShootingFilmstripItem>>& parkedFolderFilmstrip;
    std::int64_t& workspaceGeneration;
    std::int64_t& thumbGeneration;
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
    Host& host;
  };

  explicit ShootingWorkspaceHistory(View view) : view_(view) {}

  bool presentLiveHistory(const LiveShootingSession& shooting, const OriginalLocator& fileURL);
  void dismissLiveHistory();
  bool presentCompletedSession(const ShootingSessionRecord& record);
  void dismissCompletedReview();
  bool canDeleteSession(const ShootingSessionRecord& record) const;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs);
  void reloadReferenceSelection(const std::optional<UUID>& sessionID);

 private:
  void resetViewerForShooting(bool liveHistory);
  void selectFirstVisiblePhoto(bool liveHistory);

  View view_;
};

}  // namespace kelmora

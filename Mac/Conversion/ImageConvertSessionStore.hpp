#pragma once
// The one owner of the conversion batch for the whole application: it takes photos over from a shooting
// workspace, starts runs over every listed item (shooting photos rendered with their edits and named by
// the original-export rule, local files from disk) and asks the main window to change section. Main
// thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertNavigation.hpp"
#include "Mac/Conversion/ImageConvertShootingPhotos.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"

namespace kelmora {

struct ImageConvertShootingReturnContext {
  std::optional<UUID> sessionID;
  std::vector<std::string> photoIDs;  // as handed over, in that order
  std::string shootingTitle;
  bool operator==(const ImageConvertShootingReturnContext&) const = default;
};

class ImageConvertSessionStore : public ObservableObject {
 public:
  // The application's store over its own batch, made on first use; installs the WebP encoder.
  static ImageConvertSessionStore& shared();

  explicit ImageConvertSessionStore(const NotificationCenter& center = NotificationCenter::shared());

  const std::shared_ptr<ImageConvertBatchController>& batch() const { return batch_; }
  Published<std::optional<ImageConvertShootingReturnContext>> returnContext{*this};
  Published<std::set<std::string>> pendingSelectionIDs{*this};
  // The workspace of the last hand-off (its answers are empty once the workspace model is gone).
  const std::shared_ptr<ImageConvertShootingPhotos>& shootingService() const { return shootingService_; }

  // Lists the photos the workspace shows (those already listed are not added again), selects all of
  // them through pendingSelectionIDs, remembers the shooting and posts ImageConvertNavigateNotification.
  void handoffFromShooting(const std::vector<std::string>& photoIDs,
                           std::shared_ptr<ImageConvertShootingPhotos> service,
                           const std::string& shootingTitle, const std::optional<UUID>& sessionID);
  static std::vector<ImageConvertShootingListEntry> makeShootingEntries(
      const std::vector<std::string>& photoIDs, const std::optional<UUID>& sessionID,
      const std::string& shootingTitle, const ImageConvertShootingPhotos& service);
  // Builds one job per listed item and starts the run; problems end in the batch's importNotice.
  void startConvert(const ImageConvertSettings& settings,
                    const std::optional<std::filesystem::path>& chosenFolder);
  // Posts ImageConvertNavigateBackToShootingNotification unless a run is active.
  void returnToShooting();

  // "shooting:<SESSION UUID|none>:<photo ID>".
  static std::string shootingItemID(const std::optional<UUID>& sessionID, const std::string& photoID);

 private:
  void makeMissingThumbnails(const std::vector<ImageConvertShootingListEntry>& entries,
                             const std::vector<std::string>& addedIDs);

  const NotificationCenter& center_;
  std::shared_ptr<ImageConvertBatchController> batch_ = ImageConvertBatchController::create();
  std::shared_ptr<ImageConvertShootingPhotos> shootingService_;
  Subscription batchForwarding_;
};

}  // namespace kelmora

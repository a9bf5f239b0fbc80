#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Versions/ShootingOriginalExportCopy.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/ShootingOriginalExport.hpp"

namespace kelmora {

class Defaults;
class SecurityScopedFolderAccess;

// The model of the sheet that copies the originals of chosen photos into a folder under names made of
// their attribute values: the naming settings the sheet edits, the destination, the plan, and the export
// run with its alerts. One model per sheet. Main queue only, but the copies, which run one at a time on
// the global queue (several files one after another on one pool thread) or where `Environment::runCopy`
// says (one call per file), each starting the next, and report back to the main queue.
//
// Lifetime: made shared; a run holds the model until it ends; the folder stays accessible while the
// model holds its access object.
class ShootingOriginalExportModel : public ObservableObject,
                                    public std::enable_shared_from_this<ShootingOriginalExportModel> {
 public:
  struct AttributeRow {
    UUID id;  // the attribute's ID
    std::string displayName;
    bool enabled = true;
    bool operator==(const AttributeRow&) const = default;
  };

  struct Environment {
    std::shared_ptr<Defaults> defaults;  // the standard domain when empty
    // The folder panel: runs modally, answers the chosen folder or none; opens in `startIn` when given.
    std::function<std::optional<std::filesystem::path>(const std::optional<std::filesystem::path>& startIn)>
        chooseFolder;
    // Runs one blocking copy off the main queue (when empty, the global queue runs several in a row).
    std::function<void(std::function<void()>)> runCopy;
  };

  // Reads the preferences and may resolve the stored folder's bookmark (file-system work on main), then
  // plans once. `selectedPhotoCount` is the number of items.
  static std::shared_ptr<ShootingOriginalExportModel> make(
      UUID sessionID, std::vector<LiveShootingAttribute> catalog,
      std::vector<ShootingOriginalExport::SourceItem> items, Environment environment = {});
  ~ShootingOriginalExportModel() override;

  const UUID id;
  const UUID sessionID;
  const std::vector<LiveShootingAttribute> catalog;  // by sortOrder, then attribute ID text
  const std::vector<ShootingOriginalExport::SourceItem> sourceItems;
  const std::int64_t selectedPhotoCount;

  Published<std::vector<AttributeRow>> attributeRows{*this};
  Published<ShootingOriginalExport::Separator> separator{*this,
                                                         ShootingOriginalExport::Separator::underscore};
  Published<ShootingOriginalExport::NumberWidth> numberWidth{*this,
                                                             ShootingOriginalExport::NumberWidth::three};
  Published<std::int64_t> startNumber{*this, 1};
  Published<std::string> destinationDisplayPath{*this};
  Published<std::optional<std::string>> destinationStatusNote{*this};
  Published<ShootingOriginalExport::Plan> plan{*this};
  Published<bool> isExporting{*this, false};
  Published<std::int64_t> completedCount{*this, 0};
  Published<bool> showCompletionAlert{*this, false};
  Published<bool> showErrorAlert{*this, false};
  Published<std::string> completionMessage{*this};
  Published<std::string> errorMessage{*this};
  Published<std::optional<std::filesystem::path>> completionRevealURL{*this};

  // The enabled rows in row order; a start below 2 counts as 1.
  ShootingOriginalExport::Configuration configuration() const;
  // Not exporting, a plan with files, and a destination that can be written now (asking may mark a
  // folder on a vanished volume unavailable).
  bool canExport();

  // Plans against the destination's current entries (none without a usable destination).
  void rebuildPlan();
  // Runs the folder panel and adopts the answer.
  void chooseDestination();
  // Adopts a folder the user chose: on success it becomes the destination and the plan is rebuilt; on
  // failure a note says it needs choosing again and the old destination stays.
  void adoptDestination(const std::filesystem::path& folder);
  // Checks, saves the preferences, then copies the planned files one by one. Returns at once.
  void startExport();
  // Stops the run before its next file (a copy under way finishes).
  void cancelExport();
  bool hasRunningExport() const { return cancelRequested_ != nullptr; }

 private:
  struct Run;

  ShootingOriginalExportModel(UUID sessionID, std::vector<LiveShootingAttribute> catalog,
                              std::vector<ShootingOriginalExport::SourceItem> items, Environment environment);
  void restore();
  std::optional<std::filesystem::path> writableDestination();
  // rebuildPlan against a destination already asked for (none: no usable destination).
  void planAgainst(const std::optional<std::filesystem::path>& destination);
  // Main queue: ends the run once its copies have stopped, or starts its next copy.
  void copyNext(std::shared_ptr<Run> run);
  // Copies file `index` where copies run, then starts the one after it unless that was the last or a
  // cancel came: on the global queue several in a row in one item, through `runCopy` one call per file.
  void copyAt(const std::shared_ptr<Run>& run, std::size_t index);
  // Copies file `index` and tells the main queue its outcome; answers whether the next one is to start.
  bool copyOne(const std::shared_ptr<Run>& run, std::size_t index);
  void noteFolderSynced(Run& run, const std::expected<void, FileSystemError>& synced);
  void finishCancelled(Run& run);
  void presentCompletion(const Run& run);

  Environment environment_;
  std::unique_ptr<SecurityScopedFolderAccess> folderAccess_;
  std::shared_ptr<std::atomic<bool>> cancelRequested_;  // present while a run goes on
};

// The interface text of one copy failure (the system's own description is not shown).
std::string copyErrorMessage(const ShootingOriginalExport::CopyError& error);

}  // namespace kelmora

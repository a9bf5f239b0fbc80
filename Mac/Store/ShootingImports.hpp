#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Transfer/LibraryShootTransferReport.hpp"
#include "Shared/Transfer/ShootingFileImportReport.hpp"
#include "Shared/Transfer/ShootingImportCancellation.hpp"

namespace kelmora {

class DispatchQueue;
class ShootingIntake;
class ShootingLifecycle;
class ShootingRecordWriter;
class ShootingStoragePlaces;
struct LiveShootingPhoto;

// The store's file imports and photo transfers between shootings, reached through
// LiveShootingStore::imports(). Both run on the part's serial import queue (so never two at once), copy
// through the one copy pipeline (ShootingCopyBatch) and commit each file through the store's intake
// (same names, records, never-replacing install and thumbnail), report progress on that queue and call
// `completion` once, on the main queue, with the report. The returned handle cancels the run between
// files and between copied chunks; what was committed before stays. The store must outlive the run;
// the store's destructor waits for the runs still queued (drain).
class ShootingImports {
 public:
  using ImportProgress = std::function<void(const ShootingImportProgress&)>;
  using TransferProgress = std::function<void(const LibraryShootTransferProgress&)>;

  // Out of line, where the import queue's type is complete.
  ShootingImports(ShootingRecordsView records, ShootingRecordWriter& writer, ShootingIntake& intake,
                  const ShootingStoragePlaces& places, ShootingLifecycle& lifecycle);
  ShootingImports(const ShootingImports&) = delete;
  ShootingImports& operator=(const ShootingImports&) = delete;
  ~ShootingImports();

  // The serial utility queue on which imports and transfers between shootings run.
  DispatchQueue& importQueue();
  // Returns once every run queued so far ended (at once on the import queue itself).
  void drain();

  // Copies the files (a folder gives its media files, Mac/Import ShootingImageFiles) into the shooting
  // as new photos of `groupID` (none: no group); a Live Photo's still and video become one photo. A
  // file whose name (Unicode lower case) the shooting already holds is skipped with its pair. The
  // picked files are only read. An unknown shooting or group, or a folder that cannot be written,
  // fails every file with "copy"; a photo whose shooting.json could not be written fails with "copy".
  std::shared_ptr<ShootingImportCancellation> startImageImport(
      const UUID& sessionID, std::vector<std::filesystem::path> fileURLs, std::optional<UUID> groupID,
      ImportProgress onProgress, std::function<void(const LiveShootingPhoto&)> onImported,
      std::function<void(const ShootingFileImportReport&)> completion);
  // Copies the photos (a Live Photo with its video) into shooting `to` under keys derived from their
  // source keys, so a second transfer of a photo is skipped; their groups are matched by name (created
  // when missing). The source is never changed.
  std::shared_ptr<ShootingImportCancellation> startShootingTransfer(
      const UUID& from, const UUID& to, std::vector<std::string> photoIDs, TransferProgress onProgress,
      std::function<void(const LibraryShootTransferReport&)> completion);
  // The blocking runs behind the two starters; call them off the main queue.
  ShootingFileImportReport performImageImport(
      const UUID& sessionID, const std::vector<std::filesystem::path>& fileURLs,
      const std::optional<UUID>& groupID, const ShootingImportCancellation& cancellation,
      const ImportProgress& onProgress, const std::function<void(const LiveShootingPhoto&)>& onImported);
  LibraryShootTransferReport performShootingTransfer(const UUID& from, const UUID& to,
                                                     const std::vector<std::string>& photoIDs,
                                                     const ShootingImportCancellation& cancellation,
                                                     const TransferProgress& onProgress);

 private:
  // The two sides of the copy pipeline.
  class FileImportRun;
  class ShootingTransferRun;
  // Gives each transferred photo (source key, target key) the review, depth edit and crop its source
  // photo has, and writes once.
  struct CarriedMarks;
  void carryMarks(const UUID& to, const std::vector<std::pair<std::string, std::string>>& fromTo,
                  const CarriedMarks& marks);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  ShootingIntake& intake_;
  const ShootingStoragePlaces& places_;
  ShootingLifecycle& lifecycle_;
  std::once_flag importQueueOnce_;
  std::unique_ptr<DispatchQueue> importQueue_;
};

}  // namespace kelmora

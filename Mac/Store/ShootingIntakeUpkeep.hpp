#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Shared/Attributes/LiveShootingAttributeCaptureApplyResult.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"

namespace kelmora {

class ShootingAttributeChanges;
class ShootingRecordWriter;
struct StagedLivePhoto;

// The upkeep of originals the shootings already hold, reached through the intake (ShootingIntake, whose
// header states each member's contract): capture values and camera facts filled in later, a changed
// file's stamp, files re-linked when their committed name is gone, and the files in Originals that no
// record names. Each member takes the store's lock itself. Holds references into the store and lives as
// long as the intake that holds it.
class ShootingIntakeUpkeep {
 public:
  ShootingIntakeUpkeep(ShootingRecordsView records, ShootingRecordWriter& writer,
                       std::map<std::string, StagedLivePhoto>& stagedLivePhotos,
                       ShootingAttributeChanges& attributes);
  ShootingIntakeUpkeep(const ShootingIntakeUpkeep&) = delete;
  ShootingIntakeUpkeep& operator=(const ShootingIntakeUpkeep&) = delete;

  std::optional<LiveShootingAttributeCaptureApplyResult> applyCaptureAttributeSnapshot(
      const UUID& sessionID, const std::string& photoID, const std::map<std::string, UUID>& assignments,
      std::optional<std::int64_t> catalogRevision, bool overwriteExisting);
  std::optional<LiveShootingPhoto> ensureCameraMetadata(const UUID& sessionID, const std::string& photoID,
                                                        const std::filesystem::path& fileURL);
  void noteOriginalContentChanged(const UUID& sessionID, const std::string& photoID, Date at);
  void recoverMissingOriginals(const UUID& sessionID);
  std::optional<std::size_t> unnamedOriginalCount(const UUID& sessionID) const;
  std::optional<std::vector<std::string>> unnamedOriginals(const UUID& sessionID) const;

 private:
  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  std::map<std::string, StagedLivePhoto>& stagedLivePhotos_ GUARDED_BY(shootingStoreLock);
  ShootingAttributeChanges& attributes_;
};

}  // namespace kelmora

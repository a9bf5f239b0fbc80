#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/EditableAttributesSave.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Shared/Attributes/LiveShootingAttributeError.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class ShootingRecordWriter;
class UnsavedShootingRetry;

// The store's attribute changes (the catalog, its values, their assignment to photos and the capture
// values a phone's next photos take), reached through LiveShootingStore::attributes(). Each member takes
// the store's lock once, from the lookup through the write; a refusal changes and writes nothing.
// Thread-safe; lives as long as its store.
class ShootingAttributeChanges {
 public:
  // `unsaved` and `unsavedRetry`: the store's unsaved shootings, which a change taken back restores.
  ShootingAttributeChanges(ShootingRecordsView records, ShootingRecordWriter& writer,
                           std::map<UUID, PersistFailure>& unsaved, UnsavedShootingRetry& unsavedRetry)
      : records_(records), writer_(writer), unsaved_(unsaved), unsavedRetry_(unsavedRetry) {}
  ShootingAttributeChanges(const ShootingAttributeChanges&) = delete;
  ShootingAttributeChanges& operator=(const ShootingAttributeChanges&) = delete;

  // `change` edits a working copy and returns false to refuse (the copy is dropped). A copy whose photo
  // or group IDs changed is dropped too (the identity guard). The active group and the selection and
  // review state are put back as they were. Returns the stored shooting afterwards, or none for an
  // unknown shooting.
  std::optional<LiveShootingSession> mutateAttributes(
      const UUID& sessionID, const std::function<bool(LiveShootingSession&)>& change);
  // The value added or the existing one of that name; none when refused or unknown.
  std::optional<LiveShootingAttributeValue> addAttributeValue(const UUID& sessionID, const UUID& attributeID,
                                                              std::string_view displayName,
                                                              const std::optional<UUID>& valueID);
  // The number of photos whose assignment changed, or the engine's refusal.
  std::expected<std::int64_t, LiveShootingAttributeError> assignAttribute(
      const UUID& sessionID, const std::vector<std::string>& photoIDs, const UUID& attributeID,
      const std::optional<UUID>& valueID);
  // Saves the catalog editor's result `edited`, made from `original` (the catalog the editor opened
  // with), as an edit of the stored catalog: what was added to the shooting since stays (see
  // LiveShootingAttributeCatalogRebase). Assignments to what the editor deleted are dropped. A change
  // that cannot be written is taken back, so the stored shooting never differs from its file here.
  EditableAttributesSaveResult replaceEditableAttributes(const UUID& sessionID,
                                                         const std::vector<LiveShootingAttribute>& original,
                                                         const std::vector<LiveShootingAttribute>& edited);
  // True when the capture values (or the active group) changed and were stored.
  bool setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                 const std::optional<UUID>& valueID);
  void sanitizeActiveCaptureAttributes(const UUID& sessionID);

 private:
  // Puts back `previous` after a change whose write failed, with a new revision and the unsaved state
  // the shooting had before that change, so it reads as if the change was never made. Expects the
  // store's lock held.
  void takeBackUnlocked(const UUID& sessionID, LiveShootingSession previous,
                        const std::optional<PersistFailure>& previouslyUnsaved) REQUIRES(shootingStoreLock);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  std::map<UUID, PersistFailure>& unsaved_ GUARDED_BY(shootingStoreLock);
  UnsavedShootingRetry& unsavedRetry_;
};

}  // namespace kelmora

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class ShootingRecordWriter;

struct ShootingPreset;

// The photos' edits, white balance, review marks and order, the render queries that read them, and the
// preset given to a new shooting; reached through LiveShootingStore::edits(). Each change takes the
// store's lock once, from the lookup through the store of the record; its write follows as the store's
// own changes do (on the writer queue for a store opened with `writesBehind`). A shooting being removed
// refuses every change. Thread-safe; lives as long as its store.
class ShootingPhotoEdits {
 public:
  ShootingPhotoEdits(ShootingRecordsView records, ShootingRecordWriter& writer)
      : records_(records), writer_(writer) {}
  ShootingPhotoEdits(const ShootingPhotoEdits&) = delete;
  ShootingPhotoEdits& operator=(const ShootingPhotoEdits&) = delete;

  // Per-photo and shooting-level edits. Each stores the value in its normalised form and returns the
  // change time, or none when nothing changed (or the shooting is not loaded, or the value was refused).
  // Depth edits, crops and develop settings also stamp the photo's contentModifiedAt.
  std::optional<Date> setEdit(const UUID& sessionID, const std::string& photoID,
                              const std::optional<PortableDepthEdit>& edit);
  std::optional<Date> setCrop(const UUID& sessionID, const std::string& photoID,
                              const std::optional<PhotoCropGeometry>& crop);
  std::optional<Date> setDevelopSettings(const UUID& sessionID, const std::string& photoID,
                                         const std::optional<ShootingDevelopSettings>& settings);
  std::optional<Date> setShootingWhiteBalance(const UUID& sessionID,
                                              const std::optional<ShootingWhiteBalance>& balance);
  std::optional<Date> setPhotoWhiteBalance(const UUID& sessionID, const std::string& photoID,
                                           const std::optional<ShootingWhiteBalance>& balance);
  std::optional<Date> setShootingRenderedWhiteBalance(
      const UUID& sessionID, const std::optional<ShootingRenderedWhiteBalance>& balance);
  std::optional<Date> setPhotoRenderedWhiteBalance(
      const UUID& sessionID, const std::string& photoID,
      const std::optional<ShootingRenderedWhiteBalance>& balance);
  std::optional<Date> clearWhiteBalanceOverrides(const UUID& sessionID);
  // The photo ID's entry of the shooting's reviews (the ID need not name one of its photos; an absent
  // entry counts as the blank review); stamps the photo's contentModifiedAt when it changed.
  std::optional<Date> setReview(const UUID& sessionID, const std::string& photoID,
                                const PortableShootingReview& review);
  // True when `orderedIDs` is a different order of exactly the stored photos and it was stored.
  bool reorderPhotos(const UUID& sessionID, const std::vector<std::string>& orderedIDs);
  std::int64_t individualWhiteBalanceCount(const UUID& sessionID) const;
  std::optional<ShootingDevelopSettings> developSettings(const UUID& sessionID,
                                                         const std::string& photoID) const;

  // The shift for a rendered photo (heic, heif, jpg, jpeg by lower-cased extension), or none. With
  // `sessionID` the photo is looked up in that shooting only; without, in the first loaded shooting
  // that holds it (ambiguous when a copy keeps the same photo ID elsewhere). The lock is held only to copy.
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(
      std::string_view photoID, std::string_view filename,
      const std::optional<UUID>& sessionID = std::nullopt) const;
  // The RAW render request of a RAW file, or none for any other file; a photo no shooting holds gets
  // the file's own neutral and no develop settings.
  std::optional<ShootingRawRenderRequest> rawRenderRequest(
      std::string_view photoID, std::string_view filename, int maxPixel, bool draft, bool nativeResolution,
      const std::optional<UUID>& sessionID = std::nullopt) const;
  // Gives a shooting (one being created) the preset's catalog and white balance and writes it; false for
  // an unknown shooting.
  bool applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset);

  // Sets contentModifiedAt of the first photo with that ID; nothing for an unknown ID.
  static void stampContentModified(LiveShootingSession& session, const std::string& photoID, Date at);

 private:
  // The frame of every edit: `change` edits the held record in place and says what it did; a change is
  // stamped (the photo too when `stampPhotoID` is given) and handed to the write under the lock.
  template <class Change>
  std::optional<Date> mutate(const UUID& sessionID, const std::string* stampPhotoID, Change&& change);
  // A copy of the held shooting that holds the photo: `sessionID`'s, or the first loaded one's.
  std::optional<LiveShootingSession> holderOf(std::string_view photoID,
                                              const std::optional<UUID>& sessionID) const;

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
};

}  // namespace kelmora

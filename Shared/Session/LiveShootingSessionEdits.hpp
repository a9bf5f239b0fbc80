#pragma once

#include "Shared/Session/LiveShootingSession.hpp"

#include <optional>
#include <string>

namespace kelmora {

// What a per-photo or shooting-level edit setter did to the record.
enum class ShootingEditOutcome {
  unchanged,  // the stored form equals what is stored already: nothing to stamp or write
  changed,
  refused,  // the value holds a non-finite number that no normalisation can fix; nothing changed
};

// The value side of the store's edit mutators: each setter turns the given value into its stored form
// (normalised, identity values as absent), applies the change rule and keeps per-photo maps that
// become empty as absent. Stamping `updatedAt` and `contentModifiedAt` and persisting are the store's.
// Non-finite numbers never reach the record, so a shooting always stays writable.
namespace LiveShootingSessionEdits {

// The edit as given; refused when any field is not finite.
ShootingEditOutcome setDepthEdit(LiveShootingSession& session, const std::string& photoID,
                                 const std::optional<PortableDepthEdit>& edit);
// `PhotoCropGeometry::stored` of the crop (non-finite edges and angles normalise away).
ShootingEditOutcome setCrop(LiveShootingSession& session, const std::string& photoID,
                            const std::optional<PhotoCropGeometry>& crop);
// `ShootingDevelopSettings::stored` (non-finite values become 0).
ShootingEditOutcome setDevelopSettings(LiveShootingSession& session, const std::string& photoID,
                                       const std::optional<ShootingDevelopSettings>& settings);
// A manual balance normalised (NaN takes the default); as shot or none clears. A manual balance also
// becomes the last manual temperature and tint.
ShootingEditOutcome setShootingWhiteBalance(LiveShootingSession& session,
                                            const std::optional<ShootingWhiteBalance>& balance);
// The override normalised and kept also when as shot; none removes it. A manual override becomes the
// last manual temperature and tint.
ShootingEditOutcome setPhotoWhiteBalance(LiveShootingSession& session, const std::string& photoID,
                                         const std::optional<ShootingWhiteBalance>& balance);
// Normalised; a neutral shift clears the shooting value.
ShootingEditOutcome setShootingRenderedWhiteBalance(
    LiveShootingSession& session, const std::optional<ShootingRenderedWhiteBalance>& balance);
// Normalised; a neutral override is kept (it switches a shooting-wide shift off for the photo).
ShootingEditOutcome setPhotoRenderedWhiteBalance(LiveShootingSession& session, const std::string& photoID,
                                                 const std::optional<ShootingRenderedWhiteBalance>& balance);
// Both override maps cleared; unchanged when they hold no entry.
ShootingEditOutcome clearWhiteBalanceOverrides(LiveShootingSession& session);
// Raises `activeGroupGeneration` by one, saturating at the largest value.
void advanceActiveGroupGeneration(LiveShootingSession& session);

}  // namespace LiveShootingSessionEdits

}  // namespace kelmora

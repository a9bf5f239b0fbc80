#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// One received file and the facts of its header, as the live coordinator passes them to the intake
// (ShootingIntake::CommitRequest).
struct ShootingIntakeRequest {
  UUID sessionID;
  std::filesystem::path sourceURL;  // the finished staged file; moved away on success, never deleted
  std::string sourceDeviceID;       // the authenticated device
  std::optional<std::string> sourcePersonID;
  std::string filename;  // as the phone sent it; stored, never used as a path
  std::string photoID;   // LiveShootingPhotoIdentity::photoID; shared by a Live Photo's still and video
  std::optional<Date> captureDate;
  // Photos sent live: the EXIF capture date the file states stands for `captureDate` (what the phone
  // calls the photo's creation is, for a camera's photo it passes on, when it was copied or sent).
  bool captureDateFromFile = false;
  std::optional<std::string> receiptIdentity;  // the phone's source identity
  LivePhotoGroupIntent groupIntent;
  bool allowDormant = false;
  std::optional<ShootingMediaType> mediaType;
  ShootingResourceRole resourceRole = ShootingResourceRole::primary;
  std::int64_t resourceCount = 1;
  std::optional<double> durationSeconds;
  bool locksAttributeAssignment = false;
  std::optional<std::map<std::string, UUID>> photoAttributeAssignments;
  std::optional<std::int64_t> attributeCatalogRevision;
  std::optional<LiveShootingPhotoOrigin> origin;  // recorded as given (fileImport for file imports)
  // Kept from the source photo by transfers; absent: now, and the source told by receiptIdentity.
  std::optional<Date> receivedAt;
  std::optional<Date> addedAt;  // runs of imports and transfers number their photos; absent: now
  std::optional<LiveShootingCaptureSource> captureSource;
  // False for imports and transfers: they carry no capture values, locked or active.
  bool appliesCaptureAttributes = true;
};

}  // namespace kelmora

#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// One photo entry of a shooting: its files in "Originals", where it came from and its media facts.
// A plain value; the store creates and changes entries under its lock.
struct LiveShootingPhoto {
  std::string photoID;  // key of every per-photo map of the shooting
  UUID sessionID;
  std::string sourceDeviceID;  // "file-import" for imported files
  std::optional<std::string> sourcePersonID;
  std::optional<Date> captureDate;
  std::string filename;       // the sender's or importer's original name
  std::string committedName;  // read from the file: check with `isSafeComponent` before joining a path
  std::optional<UUID> groupID;
  LiveShootingStorageState storageState = LiveShootingStorageState::received;
  std::optional<std::string> receiptIdentity;
  Date receivedAt;
  std::int64_t activeGroupGeneration = 0;
  std::optional<LiveShootingPhotoOrigin> origin;
  std::optional<ShootingMediaType> mediaType;
  std::optional<std::string> pairedCommittedName;  // same check as `committedName`
  std::optional<std::string> pairedOriginalFilename;
  std::optional<double> durationSeconds;
  std::optional<Date> addedAt;
  std::optional<Date> contentModifiedAt;
  std::optional<std::string> cameraMake;
  std::optional<std::string> cameraModel;
  std::optional<LiveShootingCaptureSource> captureSource;

  // Builds an entry; when `captureSource` is none it is derived from `receiptIdentity` (an identity that,
  // trimmed, begins with "file:" came from the companion app's own camera). Decoding never derives it.
  static LiveShootingPhoto make(LiveShootingPhoto fields);

  const std::string& id() const { return photoID; }

  // "Originals/" + committedName, or none when the stored name is not one safe path component (a name
  // from a foreign file could otherwise reach outside the container).
  std::optional<std::string> relativeOriginalPath() const;
  // committedName, then the paired video's name for a Live Photo with a non-empty paired name. Unsafe
  // names are left out: callers treat them as missing files.
  std::vector<std::string> resourceCommittedNames() const;
  ShootingMediaType resolvedMediaType() const { return mediaType.value_or(ShootingMediaType::photo); }
  Date filmstripCaptureAt() const;
  Date filmstripAddedAt() const;
  Date filmstripModifiedAt() const;

  // True when `name` is a single, non-empty file name: no "/", no NUL, not "." or "..", at most 255
  // bytes. Stored names that fail count as missing files.
  static bool isSafeComponent(std::string_view name);

  bool operator==(const LiveShootingPhoto&) const = default;
};

void to_json(nlohmann::json& j, const LiveShootingPhoto& photo);
void from_json(const nlohmann::json& j, LiveShootingPhoto& photo);

}  // namespace kelmora

/*
 * Declares the record of a photo version and of a trashed version, the enums they use, and their
 * conversions to text and JSON. A trashed version wraps a complete version and adds the details of
 * its trashing, so both kinds answer id() with the same versionID. The records are plain data with
 * public members, and only make enforces a rule between them. Just the forward header of the JSON
 * library is included, so code that works with JSON values needs the full one.
 */
#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

enum class ShootingExternalApplication { kelmora, lightroom, photoshop, other };
// The value unknown is also what make fills in when a Lightroom version names no product.
enum class ShootingLightroomProduct { classic, desktop, unknown };
enum class ShootingVersionFileType { original, rawCopy, xmpSidecar, psd, tiff, jpeg, heic, other };
enum class ShootingVersionEditingState { idle, preparing, externalOpen, updating, failed };

std::string_view rawValue(ShootingExternalApplication value);
std::string_view rawValue(ShootingLightroomProduct value);
std::string_view rawValue(ShootingVersionFileType value);
std::string_view rawValue(ShootingVersionEditingState value);

// One version of one photo. A version is the Original exactly when `isOriginal` is true.
struct ShootingPhotoVersion {
  UUID versionID;
  std::string photoID;
  std::optional<UUID> parentVersionID;
  ShootingExternalApplication application = ShootingExternalApplication::kelmora;
  // The default is original while isOriginal defaults to false, so a default-built version has the
  // original file type without being the Original. Test isOriginal, not this member.
  ShootingVersionFileType fileType = ShootingVersionFileType::original;
  std::string relativeFilePath;  // relative to the container, "/"-separated; not checked here
  std::optional<std::string> sidecarRelativePath;
  std::optional<std::string> previewRelativePath;
  Date createdAt;
  Date modifiedAt;
  std::string displayName;
  ShootingVersionEditingState editingState = ShootingVersionEditingState::idle;
  bool isAvailable = true;
  bool isOriginal = false;
  std::optional<std::string> frozenFilenameStem;
  // After make this is set exactly when application is lightroom. Direct assignment and decoding
  // can both break that pairing.
  std::optional<ShootingLightroomProduct> lightroomProduct;

  // Field-by-field construction: the product is dropped unless the application is Lightroom, and a
  // Lightroom version without one gets `unknown`. Decoding keeps what the file holds.
  static ShootingPhotoVersion make(ShootingPhotoVersion fields);

  // Returns a reference into this object, so it must not outlive the version.
  const UUID& id() const { return versionID; }
  // Compares every member, timestamps and state included: two records with one versionID but
  // different modifiedAt are unequal. Compare id() to ask whether they are the same version.
  bool operator==(const ShootingPhotoVersion&) const = default;
};

// A version moved to the shooting's trash.
struct ShootingTrashedPhotoVersion {
  ShootingPhotoVersion version;
  Date trashedAt;
  bool wasPreferred = false;
  // Separate from wasPreferred; nothing in this type ties the two together, so each must be set on
  // its own.
  std::optional<UUID> preferredBeforeTrash;

  const UUID& id() const { return version.versionID; }
  bool operator==(const ShootingTrashedPhotoVersion&) const = default;
};

// These overloads sit in the namespace of their types because the JSON library finds them by
// argument-dependent lookup. Moved elsewhere, they would no longer be picked up.
void to_json(nlohmann::json& j, const ShootingExternalApplication& value);
void from_json(const nlohmann::json& j, ShootingExternalApplication& value);
void to_json(nlohmann::json& j, const ShootingLightroomProduct& value);
void from_json(const nlohmann::json& j, ShootingLightroomProduct& value);
void to_json(nlohmann::json& j, const ShootingVersionFileType& value);
void from_json(const nlohmann::json& j, ShootingVersionFileType& value);
void to_json(nlohmann::json& j, const ShootingVersionEditingState& value);
void from_json(const nlohmann::json& j, ShootingVersionEditingState& value);
void to_json(nlohmann::json& j, const ShootingPhotoVersion& version);
void from_json(const nlohmann::json& j, ShootingPhotoVersion& version);
void to_json(nlohmann::json& j, const ShootingTrashedPhotoVersion& trashed);
void from_json(const nlohmann::json& j, ShootingTrashedPhotoVersion& trashed);

}  // namespace kelmora

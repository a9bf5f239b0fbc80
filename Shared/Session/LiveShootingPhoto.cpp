/*
 * Derives file names and filmstrip dates from a photo entry and converts the entry to and from
 * JSON. Decoding does not check the committed names, so the methods that hand them out as a path
 * or a file list test them with isSafeComponent first. The filmstrip dates fall back through
 * optional fields to receivedAt, which is not optional, so each of them yields a date.
 */
#include "Shared/Session/LiveShootingPhoto.hpp"

#include "Shared/Camera/ShootingCameraMetadata.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
// Counted in bytes, as common Linux file systems limit a name: 128 two-byte UTF-8 letters make 256
// bytes and fail.
constexpr std::size_t kMaxComponentBytes = 255;
}  // namespace

LiveShootingPhoto LiveShootingPhoto::make(LiveShootingPhoto fields) {
  fields.captureSource =
      ShootingCameraMetadata::resolveCaptureSource(fields.receiptIdentity, fields.captureSource);
  return fields;
}

bool LiveShootingPhoto::isSafeComponent(std::string_view name) {
  if (name.empty() || name.size() > kMaxComponentBytes) return false;
  // Only these exact names are refused, so "a..b.jpg" passes. With "/" ruled out below, ".." can
  // climb a directory only as the whole name.
  if (name == "." || name == "..") return false;
  // A string can hold a NUL, but a C file call would stop reading there and use a shorter name
  // than the one checked.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> LiveShootingPhoto::relativeOriginalPath() const {
  if (!isSafeComponent(committedName)) return std::nullopt;
  return "Originals/" + committedName;
}

std::vector<std::string> LiveShootingPhoto::resourceCommittedNames() const {
  std::vector<std::string> names;
  // The two names are judged separately. If this one fails, the list may hold only the paired
  // video, so callers must not assume that the first entry is the photo.
  if (isSafeComponent(committedName)) names.push_back(committedName);
  // An entry without a media type does not equal livePhoto, so its paired name is ignored even
  // when one is stored.
  if (mediaType == ShootingMediaType::livePhoto && pairedCommittedName && !pairedCommittedName->empty() &&
      isSafeComponent(*pairedCommittedName)) {
    names.push_back(*pairedCommittedName);
  }
  return names;
}

// Prefers the capture date, then addedAt, then receivedAt. An entry with only addedAt and
// receivedAt sorts by addedAt.
Date LiveShootingPhoto::filmstripCaptureAt() const {
  if (captureDate) return *captureDate;
  return addedAt.value_or(receivedAt);
}

Date LiveShootingPhoto::filmstripAddedAt() const {
  return addedAt.value_or(receivedAt);
}

// The capture date is not consulted here: without a modification date the entry falls back to when
// it was added or received.
Date LiveShootingPhoto::filmstripModifiedAt() const {
  if (contentModifiedAt) return *contentModifiedAt;
  return addedAt.value_or(receivedAt);
}

void to_json(nlohmann::json& j, const LiveShootingPhoto& p) {
  JsonObjectWriter w(j);
  w.field("photoID", p.photoID);
  w.field("sessionID", p.sessionID);
  w.field("sourceDeviceID", p.sourceDeviceID);
  w.optional("sourcePersonID", p.sourcePersonID);
  w.optional("captureDate", p.captureDate);
  w.field("filename", p.filename);
  w.field("committedName", p.committedName);
  w.optional("groupID", p.groupID);
  w.field("storageState", p.storageState);
  w.optional("receiptIdentity", p.receiptIdentity);
  w.field("receivedAt", p.receivedAt);
  w.field("activeGroupGeneration", p.activeGroupGeneration);
  w.optional("origin", p.origin);
  // Written as it stands, so an entry without a media type stays distinct from one marked as a
  // photo; resolvedMediaType supplies the default on use.
  w.optional("mediaType", p.mediaType);
  w.optional("pairedCommittedName", p.pairedCommittedName);
  w.optional("pairedOriginalFilename", p.pairedOriginalFilename);
  w.optional("durationSeconds", p.durationSeconds);
  w.optional("addedAt", p.addedAt);
  w.optional("contentModifiedAt", p.contentModifiedAt);
  w.optional("cameraMake", p.cameraMake);
  w.optional("cameraModel", p.cameraModel);
  w.optional("captureSource", p.captureSource);
}

// Must read the same keys as to_json writes. Fields read as optional may be absent, while the
// others have no fallback here.
void from_json(const nlohmann::json& j, LiveShootingPhoto& p) {
  JsonObjectReader r(j);
  r.required("photoID", p.photoID);
  r.required("sessionID", p.sessionID);
  r.required("sourceDeviceID", p.sourceDeviceID);
  r.optional("sourcePersonID", p.sourcePersonID);
  r.optional("captureDate", p.captureDate);
  r.required("filename", p.filename);
  r.required("committedName", p.committedName);
  r.optional("groupID", p.groupID);
  r.required("storageState", p.storageState);
  r.optional("receiptIdentity", p.receiptIdentity);
  r.required("receivedAt", p.receivedAt);
  r.required("activeGroupGeneration", p.activeGroupGeneration);
  r.optional("origin", p.origin);
  r.optional("mediaType", p.mediaType);
  r.optional("pairedCommittedName", p.pairedCommittedName);
  r.optional("pairedOriginalFilename", p.pairedOriginalFilename);
  r.optional("durationSeconds", p.durationSeconds);
  r.optional("addedAt", p.addedAt);
  r.optional("contentModifiedAt", p.contentModifiedAt);
  r.optional("cameraMake", p.cameraMake);
  r.optional("cameraModel", p.cameraModel);
  r.optional("captureSource", p.captureSource);
}

}  // namespace kelmora

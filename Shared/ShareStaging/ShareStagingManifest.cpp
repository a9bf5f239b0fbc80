/*
 * Reads and writes the staging manifest as nested JSON: the manifest holds items, and each item
 * holds its resources. A destination is a tagged object whose "kind" text selects the key that
 * carries its details, so writer and reader must agree on every tag. Apart from the JSON,
 * resolvedPath turns a relative path into one below the staging folder, or gives none.
 */
#include "Shared/ShareStaging/ShareStagingManifest.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonEnumCoding.hpp"

namespace kelmora {

namespace {

constexpr EnumName<ShareStagingRecoveryState> kRecoveryNames[] = {
    {ShareStagingRecoveryState::awaitingHandoff, "awaitingHandoff"},
    {ShareStagingRecoveryState::directInProgress, "directInProgress"},
    {ShareStagingRecoveryState::interrupted, "interrupted"},
};

}  // namespace

KELMORA_JSON_ENUM(ShareStagingRecoveryState, kRecoveryNames)

std::optional<std::filesystem::path> ShareStagingManifest::resolvedPath(
    const std::filesystem::path& stagingFolder, std::string_view relativePath) {
  if (relativePath.empty() || relativePath.front() == '/') return std::nullopt;
  // A backslash separates folders on Windows, so `a\..\b` would pass the split at '/' as one
  // piece. A NUL ends the name in C file calls, which would then see a shorter path than the one
  // checked here.
  if (relativePath.find('\\') != std::string_view::npos ||
      relativePath.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path joined = stagingFolder;
  std::size_t start = 0;
  // The bound includes the size so that a trailing slash is noticed: for "a/" the second round
  // starts at 2, finds an empty piece and refuses the path.
  while (start <= relativePath.size()) {
    const std::size_t slash = relativePath.find('/', start);
    const std::string_view piece =
        relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Also refuses doubled slashes, as in "a//b". The test works on the text alone, so the path
    // need not exist.
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    joined /= std::string(piece);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return joined;
}

void to_json(nlohmann::json& j, const ShareStagedResource& v) {
  JsonObjectWriter w(j);
  w.field("filename", v.filename);
  w.field("relativePath", v.relativePath);
  w.optional("uti", v.uti);
  w.field("kind", v.kind);
}

void from_json(const nlohmann::json& j, ShareStagedResource& v) {
  JsonObjectReader r(j);
  r.required("filename", v.filename);
  r.required("relativePath", v.relativePath);
  r.optional("uti", v.uti);
  r.required("kind", v.kind);
}

void to_json(nlohmann::json& j, const ShareStagedItem& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("logicalKind", v.logicalKind);
  w.optional("livePhotoPairID", v.livePhotoPairID);
  w.field("resources", v.resources);
}

void from_json(const nlohmann::json& j, ShareStagedItem& v) {
  JsonObjectReader r(j);
  r.required("id", v.id);
  r.required("logicalKind", v.logicalKind);
  r.optional("livePhotoPairID", v.livePhotoPairID);
  r.required("resources", v.resources);
}

void to_json(nlohmann::json& j, const ShareDestinationIntent& v) {
  using I = ShareDestinationIntent;
  JsonObjectWriter w(j);
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // The branches must be `if constexpr`, as `destinationID` is read from the FilesFolder
        // alternative only.
        if constexpr (std::is_same_v<C, MacTransferDestination>) {
          w.field("kind", "mac");
          w.field("mac", c);
        } else if constexpr (std::is_same_v<C, IPhoneTransferDestination>) {
          w.field("kind", "iPhone");
          w.field("iPhone", c);
        } else if constexpr (std::is_same_v<C, I::FilesFolder>) {
          w.field("kind", "filesFolder");
          w.optional("filesFolderID", c.destinationID);
        } else {
          // Takes whatever alternative is left, so a type added to the variant needs its own
          // branch above or it is written as "saveToFiles".
          w.field("kind", "saveToFiles");
        }
      },
      v.value);
}

void from_json(const nlohmann::json& j, ShareDestinationIntent& v) {
  JsonObjectReader r(j);
  std::string kind;
  // Read first, because it decides which other key is looked for. Each branch assigns `v.value`
  // only after reading its details.
  r.required("kind", kind);
  if (kind == "mac") {
    MacTransferDestination mac;
    r.required("mac", mac);
    v.value = std::move(mac);
  } else if (kind == "iPhone") {
    IPhoneTransferDestination phone;
    r.required("iPhone", phone);
    v.value = std::move(phone);
  } else if (kind == "filesFolder") {
    ShareDestinationIntent::FilesFolder folder;
    r.optional("filesFolderID", folder.destinationID);
    v.value = folder;
  } else if (kind == "saveToFiles") {
    v.value = ShareDestinationIntent::SaveToFiles{};
  } else {
    // An unknown kind is an error and is not mapped to a default destination.
    json_detail::throwUnknownEnumText(kind);
  }
}

void to_json(nlohmann::json& j, const ShareStagingManifest& v) {
  JsonObjectWriter w(j);
  w.field("version", v.version);
  w.field("sessionID", v.sessionID);
  w.field("createdAt", v.createdAt);
  w.field("items", v.items);
  w.optional("destination", v.destination);
  w.optional("recoveryState", v.recoveryState);
}

void from_json(const nlohmann::json& j, ShareStagingManifest& v) {
  JsonObjectReader r(j);
  r.required("version", v.version);
  r.required("sessionID", v.sessionID);
  r.required("createdAt", v.createdAt);
  r.required("items", v.items);
  r.optional("destination", v.destination);
  r.optional("recoveryState", v.recoveryState);
}

}  // namespace kelmora

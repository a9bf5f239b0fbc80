/*
 * Builds send destinations from discovered peers, cleans a chosen remote folder for sending, maps
 * these values to JSON and works out which storage provider a Files folder is shown under. The
 * folder checks compare trimmed text, and sendSnapshot builds on them to return a new value
 * without changing the selection. The provider functions share one rule, in which a manual choice
 * comes before the automatic one. No state is kept between calls.
 */
#include "Shared/TransferDestinations/TransferDestination.hpp"

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/TrimmedText.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/TransferDestinations/FilesFolderPresentation.hpp"

namespace kelmora {

namespace {}  // namespace

MacTransferDestination MacTransferDestination::from(const DiscoveredMac& mac) {
  const bool named = mac.advertisedDisplayName && !mac.advertisedDisplayName->empty();
  // The braces fill the fields by position, and the ID, display name and service name are all
  // text, so reordering the struct members could swap values without a compile error.
  return {mac.macInstanceID, named ? *mac.advertisedDisplayName : AppBrand::computerName(mac.name()),
          mac.name()};
}

IPhoneTransferDestination IPhoneTransferDestination::from(const DiscoveredIPhonePeer& peer) {
  const bool named = peer.displayName && !peer.displayName->empty();
  return {peer.installationID, named ? *peer.displayName : AppBrand::computerName(peer.name())};
}

// The fallback displayName is returned as stored, not trimmed: a blank breadcrumb with displayName
// " Photos " gives " Photos ", spaces included.
std::string RemoteMacFolderSelection::displayBreadcrumb() const {
  std::string crumb = trimmingWhitespaceAndNewlines(breadcrumb);
  return crumb.empty() ? displayName : crumb;
}

std::string RemoteMacFolderSelection::trimmedDestinationID() const {
  return trimmingWhitespaceAndNewlines(destinationID);
}

bool RemoteMacFolderSelection::hasPersistentDestinationID() const {
  const std::string id = trimmedDestinationID();
  // Parsing the trimmed text means whitespace around a valid UUID does not disqualify it.
  return !id.empty() && UUID::parse(id).has_value();
}

bool RemoteMacFolderSelection::belongsToMac(const std::optional<std::string>& macID) const {
  const std::string given = trimmedOrEmpty(macID);
  const std::string own = trimmedOrEmpty(macInstanceID);
  // Two missing IDs do not count as a match, so a folder without a computer ID belongs to no
  // computer. sendSnapshot is more lenient and lets an unknown ID pass.
  return !given.empty() && !own.empty() && given == own;
}

std::optional<RemoteMacFolderSelection> RemoteMacFolderSelection::sendSnapshot(
    const std::optional<std::string>& connectedMacID) const {
  if (!hasPersistentDestinationID()) return std::nullopt;
  const std::string own = trimmedOrEmpty(macInstanceID);
  const std::string connected = trimmedOrEmpty(connectedMacID);
  // Only two known, different IDs conflict. Own "A" with connected "B" gives nothing, while own
  // "A" with no connected ID goes on.
  if (!own.empty() && !connected.empty() && own != connected) return std::nullopt;
  RemoteMacFolderSelection snapshot;
  if (!own.empty()) {
    // The folder's own ID comes first and the connected one only fills a gap; with both blank the
    // field stays absent.
    snapshot.macInstanceID = own;
  } else if (!connected.empty()) {
    snapshot.macInstanceID = connected;
  }
  // Trimmed again because displayBreadcrumb may have returned the untrimmed displayName.
  snapshot.breadcrumb = trimmingWhitespaceAndNewlines(displayBreadcrumb());
  if (snapshot.breadcrumb.empty()) return std::nullopt;
  snapshot.displayName = trimmingWhitespaceAndNewlines(displayName);
  // The breadcrumb is known to be non-empty here, so both texts are filled in each snapshot
  // returned: a blank name with breadcrumb "Raw" gives "Raw" twice.
  if (snapshot.displayName.empty()) snapshot.displayName = snapshot.breadcrumb;
  snapshot.destinationID = trimmedDestinationID();
  return snapshot;
}

void to_json(nlohmann::json& j, const MacTransferDestination& v) {
  JsonObjectWriter w(j);
  w.optional("macInstanceID", v.macInstanceID);
  w.field("displayName", v.displayName);
  w.optional("bonjourName", v.bonjourName);
}

void from_json(const nlohmann::json& j, MacTransferDestination& v) {
  JsonObjectReader r(j);
  r.optional("macInstanceID", v.macInstanceID);
  r.required("displayName", v.displayName);
  r.optional("bonjourName", v.bonjourName);
}

void to_json(nlohmann::json& j, const IPhoneTransferDestination& v) {
  JsonObjectWriter w(j);
  w.optional("installationID", v.installationID);
  w.field("displayName", v.displayName);
}

void from_json(const nlohmann::json& j, IPhoneTransferDestination& v) {
  JsonObjectReader r(j);
  r.optional("installationID", v.installationID);
  r.required("displayName", v.displayName);
}

// Writes the fields as they stand; trimming happens only in sendSnapshot.
void to_json(nlohmann::json& j, const RemoteMacFolderSelection& v) {
  JsonObjectWriter w(j);
  w.optional("macInstanceID", v.macInstanceID);
  w.field("destinationID", v.destinationID);
  w.field("displayName", v.displayName);
  w.field("breadcrumb", v.breadcrumb);
}

void from_json(const nlohmann::json& j, RemoteMacFolderSelection& v) {
  JsonObjectReader r(j);
  r.optional("macInstanceID", v.macInstanceID);
  r.required("destinationID", v.destinationID);
  r.required("displayName", v.displayName);
  r.required("breadcrumb", v.breadcrumb);
}

namespace FilesFolderPresentation {

namespace {
// The view points into the caller's string, so it must not outlive that string.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}
}  // namespace

FilesStorageProvider automaticStorageProvider(const FilesFolderDestination& f) {
  return FilesStorageProvider::fromStored(view(f.providerKindRaw), view(f.providerDisplayName));
}

FilesStorageProvider storageProvider(const FilesFolderDestination& f) {
  // The manual kind alone decides; a manual display name without a kind is ignored.
  if (f.manualProviderKindRaw) {
    return FilesStorageProvider::fromStored(view(f.manualProviderKindRaw), view(f.manualProviderDisplayName));
  }
  return automaticStorageProvider(f);
}

bool needsDisplayProviderAssignment(const FilesFolderDestination& f) {
  return !f.manualProviderKindRaw && automaticStorageProvider(f).kind == FilesStorageProvider::Kind::other;
}

bool allowsManualDisplayProviderAssignment(const FilesFolderDestination& f) {
  // Stays true after a manual choice so that it can be changed, whereas
  // needsDisplayProviderAssignment turns false at that point.
  return f.manualProviderKindRaw || automaticStorageProvider(f).kind == FilesStorageProvider::Kind::other;
}

FilesFolderDisplayPath::Presentation displayPresentation(const FilesFolderDestination& f,
                                                         const StringCatalog& catalog) {
  const FilesStorageProvider provider = storageProvider(f);
  const auto name = provider.persistedDisplayName();
  return FilesFolderDisplayPath::cachedPresentation(f.displayName, view(f.lastKnownPathDescription),
                                                    provider.kindRaw(), view(name), catalog);
}

}  // namespace FilesFolderPresentation

}  // namespace kelmora

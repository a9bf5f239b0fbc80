/*
 * Derives what a send announces from its prepared items (totals, media types, manifest and offer)
 * and converts the items to and from JSON. Nothing is cached: each method walks the items again,
 * so an offer describes them as they were when it was built. makeMacOffer hands the manifest to
 * makeLocal, which builds the offer from it, while makeOffer fills the fields itself from the
 * totals and the media types. Kinds reach the manifest and the media type list as the texts of the
 * header's name tables.
 */
#include "Shared/SendWire/PreparedTransfer.hpp"

#include <algorithm>
#include <set>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(PreparedMediaItemKind, preparedMediaItemKindNames)
KELMORA_JSON_ENUM(PreparedMediaComponentKind, preparedMediaComponentKindNames)
KELMORA_JSON_ENUM(PreparedByteCountSource, preparedByteCountSourceNames)

std::string_view wireType(PreparedMediaItemKind kind) {
  // The dereference relies on every enumerator having a row in the names table, so a new kind
  // needs its row there.
  return *enumName(preparedMediaItemKindNames, kind);
}

// Decides by exclusion: a kind added to the enum counts as compatible unless it is ruled out here.
bool isPhotoLibraryCompatible(PreparedMediaItemKind kind) {
  return kind != PreparedMediaItemKind::file;
}

std::optional<PreparedMediaItemKind> parseInboundItemKind(std::string_view rawValue,
                                                          const std::optional<std::string>& senderPlatform,
                                                          std::optional<std::uint16_t> protocolMax) {
  const auto kind = enumFromName(preparedMediaItemKindNames, rawValue);
  // Only "file" depends on the sender. An unknown text leaves kind empty, which does not equal
  // file, so it skips this check and is returned as none.
  if (kind == PreparedMediaItemKind::file &&
      !ProtocolCompatibility::acceptsGenericFileKind(senderPlatform, protocolMax))
    return std::nullopt;
  return kind;
}

// Adds up all resources of the item, so a Live Photo with a 3000-byte image and a 5000-byte paired
// video counts 8000. An item without components counts 0.
std::int64_t PreparedTransferItem::totalByteCount() const {
  std::int64_t sum = 0;
  for (const auto& component : components) sum += component.byteCount;
  return sum;
}

std::int64_t PreparedTransfer::totalByteCount() const {
  std::int64_t sum = 0;
  for (const auto& item : items) sum += item.totalByteCount();
  return sum;
}

std::vector<std::string> PreparedTransfer::mediaTypes() const {
  // The views point into the static names table, not into the items, so they stay valid. The set
  // removes repeats; its own alphabetical order, which would put "file" first, is not used.
  std::set<std::string_view> present;
  for (const auto& item : items) present.insert(wireType(item.kind));
  std::vector<std::string> ordered;
  // Walking the canonical list fixes the order: items of kind video, image, video give "image",
  // "video". A type missing from that list would be dropped silently, so a new kind must be added
  // there too.
  for (auto type : canonicalMediaTypeOrder)
    if (present.contains(type)) ordered.emplace_back(type);
  return ordered;
}

// One component with a photo library count makes this false. A transfer with no items, or an item
// with no components, counts as exact, because all_of is true for an empty range.
bool PreparedTransfer::allByteCountsExact() const {
  return std::all_of(items.begin(), items.end(), [](const PreparedTransferItem& item) {
    return std::all_of(item.components.begin(), item.components.end(), [](const PreparedMediaComponent& c) {
      return c.byteCountSource == PreparedByteCountSource::fileAttributes;
    });
  });
}

std::vector<IPhonePeerManifestItem> PreparedTransfer::manifestItems() const {
  std::vector<IPhonePeerManifestItem> manifest;
  manifest.reserve(items.size());
  for (const auto& item : items) {
    IPhonePeerManifestItem entry;
    // Read before the entry is appended, so the first item gets 0 and the third gets 2.
    entry.index = static_cast<std::int64_t>(manifest.size());
    entry.kind = std::string(wireType(item.kind));
    entry.logicalID = item.logicalID;
    for (const auto& component : item.components) {
      // A missing filename becomes an empty text here. The source of the byte count, the resource
      // index and the type hint are not passed on to the manifest.
      entry.components.push_back({std::string(*enumName(preparedMediaComponentKindNames, component.kind)),
                                  component.filename.value_or(""), component.byteCount});
    }
    manifest.push_back(std::move(entry));
  }
  return manifest;
}

IPhonePeerTransferOffer PreparedTransfer::makeMacOffer(std::string senderInstallationID,
                                                       std::string senderDisplayName,
                                                       std::optional<std::string> appVersion) const {
  auto offer = IPhonePeerTransferOffer::makeLocal(std::move(senderInstallationID),
                                                  std::move(senderDisplayName), manifestItems());
  // Assigned even when none is given, so the value makeLocal may have set never survives. This
  // must come after makeLocal.
  offer.appVersion = std::move(appVersion);
  return offer;
}

IPhonePeerTransferOffer PreparedTransfer::makeOffer(std::string senderInstallationID,
                                                    std::string senderDisplayName,
                                                    std::optional<std::string> appVersion,
                                                    std::optional<std::string> offerID,
                                                    bool supportsResume) const {
  IPhonePeerTransferOffer offer;
  // Without a given id each call makes a different offer, so a caller that wants to repeat an
  // offer must pass its id again.
  offer.offerID = offerID ? std::move(*offerID) : UUID::random().string();
  offer.senderInstallationID = std::move(senderInstallationID);
  offer.senderDisplayName = std::move(senderDisplayName);
  offer.itemCount = itemCount();
  offer.totalByteCount = totalByteCount();
  offer.mediaTypes = mediaTypes();
  offer.appVersion = std::move(appVersion);
  if (supportsResume) offer.supportsResume = true;
  return offer;
}

void to_json(nlohmann::json& j, const PreparedMediaComponent& v) {
  JsonObjectWriter w(j);
  w.field("kind", v.kind);
  w.field("byteCount", v.byteCount);
  w.field("byteCountSource", v.byteCountSource);
  w.field("sourceLogicalID", v.sourceLogicalID);
  w.field("resourceIndex", v.resourceIndex);
  w.optional("filename", v.filename);
  w.optional("resourceTypeHint", v.resourceTypeHint);
}

// The keys must match those in to_json, so a rename has to be made in both. A new field belongs
// under optional if JSON written before it must still be readable.
void from_json(const nlohmann::json& j, PreparedMediaComponent& v) {
  JsonObjectReader r(j);
  r.required("kind", v.kind);
  r.required("byteCount", v.byteCount);
  r.required("byteCountSource", v.byteCountSource);
  r.required("sourceLogicalID", v.sourceLogicalID);
  r.required("resourceIndex", v.resourceIndex);
  r.optional("filename", v.filename);
  r.optional("resourceTypeHint", v.resourceTypeHint);
}

void to_json(nlohmann::json& j, const PreparedTransferItem& v) {
  JsonObjectWriter w(j);
  w.field("logicalID", v.logicalID);
  w.field("kind", v.kind);
  w.field("components", v.components);
}

void from_json(const nlohmann::json& j, PreparedTransferItem& v) {
  JsonObjectReader r(j);
  r.required("logicalID", v.logicalID);
  r.required("kind", v.kind);
  r.required("components", v.components);
}

// Only the id and the items are stored. Totals and media types are computed from the items after
// reading, so the two cannot disagree.
void to_json(nlohmann::json& j, const PreparedTransfer& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("items", v.items);
}

void from_json(const nlohmann::json& j, PreparedTransfer& v) {
  JsonObjectReader r(j);
  r.required("id", v.id);
  r.required("items", v.items);
}

}  // namespace kelmora

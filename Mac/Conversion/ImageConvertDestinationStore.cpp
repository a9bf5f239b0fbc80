/*
 * Remembers one destination folder per kind as a small JSON text in user defaults and rebuilds
 * folder access from it. Saving and loading share the same key and field names, and restoring goes
 * through loading, so a renamed field makes earlier choices unreadable.
 */
#include "Mac/Conversion/ImageConvertDestinationStore.hpp"

#include <nlohmann/json.hpp>

#include "Shared/Crypto/ByteEncoding.hpp"

namespace kelmora::ImageConvertDestinationStore {

std::string_view key(Kind kind) {
  return kind == Kind::shooting ? "kelmora.imageConvert.shootingDestination.v1"
                                : "kelmora.imageConvert.standaloneDestination.v1";
}

Stored load(Defaults& defaults, Kind kind) {
  auto data = defaults.data(key(kind));
  if (!data) return {};
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so counts as nothing stored.
  auto j = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
  if (!j.is_object()) return {};
  Stored out;
  if (auto it = j.find("folderBookmark"); it != j.end()) {
    // One field of the wrong type voids the whole record, even when the other field is good.
    if (!it->is_string()) return {};
    auto bytes = base64Decode(it->get_ref<const std::string&>());
    if (!bytes) return {};
    out.folderBookmark = std::move(*bytes);
  }
  if (auto it = j.find("folderPathHint"); it != j.end()) {
    if (!it->is_string()) return {};
    out.folderPathHint = it->get<std::string>();
  }
  return out;
}

void save(Defaults& defaults, Kind kind, const SecurityScopedFolderAccess& access) {
  nlohmann::json j = nlohmann::json::object();
  if (access.bookmarkData()) j["folderBookmark"] = base64Encode(*access.bookmarkData());
  j["folderPathHint"] = access.displayPath();
  const std::string text = j.dump();
  defaults.setData(key(kind), Defaults::Bytes(text.begin(), text.end()));
}

std::unique_ptr<SecurityScopedFolderAccess> restoreFolderAccess(Defaults& defaults, Kind kind) {
  Stored stored = load(defaults, kind);
  // The path is required: a stored bookmark without one restores nothing.
  if (!stored.folderPathHint || stored.folderPathHint->empty()) return nullptr;
  auto access = std::make_unique<SecurityScopedFolderAccess>(*stored.folderPathHint, stored.folderBookmark);
  access->refresh();
  return access;
}

}  // namespace kelmora::ImageConvertDestinationStore

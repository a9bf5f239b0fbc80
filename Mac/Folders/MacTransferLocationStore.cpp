#include "Mac/Folders/MacTransferLocationStore.hpp"

#include <utility>

#include "Mac/Folders/UnreadableValue.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

void to_json(nlohmann::json& j, const TransferLocationRecord& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("displayName", v.displayName);
  w.field("pathHint", v.pathHint);
  if (v.bookmarkData) w.field("bookmarkData", base64Encode(*v.bookmarkData));
}

void from_json(const nlohmann::json& j, TransferLocationRecord& v) {
  JsonObjectReader r(j);
  r.required("id", v.id);
  r.required("displayName", v.displayName);
  r.required("pathHint", v.pathHint);
  std::optional<std::string> bookmark;
  r.optional("bookmarkData", bookmark);
  v.bookmarkData.reset();
  if (bookmark) {
    v.bookmarkData = base64Decode(*bookmark);
    if (!v.bookmarkData) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64", "bookmarkData");
  }
}

MacTransferLocationStore::MacTransferLocationStore(std::shared_ptr<Defaults> defaults)
    : defaults_(std::move(defaults)) {
  const auto storedID = defaults_->string(primaryIDKey);
  if (auto parsed = storedID ? UUID::parse(*storedID) : std::nullopt) {
    primaryID_ = *parsed;
  } else {
    primaryID_ = UUID::random();
    defaults_->setString(primaryIDKey, primaryID_.string());
  }
  if (auto data = defaults_->data(grantedKey)) {
    auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (parsed && parsed->is_array()) {
      for (const auto& element : *parsed) {
        auto record = decodeJsonValue<TransferLocationRecord>(element);
        if (!record) {
          loadedCompletely_ = false;
          continue;
        }
        if (record->id == primaryID_ || grantedAccess_.count(record->id) > 0) continue;
        grantedAccess_[record->id] =
            std::make_unique<SecurityScopedFolderAccess>(record->pathHint, record->bookmarkData);
        granted_.push_back(std::move(*record));
      }
    } else {
      loadedCompletely_ = false;
    }
    // What could not be read is kept before the next change writes the list anew.
    if (!loadedCompletely_) keepUnreadableValueAside(*defaults_, grantedKey, *data);
  }
}

std::vector<UUID> MacTransferLocationStore::allLocationIDs() const {
  std::lock_guard lock(lock_);
  std::vector<UUID> ids{primaryID_};
  for (const auto& record : granted_) ids.push_back(record.id);
  return ids;
}

std::vector<TransferLocationRoot> MacTransferLocationStore::roots(
    SecurityScopedFolderAccess& primaryAccess) const {
  std::vector<TransferLocationRoot> out;
  for (const auto& id : allLocationIDs()) {
    if (auto root = resolvedRoot(id, primaryAccess)) out.push_back(std::move(*root));
  }
  return out;
}

std::optional<TransferLocationRoot> MacTransferLocationStore::resolvedRoot(
    const UUID& id, SecurityScopedFolderAccess& primaryAccess) const {
  if (id == primaryID_) {
    const auto availability = primaryAccess.refresh();
    const fs::path url = primaryAccess.displayPath();
    return TransferLocationRoot{id, displayName(url), url, availability};
  }
  std::lock_guard lock(lock_);
  const auto access = grantedAccess_.find(id);
  if (access == grantedAccess_.end()) return std::nullopt;
  std::string name;
  for (const auto& record : granted_) {
    if (record.id == id) name = record.displayName;
  }
  const auto availability = access->second->refresh();
  return TransferLocationRoot{id, name, fs::path(access->second->displayPath()), availability};
}

UUID MacTransferLocationStore::addGranted(const fs::path& folder) {
  const std::string path = standardized(folder);
  std::lock_guard lock(lock_);
  for (const auto& record : granted_) {
    if (standardized(record.pathHint) == path) return record.id;
  }
  TransferLocationRecord record;
  record.id = UUID::random();
  record.displayName = displayName(path);
  record.pathHint = path;
  if (auto bookmark = FolderBookmark::create(path)) record.bookmarkData = std::move(*bookmark);
  grantedAccess_[record.id] =
      std::make_unique<SecurityScopedFolderAccess>(record.pathHint, record.bookmarkData);
  granted_.push_back(record);
  persistUnlocked();
  return record.id;
}

void MacTransferLocationStore::removeGranted(const UUID& id) {
  std::lock_guard lock(lock_);
  std::erase_if(granted_, [&](const TransferLocationRecord& record) { return record.id == id; });
  grantedAccess_.erase(id);
  persistUnlocked();
}

std::string MacTransferLocationStore::displayName(const fs::path& folder) {
  const std::string path = standardized(folder);
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

void MacTransferLocationStore::persistUnlocked() {
  auto text = encodeJson(granted_);
  if (!text) return;
  defaults_->setData(grantedKey, Defaults::Bytes(text->begin(), text->end()));
}

}  // namespace kelmora

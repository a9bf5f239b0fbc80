/*
 * Reads the destination list from its stored JSON once, answers from memory, and writes the whole
 * list back after each upsert or removal. A folder is recognised by its root plus either its names
 * or its device and inode, so a renamed folder keeps its id. Changes are made under the lock, and
 * persist takes that same non-recursive lock for its copy, so it must be called only after the
 * lock is released.
 */
#include "Mac/Folders/MacPersistentDestinationStore.hpp"

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "Mac/Folders/UnreadableValue.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonBase64.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const MacPersistentDestinationRecord& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("rootID", v.rootID);
  w.field("displayName", v.displayName);
  w.field("breadcrumb", v.breadcrumb);
  if (v.folderBookmark) w.field("folderBookmark", base64Encode(*v.folderBookmark));
  w.field("relativeComponents", v.relativeComponents);
  if (v.fileResourceIdentity) w.field("fileResourceIdentity", base64Encode(*v.fileResourceIdentity));
}

void from_json(const nlohmann::json& j, MacPersistentDestinationRecord& v) {
  JsonObjectReader r(j);
  r.required("id", v.id);
  r.required("rootID", v.rootID);
  r.required("displayName", v.displayName);
  r.required("breadcrumb", v.breadcrumb);
  v.folderBookmark = optionalBase64(r, "folderBookmark");
  // Cleared first, so a record without this key ends up with no names whatever v held before.
  v.relativeComponents.clear();
  r.optional("relativeComponents", v.relativeComponents);
  v.fileResourceIdentity = optionalBase64(r, "fileResourceIdentity");
}

MacPersistentDestinationStore::MacPersistentDestinationStore(std::shared_ptr<Defaults> defaults)
    : defaults_(std::move(defaults)) {
  auto data = defaults_->data(storageKey);
  if (!data) return;
  auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  // One undecodable element turns this false without ending the loop: of three elements with a bad
  // second one, two are loaded and the raw value is still set aside.
  bool complete = parsed && parsed->is_array();
  if (complete) {
    for (const auto& element : *parsed) {
      if (auto record = decodeJsonValue<MacPersistentDestinationRecord>(element)) {
        records_.push_back(std::move(*record));
      } else {
        complete = false;
      }
    }
  }
  // What could not be read is kept before the next change writes the list anew.
  if (!complete) keepUnreadableValueAside(*defaults_, storageKey, *data);
}

std::optional<std::vector<std::uint8_t>> MacPersistentDestinationStore::fileResourceIdentity(
    const std::filesystem::path& url) {
  struct stat st {};
  // stat follows links, so a link yields the identity of the folder it points to.
  if (::stat(url.c_str(), &st) != 0) return std::nullopt;
  // On 64-bit Linux this makes 8 + 8 = 16 bytes in native byte order; they are only compared for
  // equality, never read back as numbers.
  std::vector<std::uint8_t> bytes(sizeof(st.st_dev) + sizeof(st.st_ino));
  std::memcpy(bytes.data(), &st.st_dev, sizeof(st.st_dev));
  std::memcpy(bytes.data() + sizeof(st.st_dev), &st.st_ino, sizeof(st.st_ino));
  return bytes;
}

MacPersistentDestinationRecord MacPersistentDestinationStore::upsertMatching(
    const UUID& rootID, const std::vector<std::string>& relativeComponents,
    const std::filesystem::path& resolvedURL, const std::string& displayName, const std::string& breadcrumb,
    std::optional<std::vector<std::uint8_t>> folderBookmark) {
  const auto identity = fileResourceIdentity(resolvedURL);
  MacPersistentDestinationRecord result;
  {
    std::lock_guard lock(lock_);
    // A folder renamed from "A" to "B" fails the name test but keeps its inode, so its record is
    // found and its id survives. Without an identity on both sides only the names can match, and
    // the first match in list order wins.
    auto match = std::find_if(records_.begin(), records_.end(), [&](const MacPersistentDestinationRecord& r) {
      if (r.rootID != rootID) return false;
      if (r.relativeComponents == relativeComponents) return true;
      return identity && r.fileResourceIdentity && *r.fileResourceIdentity == *identity;
    });
    if (match != records_.end()) {
      match->displayName = displayName;
      match->breadcrumb = breadcrumb;
      match->relativeComponents = relativeComponents;
      // A missing new bookmark or identity leaves the old one in place instead of erasing it.
      if (folderBookmark) match->folderBookmark = std::move(folderBookmark);
      if (identity) match->fileResourceIdentity = identity;
      result = *match;
    } else {
      // Initialised by position, so the values must follow the order of the struct's fields.
      result = MacPersistentDestinationRecord{
          UUID::random(),     rootID,  displayName, breadcrumb, std::move(folderBookmark),
          relativeComponents, identity};
      records_.push_back(result);
    }
  }
  persist();
  return result;
}

std::optional<MacPersistentDestinationRecord> MacPersistentDestinationStore::record(const UUID& id) const {
  std::lock_guard lock(lock_);
  for (const auto& r : records_) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

// Takes the id of a root, not of a record: every destination below that root goes.
void MacPersistentDestinationStore::remove(const UUID& rootID) {
  {
    std::lock_guard lock(lock_);
    std::erase_if(records_, [&](const MacPersistentDestinationRecord& r) { return r.rootID == rootID; });
  }
  persist();
}

void MacPersistentDestinationStore::persist() {
  std::vector<MacPersistentDestinationRecord> copy;
  {
    std::lock_guard lock(lock_);
    copy = records_;
  }
  auto text = encodeJson(copy);
  // A failed encoding leaves the stored value as it was.
  if (!text) return;
  defaults_->setData(storageKey, Defaults::Bytes(text->begin(), text->end()));
}

}  // namespace kelmora

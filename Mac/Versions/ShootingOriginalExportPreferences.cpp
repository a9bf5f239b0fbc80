/*
 * Turns the remembered export settings into one JSON value in the defaults and back. to_json and
 * from_json fix the format, load and save move the whole record, configuration picks out what
 * concerns one shooting, and restoreFolderAccess turns the folder fields into an access object.
 * There is no partial update: a caller that changes one field loads the record, edits it and saves
 * it again, or the other shootings' entries are lost.
 */
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonBase64.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora::ShootingOriginalExportPreferences {

namespace E = ShootingOriginalExport;

void to_json(nlohmann::json& j, const Stored& s) {
  JsonObjectWriter w(j);
  w.field("separator", std::string(E::rawValue(s.separator)));
  w.field("numberWidth", static_cast<std::int64_t>(s.numberWidth));
  w.field("startNumber", s.startNumber);
  w.field("attributeIDsBySession", s.attributeIDsBySession);
  // The key is left out when there is no bookmark, and the bytes travel as base64 text because
  // JSON has no binary type.
  if (s.folderBookmark) w.field("folderBookmark", base64Encode(*s.folderBookmark));
  w.optional("folderPathHint", s.folderPathHint);
}

void from_json(const nlohmann::json& j, Stored& s) {
  JsonObjectReader r(j);
  std::string separator;
  r.required("separator", separator);
  auto parsed = E::separatorFromRaw(separator);
  // Throwing rejects the whole record, so load falls back to the defaults for every field, not
  // just this one.
  if (!parsed) throw JsonDecodeError(JsonErrorKind::invalidValue, "unknown separator", "separator");
  s.separator = *parsed;
  std::int64_t width = 0;
  r.required("numberWidth", width);
  // The range is checked before the cast, since a static_cast would turn a stored 7 into an enum
  // value that no code expects.
  if (width < 1 || width > 3)
    throw JsonDecodeError(JsonErrorKind::invalidValue, "unknown width", "numberWidth");
  s.numberWidth = static_cast<E::NumberWidth>(width);
  r.required("startNumber", s.startNumber);
  r.required("attributeIDsBySession", s.attributeIDsBySession);
  s.folderBookmark = optionalBase64(r, "folderBookmark");
  r.optional("folderPathHint", s.folderPathHint);
}

namespace {

std::shared_ptr<Defaults> domain(const std::shared_ptr<Defaults>& defaults) {
  return defaults ? defaults : Defaults::standard();
}

}  // namespace

Stored load(const std::shared_ptr<Defaults>& defaults) {
  auto bytes = domain(defaults)->data(storedKey.name);
  if (!bytes) return {};
  auto decoded =
      decodeJson<Stored>(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return decoded ? *decoded : Stored{};
}

void save(const Stored& stored, const std::shared_ptr<Defaults>& defaults) {
  auto text = encodeJson(stored);
  if (!text) return;
  domain(defaults)->setData(storedKey.name, Defaults::Bytes(text->begin(), text->end()));
}

E::Configuration configuration(const UUID& sessionID, const std::vector<LiveShootingAttribute>& catalog,
                               const Stored& stored) {
  E::Configuration configuration;
  // A shooting that was never exported has no entry and keeps an empty attribute list.
  if (auto it = stored.attributeIDsBySession.find(sessionID.string());
      it != stored.attributeIDsBySession.end()) {
    configuration.attributeIDsInOrder = it->second;
  }
  configuration.separator = stored.separator;
  configuration.numberWidth = stored.numberWidth;
  // from_json accepts any start number, so it is bounded here: a stored 0 or -4 becomes 1, and 12
  // stays 12.
  configuration.startNumber = std::max<std::int64_t>(stored.startNumber, 1);
  return configuration.sanitized(catalog);
}

std::unique_ptr<SecurityScopedFolderAccess> restoreFolderAccess(const Stored& stored) {
  // The path hint decides: a bookmark stored without one restores nothing.
  if (!stored.folderPathHint || stored.folderPathHint->empty()) return nullptr;
  auto access = std::make_unique<SecurityScopedFolderAccess>(*stored.folderPathHint, stored.folderBookmark);
  access->refresh();
  return access;
}

}  // namespace kelmora::ShootingOriginalExportPreferences

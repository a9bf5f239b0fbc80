/*
 * Encodes an aspect lock as a JSON object whose single known key names the kind, decodes it again,
 * and maps the free lock to an absent value for storage.
 */
#include "Shared/Crop/CropAspectLock.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

// The counterpart of restored, which turns the absent value back into free, so the round trip
// loses nothing.
std::optional<CropAspectLock> CropAspectLock::storedOrNil() const {
  if (isFree()) return std::nullopt;
  return *this;
}

void to_json(nlohmann::json& j, const CropAspectLock& lock) {
  JsonObjectWriter w(j);
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        // The final else handles the ratio, so a new alternative in the variant needs its own
        // branch here.
        if constexpr (std::is_same_v<Kind, CropAspectLock::Free>) {
          w.field("free", nlohmann::json::object());
        } else if constexpr (std::is_same_v<Kind, CropAspectLock::Original>) {
          w.field("original", nlohmann::json::object());
        } else {
          nlohmann::json ratio;
          JsonObjectWriter rw(ratio);
          rw.field("width", kind.width);
          rw.field("height", kind.height);
          w.field("ratio", ratio);
        }
      },
      lock.kind);
}

void from_json(const nlohmann::json& j, CropAspectLock& lock) {
  JsonObjectReader r(j);
  // Unknown keys are not counted: an empty object fails, as does one with both free and ratio, but
  // one known key beside a foreign one passes.
  const int known = int(r.contains("free")) + int(r.contains("original")) + int(r.contains("ratio"));
  if (known != 1) {
    throw JsonDecodeError(JsonErrorKind::wrongKind, "Invalid number of keys found, expected one.");
  }
  // Dereferences the lookup result unchecked, so call it only for a key already found present.
  auto requireObject = [&](std::string_view key) {
    const auto* value = r.find(key);
    if (!value->is_object()) {
      JsonDecodeError error(JsonErrorKind::wrongKind, "expected an object");
      error.prependKey(key);
      throw error;
    }
    return value;
  };
  if (r.contains("free")) {
    requireObject("free");
    lock = CropAspectLock::free();
  } else if (r.contains("original")) {
    requireObject("original");
    lock = CropAspectLock::original();
  } else {
    CropAspectLock::Ratio ratio;
    JsonObjectReader rr(*requireObject("ratio"));
    try {
      rr.required("width", ratio.width);
      rr.required("height", ratio.height);
    } catch (JsonDecodeError& e) {
      // Adds the outer key, so the error's path leads from ratio to the failing member. The lock
      // is assigned only after both numbers have been read.
      e.prependKey("ratio");
      throw;
    }
    lock = CropAspectLock{ratio};
  }
}

}  // namespace kelmora

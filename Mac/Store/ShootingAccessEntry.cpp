#include "Mac/Store/ShootingAccessEntry.hpp"

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonBase64.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

ShootingAccessSnapshot ShootingAccessSnapshot::fromBase64(std::string base64, Recycler recycler) {
  ShootingAccessSnapshot snapshot;
  snapshot.state_ = std::make_shared<const State>(std::move(base64), std::move(recycler), true);
  return snapshot;
}

std::string_view ShootingAccessSnapshot::text() const {
  if (!state_) return {};
  if (state_->readAsBase64) {
    // Checked when it was read, so it decodes.
    std::call_once(state_->otherOnce,
                   [this] { state_->text = base64DecodeText(state_->base64).value_or(""); });
  }
  return state_->text;
}

const std::string& ShootingAccessSnapshot::base64() const {
  if (!state_->readAsBase64) {
    std::call_once(state_->otherOnce, [this] {
      const std::string& text = state_->text;
      state_->base64 =
          base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
  }
  return state_->base64;
}

bool ShootingAccessSnapshot::operator==(const ShootingAccessSnapshot& other) const {
  if (state_ == other.state_) return true;
  if (!state_ || !other.state_) return false;
  // Base64 as base64Decode takes it has one text per byte string, so two texts read as Base64 compare
  // without decoding either.
  if (state_->readAsBase64 && other.state_->readAsBase64) return state_->base64 == other.state_->base64;
  return text() == other.text();
}

void to_json(nlohmann::json& j, const ShootingAccessEntry& e) {
  JsonObjectWriter w(j);
  w.field("sessionID", e.sessionID);
  w.field("kind", e.kind);
  if (e.bookmark) w.field("bookmark", base64Encode(*e.bookmark));
  w.field("securityScoped", e.securityScoped);
  w.optional("displayPath", e.displayPath);
  w.field("name", e.name);
  w.field("createdAt", e.createdAt);
  w.field("updatedAt", e.updatedAt);
  w.field("photoCount", e.photoCount);
  w.field("groupCount", e.groupCount);
  w.field("state", e.state);
  if (e.snapshot) w.field("snapshot", e.snapshot.base64());
}

void from_json(const nlohmann::json& j, ShootingAccessEntry& e) {
  JsonObjectReader r(j);
  r.required("sessionID", e.sessionID);
  r.required("kind", e.kind);
  e.bookmark = optionalBase64(r, "bookmark");
  r.required("securityScoped", e.securityScoped);
  r.optional("displayPath", e.displayPath);
  r.required("name", e.name);
  r.required("createdAt", e.createdAt);
  r.required("updatedAt", e.updatedAt);
  r.required("photoCount", e.photoCount);
  r.required("groupCount", e.groupCount);
  r.required("state", e.state);
  if (auto snapshot = optionalBase64(r, "snapshot")) {
    e.snapshot = std::move(*snapshot);
  } else {
    e.snapshot.reset();
  }
}

}  // namespace kelmora

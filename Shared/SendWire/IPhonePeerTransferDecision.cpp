/*
 * Converts the receiver's answer to an offer, and the chosen destination, to and from JSON. It
 * also interprets two parts of that answer: how many bytes a resumed transfer already has, and
 * which known reason a refusal carries. Reject reasons are kept as raw text while decoding and are
 * matched against the known names only when asked for.
 */
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"

#include <limits>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferLimits.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::int64_t IPhonePeerResumeProgress::completedBytes(std::int64_t itemIndex,
                                                      std::int64_t componentIndex) const {
  // A linear search where the first match wins, so if a pair is listed twice the later entry is
  // ignored here, though totalCompletedBytes still adds both.
  for (const auto& component : components) {
    if (component.itemIndex == itemIndex && component.componentIndex == componentIndex)
      return component.completedBytes;
  }
  return 0;
}

std::int64_t IPhonePeerResumeProgress::totalCompletedBytes() const {
  std::int64_t total = 0;
  for (const auto& component : components) {
    // Entries of 5, -3 and 7 therefore total 12, not 9.
    if (component.completedBytes <= 0) continue;
    // Only positive counts get this far, so an overflow can only be upward and no later entry
    // could bring the sum back down. Returning at once is therefore correct.
    if (__builtin_add_overflow(total, component.completedBytes, &total))
      return std::numeric_limits<std::int64_t>::max();
  }
  return total;
}

std::optional<IPhonePeerRejectReason> iPhonePeerRejectReasonFromWire(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trimmingWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  // The longest known name has 12 characters, so cutting at 32 bounds the text without ever
  // turning a longer one into a match. " busy " gives busy, while "busy now" gives none.
  return enumFromName(iPhonePeerRejectReasonNames,
                      prefixGraphemeClusters(trimmed, IPhonePeerTransferOfferLimits::maxRejectReasonLength));
}

KELMORA_JSON_ENUM(IPhonePeerRejectReason, iPhonePeerRejectReasonNames)
KELMORA_JSON_ENUM(IPhonePeerTransportKind, iPhonePeerTransportKindNames)

void to_json(nlohmann::json& j, const IPhonePeerResumeComponent& v) {
  JsonObjectWriter w(j);
  w.field("itemIndex", v.itemIndex);
  w.field("componentIndex", v.componentIndex);
  w.field("completedBytes", v.completedBytes);
  w.optional("logicalID", v.logicalID);
}

void from_json(const nlohmann::json& j, IPhonePeerResumeComponent& v) {
  JsonObjectReader r(j);
  r.required("itemIndex", v.itemIndex);
  r.required("componentIndex", v.componentIndex);
  r.required("completedBytes", v.completedBytes);
  r.optional("logicalID", v.logicalID);
}

void to_json(nlohmann::json& j, const IPhonePeerResumeProgress& v) {
  JsonObjectWriter w(j);
  w.field("alreadyComplete", v.alreadyComplete);
  w.field("components", v.components);
}

void from_json(const nlohmann::json& j, IPhonePeerResumeProgress& v) {
  JsonObjectReader r(j);
  r.required("alreadyComplete", v.alreadyComplete);
  r.required("components", v.components);
}

void to_json(nlohmann::json& j, const IPhonePeerTransferAccept& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.optional("destinationReady", v.destinationReady);
  w.optional("resume", v.resume);
}

void from_json(const nlohmann::json& j, IPhonePeerTransferAccept& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  r.optional("destinationReady", v.destinationReady);
  // Without a resume entry there is no progress to read, which is distinct from a progress object
  // whose component list is empty.
  r.optional("resume", v.resume);
}

void to_json(nlohmann::json& j, const IPhonePeerTransferReject& v) {
  JsonObjectWriter w(j);
  w.field("offerID", v.offerID);
  w.optional("reason", v.reason);
}

void from_json(const nlohmann::json& j, IPhonePeerTransferReject& v) {
  JsonObjectReader r(j);
  r.required("offerID", v.offerID);
  // The text is not checked here, so an unfamiliar reason does not make the reject unreadable;
  // isBusy is simply false for it.
  r.optional("reason", v.reason);
}

void to_json(nlohmann::json& j, const IPhonePeerReceiveDestination& value) {
  JsonObjectWriter w(j);
  // The variant has two alternatives, so the else branch means the photo library. A third
  // alternative would be written as "photoLibrary" unless it gets its own branch.
  if (const auto* folder = std::get_if<FilesFolderDestination>(&value)) {
    w.field("kind", std::string("filesFolder"));
    w.field("filesFolder", *folder);
  } else {
    w.field("kind", std::string("photoLibrary"));
  }
}

void from_json(const nlohmann::json& j, IPhonePeerReceiveDestination& value) {
  JsonObjectReader r(j);
  std::string kind;
  // The kind is read first because it decides whether a folder object is required as well.
  r.required("kind", kind);
  if (kind == "photoLibrary") {
    value = IPhonePeerPhotoLibrary{};
  } else if (kind == "filesFolder") {
    // The folder is read into a local first, so value keeps its earlier destination if that read
    // throws.
    FilesFolderDestination folder;
    r.required("filesFolder", folder);
    value = std::move(folder);
  } else {
    // An unknown kind is an error rather than a default, so a batch is not directed to a
    // destination that was never named.
    throw JsonDecodeError(JsonErrorKind::invalidValue, "unknown destination kind", "kind");
  }
}

}  // namespace kelmora

/*
 * Builds this computer's greeting, judges the phone's answer and maps both to JSON. Decoding does
 * not judge platform or identifier, so an answer still has to pass isAcceptableReceiverAck before
 * a send goes on.
 */
#include "Shared/SendWire/IPhonePeerHelloPayload.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

IPhonePeerHelloPayload IPhonePeerHelloPayload::makeLocal(std::string installationID,
                                                         std::string displayName) {
  // The values fill the members in declaration order; the last two share a type, so swapping those
  // fields in the struct would swap the versions without an error.
  return {std::move(installationID),           std::move(displayName),
          PeerAppInfo::local().appVersion,     std::string(PeerPlatformText::rawValue(PeerPlatform::macos)),
          ProtocolCompatibility::minSupported, ProtocolCompatibility::maxSupported};
}

bool IPhonePeerHelloPayload::isAcceptableReceiverAck(std::string_view localInstallationID) const {
  if (PeerPlatformText::parse(platform) != PeerPlatform::ios) return false;
  // Both identifiers are trimmed before they are compared, so " A1 " counts as this computer's own
  // "A1".
  const auto theirs = trimmingWhitespaceAndNewlines(installationID);
  return !theirs.empty() && theirs != trimmingWhitespaceAndNewlines(localInstallationID);
}

void to_json(nlohmann::json& j, const IPhonePeerHelloPayload& v) {
  JsonObjectWriter w(j);
  w.field("installationID", v.installationID);
  w.field("displayName", v.displayName);
  w.optional("appVersion", v.appVersion);
  w.field("platform", v.platform);
  w.optional("protocolMin", v.protocolMin);
  w.optional("protocolMax", v.protocolMax);
}

void from_json(const nlohmann::json& j, IPhonePeerHelloPayload& v) {
  JsonObjectReader r(j);
  r.required("installationID", v.installationID);
  r.required("displayName", v.displayName);
  r.optional("appVersion", v.appVersion);
  r.required("platform", v.platform);
  r.optional("protocolMin", v.protocolMin);
  r.optional("protocolMax", v.protocolMax);
}

}  // namespace kelmora

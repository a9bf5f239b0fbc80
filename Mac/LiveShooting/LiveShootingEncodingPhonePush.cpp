/*
 * Turns typed messages for the phones into JSON bodies and hands them on for sending. Each typed
 * send names its message kind and goes through one shared template, which encodes the payload and
 * passes the text to sendEncoded. The optional device ID travels through unchanged, and no state
 * is kept between calls.
 */
#include "Mac/LiveShooting/LiveShootingEncodingPhonePush.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/LinkJson.hpp"

namespace kelmora {

// Defined here and not in a header, so it can be instantiated only from this source file.
template <class Payload>
void LiveShootingEncodingPhonePush::encodeAndSend(MessageType type, const Payload& payload,
                                                  const std::optional<std::string>& deviceID) {
  // One encoding serves every recipient: the bytes do not depend on the connection.
  auto json = encodeJson(payload);
  // A payload that does not encode is dropped silently: the sends return nothing, so the caller
  // cannot tell.
  if (!json) return;
  sendEncoded(type, *json, deviceID);
}

void LiveShootingEncodingPhonePush::sendSession(const LiveShootingSessionStatePayload& state,
                                                const std::optional<std::string>& deviceID) {
  // The kind is chosen by hand and not derived from the payload type, so a wrong pairing would
  // still compile.
  encodeAndSend(MessageType::liveShootingSessionState, state, deviceID);
}

void LiveShootingEncodingPhonePush::sendParticipants(const LiveShootingParticipantStatePayload& participants,
                                                     const std::optional<std::string>& deviceID) {
  encodeAndSend(MessageType::liveShootingParticipantState, participants, deviceID);
}

void LiveShootingEncodingPhonePush::sendGroup(const LiveShootingActiveGroupPayload& group,
                                              const std::optional<std::string>& deviceID) {
  encodeAndSend(MessageType::liveShootingActiveGroup, group, deviceID);
}

void LiveShootingEncodingPhonePush::sendCatalog(const LiveShootingGroupCatalogPayload& catalog,
                                                const std::optional<std::string>& deviceID) {
  encodeAndSend(MessageType::liveShootingGroupCatalog, catalog, deviceID);
}

void LiveShootingEncodingPhonePush::sendAttributeCatalog(const LiveShootingAttributeCatalogPayload& catalog,
                                                         const std::optional<std::string>& deviceID) {
  encodeAndSend(MessageType::liveShootingAttributeCatalog, catalog, deviceID);
}

void LiveShootingEncodingPhonePush::sendActiveAttributes(
    const LiveShootingActiveAttributesPayload& attributes, const std::optional<std::string>& deviceID) {
  encodeAndSend(MessageType::liveShootingActiveAttributes, attributes, deviceID);
}

}  // namespace kelmora

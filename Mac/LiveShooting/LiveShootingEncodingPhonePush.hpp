#pragma once

#include <optional>
#include <string>

#include "Mac/LiveShooting/LiveShootingEncodedPhonePush.hpp"
#include "Mac/LiveShooting/LiveShootingPhonePush.hpp"

namespace kelmora {

// Both pushes of one who frames bodies: each typed push is encoded once as the JSON of its payload and
// handed to `sendEncoded` with its kind, so the typed and the encoded way send the same bytes. A payload
// that does not encode is not sent. The receiver's live bridge is one; it implements `sendEncoded`.
class LiveShootingEncodingPhonePush : public LiveShootingPhonePush, public LiveShootingEncodedPhonePush {
 public:
  void sendSession(const LiveShootingSessionStatePayload& state,
                   const std::optional<std::string>& deviceID) final;
  void sendParticipants(const LiveShootingParticipantStatePayload& participants,
                        const std::optional<std::string>& deviceID) final;
  void sendGroup(const LiveShootingActiveGroupPayload& group,
                 const std::optional<std::string>& deviceID) final;
  void sendCatalog(const LiveShootingGroupCatalogPayload& catalog,
                   const std::optional<std::string>& deviceID) final;
  void sendAttributeCatalog(const LiveShootingAttributeCatalogPayload& catalog,
                            const std::optional<std::string>& deviceID) final;
  void sendActiveAttributes(const LiveShootingActiveAttributesPayload& attributes,
                            const std::optional<std::string>& deviceID) final;

 private:
  template <class Payload>
  void encodeAndSend(MessageType type, const Payload& payload, const std::optional<std::string>& deviceID);
};

}  // namespace kelmora

#pragma once

#include <optional>
#include <string>

#include "Shared/LiveShooting/LiveShootingGroupPayloads.hpp"
#include "Shared/LiveShooting/LiveShootingSessionPayloads.hpp"

namespace kelmora {

// What the coordinator pushes to the phones, one member per message kind. Without a device ID a
// message goes to every authorized link session, with one to the sessions of exactly that device. The
// receiver's live bridge implements it (each payload encoded once for every recipient); the coordinator
// holds it weakly (`LiveShootingCoordinator::phones`) and sends nothing while none is installed or once
// it is gone. Main queue; nothing is reported back.
class LiveShootingPhonePush {
 public:
  virtual ~LiveShootingPhonePush() = default;

  virtual void sendSession(const LiveShootingSessionStatePayload& state,
                           const std::optional<std::string>& deviceID) = 0;  // kind 31
  virtual void sendParticipants(const LiveShootingParticipantStatePayload& participants,
                                const std::optional<std::string>& deviceID) = 0;  // kind 33
  virtual void sendGroup(const LiveShootingActiveGroupPayload& group,
                         const std::optional<std::string>& deviceID) = 0;  // kind 34
  virtual void sendCatalog(const LiveShootingGroupCatalogPayload& catalog,
                           const std::optional<std::string>& deviceID) = 0;  // kind 41
  virtual void sendAttributeCatalog(const LiveShootingAttributeCatalogPayload& catalog,
                                    const std::optional<std::string>& deviceID) = 0;  // kind 42
  virtual void sendActiveAttributes(const LiveShootingActiveAttributesPayload& attributes,
                                    const std::optional<std::string>& deviceID) = 0;  // kind 44
};

}  // namespace kelmora

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Shared/Link/MessageType.hpp"

namespace kelmora {

class ClientSession;

// What the receiver hands to live shooting: the live frames and requests of its sessions, and the
// comings and goings of authorized peers and sessions the live side keeps state for. The receiver
// cannot name the live side (it sits above the receiver), so this is the one way between them; the
// receiver holds it weakly (`MacReceiverService::Options::liveShooting`) and tells nothing to one that
// is gone. Mac/LiveShooting's `ReceiverLiveBridge` implements it.
class LiveShootingFrameSink {
 public:
  virtual ~LiveShootingFrameSink() = default;

  // A frame or request of kinds 31 to 45. Photo frames (35, 36, 37) come on the session's connection
  // queue from any session, authorized or not (the sink answers an unauthorized sender itself); joins
  // and requests come on the main queue, only from sessions with an authenticated device. `payload` is
  // valid for the call only: whatever keeps it copies it.
  virtual void liveShootingFrame(const std::shared_ptr<ClientSession>& session, MessageType type,
                                 std::span<const std::uint8_t> payload) = 0;
  // A device just authorized by pairing or hello, under the name the receiver keeps for it. Main queue.
  virtual void peerAuthorized(const std::string& deviceID, const std::string& name) = 0;
  // An authorized session of the device went away. Main queue.
  virtual void peerDisconnected(const std::string& deviceID) = 0;
  // A session was dropped (removed or stopped); what it was receiving must be given up. Main queue.
  virtual void sessionRemoved(const std::shared_ptr<ClientSession>& session) = 0;
};

}  // namespace kelmora

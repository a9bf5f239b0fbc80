#pragma once

#include <optional>
#include <string>

#include "Shared/Link/MessageType.hpp"

namespace kelmora {

// A push to the phones of a body already encoded as the JSON of its payload, of kind `type`, to the
// recipients LiveShootingPhonePush names. Where one is installed (`LiveShootingCoordinator::
// encodedPhones`), a directory publication sends each shooting's kinds 31, 34, 41, 42 and 33 through it
// from bodies the coordinator encoded once per revision of the shooting; without one they go through
// the typed pushes. The receiver's live bridge implements it; held weakly, main queue.
class LiveShootingEncodedPhonePush {
 public:
  virtual ~LiveShootingEncodedPhonePush() = default;

  virtual void sendEncoded(MessageType type, const std::string& json,
                           const std::optional<std::string>& deviceID) = 0;
};

}  // namespace kelmora

#pragma once

#include <string>

#include "Mac/LiveShooting/LiveShootingLibraryWireContext.hpp"

namespace kelmora {

// What the coordinator asks of the receiver's live side and tells it, besides the pushes to the
// phones: which devices are connected, the library the phones are told of, and that a shooting or a
// phone's capture attributes changed. The receiver's live bridge implements it; the coordinator holds
// it weakly (`LiveShootingCoordinator::peer`) and, once it is gone, sees no device connected and no
// library and tells nobody. Main queue.
class LiveShootingCoordinatorPeer {
 public:
  virtual ~LiveShootingCoordinatorPeer() = default;

  // True while the receiver still holds an authorized link session of that exact device ID.
  virtual bool isDeviceConnected(const std::string& deviceID) const = 0;
  // The active library as the phones are told of it.
  virtual LiveShootingLibraryWireContext libraryContext() const = 0;
  // A shooting the interface shows has changed.
  virtual void liveShootingChanged() = 0;
  // A phone's capture attributes changed.
  virtual void activeAttributesChanged() = 0;
};

}  // namespace kelmora

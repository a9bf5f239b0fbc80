#pragma once

namespace kelmora {

// What the live bridge asks of the interface's live status when the coordinator tells it of a change:
// a publication, or the refresh of only the phones' capture records. The receiver's live status
// implements it (and pushes the directory to the phones with each publication); the bridge holds it
// weakly and, once it is gone, asks nothing. Main queue.
class ReceiverLiveStatusPublication {
 public:
  virtual ~ReceiverLiveStatusPublication() = default;

  // Asks for a publication; the implementation may coalesce requests made in one turn.
  virtual void publishLiveShootingStatus() = 0;
  virtual void refreshLiveShootingAttributeStatusOnly() = 0;
};

}  // namespace kelmora

#pragma once

namespace kelmora {

// What the live side asks of the interface's live status when the coordinator or the live commit tells
// of a change: a publication, or the refresh of only the phones' capture records. The receiver's live
// status implements it (and pushes the directory to the phones with each publication); the bridge's
// notices (ReceiverLiveNotices) hold it weakly and, once it is gone, ask nothing. Main queue.
class ReceiverLiveStatusPublication {
 public:
  virtual ~ReceiverLiveStatusPublication() = default;

  // Asks for a publication; the implementation may coalesce requests made in one turn.
  virtual void publishLiveShootingStatus() = 0;
  virtual void refreshLiveShootingAttributeStatusOnly() = 0;
};

}  // namespace kelmora

#pragma once

namespace kelmora {

// Where one camera file of the running USB session stands in the download queue.
enum class USBTransferState {
  discovered,   // seen, not accepted (waiting for classification or metadata, or in the baseline)
  queued,       // a capture of the session, waiting for its download
  downloading,  // a download request is with the camera
  committed,    // in the destination, known to be there already, or left to the network path
  failed,       // given up; classification may try it again after missing metadata
};

}  // namespace kelmora

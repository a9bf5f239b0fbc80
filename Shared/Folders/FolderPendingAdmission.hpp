#pragma once

namespace kelmora::FolderPendingAdmission {

// Whether an item waiting in a phone's folder capture joins the capture: inside the capture window, not
// sent already, and folder capture not suppressed.
constexpr bool include(bool inCaptureWindow, bool alreadyTransferred, bool folderCaptureSuppressed) {
  return inCaptureWindow && !alreadyTransferred && !folderCaptureSuppressed;
}

}  // namespace kelmora::FolderPendingAdmission

#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Mac/Receiver/MacReceiverService.hpp"

class QWidget;

// The receiver's folder panels and its refused-folder alert as Qt dialogs: a window-modal file dialog
// for one folder over the active window, and a warning box. Main thread only.
namespace kelmora::ReceiverFolderPanels {

// The dialog a request shows; none when the user cancels. Tests replace it to choose without a dialog.
using Panel = std::function<std::optional<std::filesystem::path>(
    QWidget* parent, const MacReceiverService::FolderPanelRequest& request)>;
Panel& panel();

// Hands the panels and the alert to the receiver unless it already has a folder panel. The views that
// ask for folders call it, so the running application and tests get the same dialogs.
void installIfMissing(MacReceiverService& receiver);

}  // namespace kelmora::ReceiverFolderPanels

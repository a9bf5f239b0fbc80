#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "Mac/Receive/Views/ReceivedFileButton.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"

class QLabel;

namespace kelmora {

class MacReceiverService;

// One item of the received history: the device, the file and the folder it went to on three lines,
// its size and time of day on the right. The whole row is a received-file button: a click shows the file
// in the file manager, a double-click opens it, the context menu offers both; a record without a final
// path is listed but disabled. Tooltip: the folder; accessible name: device, file, folder and size. Main
// thread.
class GlobalHistoryRow : public ReceivedFileButton {
 public:
  GlobalHistoryRow(MacReceiverService& receiver, const ReceivedTransferRecord& item,
                   const std::string& deviceName, QWidget* parent);

  const ReceivedTransferRecord& item() const { return record(); }
  // "—" without a size, else the byte count.
  static std::string sizeText(const ReceivedTransferRecord& item);
};

// The collapsible foot of the receive section: the 100 newest records of every device, a Live Photo's
// two halves shown once, newest first, with a divider between rows. The title row shows the number of
// rows whether open or closed. It is rebuilt with the workspace at every change of the receiver;
// `expanded` comes from the workspace, which keeps it across rebuilds, and `onToggle` asks it to flip.
// A row reveals or opens its file through the receiver (a missing one ends in the receiver's alert).
// Main thread; the receiver outlives the view.
class GlobalReceivedHistorySection : public QWidget {
 public:
  static constexpr std::size_t recordLimit = 100;

  GlobalReceivedHistorySection(MacReceiverService& receiver, bool expanded, std::function<void()> onToggle,
                               QWidget* parent);
};

}  // namespace kelmora

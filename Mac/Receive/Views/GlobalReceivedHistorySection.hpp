#pragma once

#include <functional>
#include <string>

#include <QPushButton>
#include <QWidget>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"

class QLabel;

namespace kelmora {

class MacReceiverService;

// One item of the received history: the device, the file and the folder it went to on three lines,
// its size and time of day on the right. The whole row is a flat button that shows the file in the file
// manager; a record without a final path is listed but disabled. Tooltip: the folder; accessible name:
// device, file, folder and size. Main thread.
class GlobalHistoryRow : public QPushButton {
 public:
  GlobalHistoryRow(const ReceivedTransferRecord& item, const std::string& deviceName, QWidget* parent);

  const ReceivedTransferRecord& item() const { return item_; }
  // "—" without a size, else the byte count.
  static std::string sizeText(const ReceivedTransferRecord& item);

 private:
  ReceivedTransferRecord item_;
};

// The collapsible foot of the receive section: the 100 newest records of every device, a Live Photo's
// two halves shown once, newest first, with a divider between rows. The title row shows the number of
// rows whether open or closed. It is rebuilt with the workspace at every change of the receiver;
// `expanded` comes from the workspace, which keeps it across rebuilds, and `onToggle` asks it to flip.
// Clicking a row asks the receiver to reveal that file (a missing one ends in the receiver's alert).
// Main thread; the receiver outlives the view.
class GlobalReceivedHistorySection : public QWidget {
 public:
  static constexpr std::size_t recordLimit = 100;

  GlobalReceivedHistorySection(MacReceiverService& receiver, bool expanded, std::function<void()> onToggle,
                               QWidget* parent);
};

}  // namespace kelmora

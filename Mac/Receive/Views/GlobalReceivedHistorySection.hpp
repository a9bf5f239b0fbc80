#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Receive/Views/ReceivedFileButton.hpp"
#include "Mac/Receiver/ReceivedTransferRecord.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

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
// rows whether open or closed. `expanded` comes from the workspace, which keeps it, and `onToggle` asks
// it to flip. `showRecords` reads the receiver's history again and changes only what differs: a row
// whose record and device name are unchanged keeps its widget, a new record's row is added where the
// order puts it. A row reveals or opens its file through the receiver (a missing one ends in the
// receiver's alert). Main thread; the receiver outlives the view.
class GlobalReceivedHistorySection : public QWidget {
 public:
  static constexpr std::size_t recordLimit = 100;

  GlobalReceivedHistorySection(MacReceiverService& receiver, bool expanded, std::function<void()> onToggle,
                               QWidget* parent);

  // `placesChanged`: folders may be named otherwise now (a volume came or went, the computer's name
  // changed), so every row's folder is read again.
  void showRecords(bool expanded, bool placesChanged);

 private:
  struct Row {
    GlobalHistoryRow* row = nullptr;
    std::string deviceName;
    QWidget* divider = nullptr;  // below the row; none below the last
  };

  MacReceiverService& receiver_;
  QWidget* chevron_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<Row> rows_;
};

}  // namespace kelmora

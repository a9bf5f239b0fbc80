#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Receive/DashboardDeviceItem.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/ReceiveSectionHost.hpp"
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"
#include "Shared/Foundation/Date.hpp"

class QVBoxLayout;

namespace kelmora {

class MacReceiverService;
struct ReceivedTransferRecord;

// The receive section: the status header (receiving or not, the count of received items, start and
// stop), the iPhone tiles with the add tile, the selected iPhone's workspace (its link and transfer, the
// files it sent today by folder, its menu) or the empty state, and the received history of all devices.
// It owns no data: `rebuild` reads the receiver and the window's bindings again, keeping only which of
// today's folders are open. Main thread; the receiver outlives the view.
class ReceiveFromIPhoneWorkspace : public QWidget {
 public:
  using ReceiveState = kelmora::ReceiveState;

  // `host` outlives the view.
  ReceiveFromIPhoneWorkspace(MacReceiverService& receiver, ReceiveSectionHost& host,
                             QWidget* parent = nullptr);

  void rebuild();

  // "Receiving · 3 files received": the receive state and the logical count of the whole history.
  std::string statusLine() const;
  ReceiveState receiveState() const;
  // The groups of today shown open for the selected device.
  const std::set<std::string>& expandedTodayIDs() const { return expanded_; }

 private:
  QWidget* makeStatusHeader();
  QWidget* makeSelector(const std::vector<DashboardDeviceItem>& items);
  QWidget* makeSelectedWorkspace(const DashboardDeviceItem& item);
  QWidget* makeTodaySection(const DashboardDeviceItem& item);
  QWidget* makeGroup(const struct TodayDestinationGroup& group);
  QWidget* makeFileRow(const ReceivedTransferRecord& record, QWidget* parent);
  QWidget* makeHistory();
  void showOverflowMenu(const DashboardDeviceItem& item, QWidget* anchor);
  void updateExpansion(const std::string& deviceID, const std::optional<std::string>& newest);
  void showPendingAlert();

  MacReceiverService& receiver_;
  ReceiveSectionHost& host_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<std::string> expandedFor_;
  std::optional<std::string> lastNewest_;
  std::set<std::string> expanded_;
  bool historyExpanded_ = false;
  // The last share outcome the selected device's folder card showed, kept across rebuilds.
  std::optional<std::pair<std::string, FolderShareOutcome>> shareBanner_;
};

}  // namespace kelmora

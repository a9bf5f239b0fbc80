#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Receive/DashboardDeviceItem.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/ReceiveSectionHost.hpp"
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"
#include "Mac/Receiver/InboundTransferProgress.hpp"
#include "Platform/Defaults/DefaultsObservation.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Foundation/Date.hpp"

class QVBoxLayout;

namespace kelmora {

class DeviceTransferProgressView;
class MacReceiverService;
class ReceiveTodaySection;

// The receive section: the status header (receiving or not, the count of received items, start and
// stop), the iPhone tiles with the add tile, the selected iPhone's workspace (its link and transfer, the
// files it sent today by folder, its menu) or the empty state, and the received history of all devices.
// It owns no data: `rebuild` reads the receiver and the window's bindings again, keeping only which of
// today's folders are open. It changes only the parts whose inputs changed since the last reading: a
// progress step moves the bar, a file received adds its row and leaves the other rows as they are, so a
// reading costs what changed, not what today holds. Main thread; the receiver outlives the view.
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
  // What the status header shows; a header is made again only when this changes.
  struct HeaderInputs {
    std::string state;
    ReceiveState::Tone tone{};
    std::string line;
    bool listening = false;
    std::optional<std::string> wrongCode;
    friend bool operator==(const HeaderInputs&, const HeaderInputs&) = default;
  };
  // What the received history section shows, but for the history itself (followed by its revision).
  struct HistoryInputs {
    std::uint64_t revision = 0;
    bool expanded = false;
    std::vector<std::string> deviceNames;
    std::pair<std::uint64_t, std::string> places;
    friend bool operator==(const HistoryInputs&, const HistoryInputs&) = default;
  };

  void showStatusHeader();
  void showSelector(const std::vector<DashboardDeviceItem>& items,
                    const std::optional<std::string>& selected);
  void showMiddle(const std::vector<DashboardDeviceItem>& items, const std::optional<std::string>& selected);
  void showSelectedWorkspace(const DashboardDeviceItem& item);
  void showDeviceHeader(const DashboardDeviceItem& item, const std::optional<std::string>& transferStatus);
  void showProgress(const DashboardDeviceItem& item, const std::optional<InboundTransferProgress>& progress);
  void showToday(const DashboardDeviceItem& item);
  void showHistory();
  void replace(QWidget*& shown, QWidget* next, int index);
  void showOverflowMenu(const DashboardDeviceItem& item, QWidget* anchor);
  void updateExpansion(const std::string& deviceID, const std::optional<std::string>& newest);
  void showPendingAlert();
  std::int64_t historyCount() const;

  MacReceiverService& receiver_;
  ReceiveSectionHost& host_;
  QVBoxLayout* layout_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<std::string> expandedFor_;
  std::optional<std::string> lastNewest_;
  std::set<std::string> expanded_;
  bool historyExpanded_ = false;
  // The last share outcome the selected device's folder card showed, kept while the card is remade.
  std::optional<std::pair<std::string, FolderShareOutcome>> shareBanner_;

  // Every new history the receiver publishes counts one up: the parts made of it are made again only
  // after a change, and the count of the whole history is taken once per change.
  Subscription historyChanges_;
  std::uint64_t historyRevision_ = 1;
  mutable std::optional<std::pair<std::uint64_t, std::int64_t>> countOf_;
  // Breadcrumbs name folders by the mounted volumes and the computer's name: the receiver republishes
  // its folder rows when volumes come or go, and the name the user gives the computer is a default
  // observed here. Both are read again only after such a change: the name the system suggests may take
  // a child process to ask for, never to be run at every change of a transfer.
  Subscription placesChanges_;
  DefaultsObservation nameChanges_;
  std::uint64_t placesRevision_ = 1;
  std::pair<std::uint64_t, std::string> places() const;
  const MacDisplayBreadcrumb::Sources& placeSources() const;
  mutable std::optional<std::pair<std::uint64_t, MacDisplayBreadcrumb::Sources>> sources_;

  // The parts shown and what they were made of.
  QWidget* header_ = nullptr;
  std::optional<HeaderInputs> headerInputs_;
  QWidget* selector_ = nullptr;
  std::optional<std::pair<std::vector<DashboardDeviceItem>, std::optional<std::string>>> selectorInputs_;
  QWidget* middle_ = nullptr;  // the empty state or the selected workspace
  QWidget* history_ = nullptr;
  std::optional<HistoryInputs> historyInputs_;

  // The selected workspace's parts, kept while the same phone stays selected.
  QWidget* workspace_ = nullptr;
  QVBoxLayout* workspaceColumn_ = nullptr;
  std::optional<std::pair<std::string, bool>> workspaceFor_;  // id, paired
  QWidget* deviceHeader_ = nullptr;
  std::optional<std::pair<DashboardDeviceItem, std::optional<std::string>>> deviceHeaderInputs_;
  DeviceTransferProgressView* progress_ = nullptr;
  QWidget* folders_ = nullptr;
  std::optional<std::string> foldersName_;
  ReceiveTodaySection* today_ = nullptr;
  std::optional<std::pair<std::uint64_t, Date>> todayInputs_;  // history revision, the day shown
  std::optional<std::pair<std::uint64_t, std::string>> todayPlaces_;
  std::set<std::string> todayExpanded_;
};

}  // namespace kelmora

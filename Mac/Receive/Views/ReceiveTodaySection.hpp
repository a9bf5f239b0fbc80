#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/TodayDestinationGroup.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelmora {

class MacReceiverService;
class MiddleElidedLabel;
class ReceivedFileRowsView;

// One folder of today in the selected iPhone's workspace: the disclosure header (title, breadcrumb cut
// at its head, count, open folder) and, while open, a row per item with a divider between rows, all rows
// drawn by one list. `showGroup` takes the group as it stands now and changes only what differs: a row
// whose record is unchanged keeps its place in the list, a new item's row is inserted where the group's
// order puts it, a gone one is removed. Main thread; the receiver outlives the card.
class TodayDestinationGroupCard : public ReceiveWidgets::DashboardCard {
 public:
  TodayDestinationGroupCard(MacReceiverService& receiver, std::function<void()> onToggle, QWidget* parent);

  // `places` names the folders in the breadcrumb; `placesChanged`: they may name them otherwise now.
  void showGroup(const TodayDestinationGroup& group, bool open, const MacDisplayBreadcrumb::Sources& places,
                 bool placesChanged);
  const std::string& groupID() const { return group_.id; }
  // The rows shown, in order (none while closed).
  ReceivedFileRowsView* rows() const { return rows_; }

 private:
  void showHeader(const TodayDestinationGroup& group, bool open, const MacDisplayBreadcrumb::Sources& places,
                  bool placesChanged);

  MacReceiverService& receiver_;
  TodayDestinationGroup group_;
  bool shown_ = false;
  bool open_ = false;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* header_ = nullptr;
  QPushButton* toggle_ = nullptr;
  ReceiveWidgets::DisclosureChevron* chevron_ = nullptr;
  QVBoxLayout* texts_ = nullptr;
  QLabel* title_ = nullptr;
  MiddleElidedLabel* crumb_ = nullptr;
  std::optional<std::pair<std::optional<std::string>, QString>> crumbOf_;  // the folder, its breadcrumb
  QLabel* count_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  ReceivedFileRowsView* rows_ = nullptr;
};

// What a paired iPhone sent today: the "Today" title with the count of items, the empty text, or a card
// per folder, the group with the newest item first. `showGroups` keeps the cards of folders still shown and
// hands each its group. Main thread; the receiver outlives the section.
class ReceiveTodaySection : public QWidget {
 public:
  // `onToggle(groupID)` asks the workspace to open or close a group.
  ReceiveTodaySection(MacReceiverService& receiver, std::function<void(const std::string&)> onToggle,
                      QWidget* parent);

  void showGroups(const std::vector<TodayDestinationGroup>& groups, const std::set<std::string>& expanded,
                  const MacDisplayBreadcrumb::Sources& places, bool placesChanged);
  std::vector<TodayDestinationGroupCard*> cards() const { return cards_; }

 private:
  MacReceiverService& receiver_;
  std::function<void(const std::string&)> onToggle_;
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* title_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<TodayDestinationGroupCard*> cards_;
};

}  // namespace kelmora

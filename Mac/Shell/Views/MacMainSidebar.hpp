#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Shell/MacMainSidebarRules.hpp"
#include "Mac/Shell/MacMainSidebarSelection.hpp"
#include "Mac/Shell/ShellServiceRecords.hpp"

class QListWidget;
class QVBoxLayout;

namespace kelmora {

class ShellReceiver;

// The list at the left of the main window: the four sections, up to five recent shootings and a footer
// telling whether this computer receives and which iPhones are connected or paired. It keeps no state:
// refresh() rebuilds it from the receiver and the values the window passes. A choice in the list goes to
// `choose`; the shown selection comes from `selection`. Every text from a peer or a file is plain text.
// A refresh remakes the rows or the footer only when what they show changed, so the receiver's many
// changes while files arrive cost a comparison each. Main thread only; the receiver outlives the sidebar.
class MacMainSidebar : public QWidget {
  Q_OBJECT

 public:
  MacMainSidebar(ShellReceiver& receiver, std::function<MacMainSidebarSelection()> selection,
                 std::function<void(std::optional<MacMainSidebarSelection>)> choose,
                 QWidget* parent = nullptr);

  void refresh(const std::optional<std::string>& shootingDetail, bool shootingIsLive);

  QListWidget* list() const { return list_; }
  QWidget* footer() const { return footer_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // What the rows and the footer were made of.
  struct RowInputs {
    std::optional<std::string> shootingDetail;
    bool shootingIsLive = false;
    std::vector<ShellShootingSummary> recent;
    std::optional<UUID> liveSessionID;
    bool operator==(const RowInputs&) const = default;
  };
  struct FooterInputs {
    MacMainSidebarRules::ReceiveStatusLine line;
    std::vector<MacMainSidebarRules::FooterDevice> devices;
    bool operator==(const FooterInputs&) const = default;
  };

  void rebuildRows(const RowInputs& inputs);
  void rebuildFooter(const FooterInputs& inputs);
  void showSelection();
  void userChoseRow();

  ShellReceiver& receiver_;
  std::function<MacMainSidebarSelection()> selection_;
  std::function<void(std::optional<MacMainSidebarSelection>)> choose_;
  QListWidget* list_ = nullptr;
  QWidget* footer_ = nullptr;
  QVBoxLayout* footerLayout_ = nullptr;
  bool rebuilding_ = false;
  std::optional<RowInputs> shownRows_;
  std::optional<FooterInputs> shownFooter_;
};

}  // namespace kelmora

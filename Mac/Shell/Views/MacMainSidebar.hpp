#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "Mac/Shell/MacMainSidebarSelection.hpp"

class QListWidget;
class QVBoxLayout;

namespace kelmora {

class ShellReceiver;

// The list at the left of the main window: the four sections, up to five recent shootings and a footer
// telling whether this computer receives and which iPhones are connected or paired. It keeps no state:
// refresh() rebuilds it from the receiver and the values the window passes. A choice in the list goes to
// `choose`; the shown selection comes from `selection`. Every text from a peer or a file is plain text.
// Main thread only; the receiver outlives the sidebar.
class MacMainSidebar : public QWidget {
  Q_OBJECT

 public:
  MacMainSidebar(ShellReceiver& receiver, std::function<MacMainSidebarSelection()> selection,
                 std::function<void(std::optional<MacMainSidebarSelection>)> choose,
                 QWidget* parent = nullptr);

  void refresh(const std::optional<std::string>& shootingDetail, bool shootingIsLive);

  QListWidget* list() const { return list_; }
  QWidget* footer() const { return footer_; }

 private:
  void rebuildRows(const std::optional<std::string>& shootingDetail, bool shootingIsLive);
  void rebuildFooter();
  void showSelection();
  void userChoseRow();

  ShellReceiver& receiver_;
  std::function<MacMainSidebarSelection()> selection_;
  std::function<void(std::optional<MacMainSidebarSelection>)> choose_;
  QListWidget* list_ = nullptr;
  QWidget* footer_ = nullptr;
  QVBoxLayout* footerLayout_ = nullptr;
  bool rebuilding_ = false;
};

}  // namespace kelmora

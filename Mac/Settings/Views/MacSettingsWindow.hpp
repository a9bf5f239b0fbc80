#pragma once

#include <memory>

#include <QWidget>

#include "Mac/Settings/MacSettingsSection.hpp"
#include "Platform/Defaults/DefaultsObservation.hpp"
#include "Platform/Observation/Subscription.hpp"

class QListWidget;
class QVBoxLayout;

namespace kelmora {

class Defaults;
class MacReceiverService;
class Updater;

// The settings window: a sidebar of the sections and, beside it, the pane of the selected one. The
// section shown is the stored "macSettingsSection", followed live, so another window can write it and
// the open window switches at once; an unknown stored value shows General and stays stored until the
// user picks a row. Each switch builds the pane anew, so unsaved view state does not survive it. The
// Folders and iPhones rows carry counts that follow the receiver. Main thread; the receiver and the
// updater outlive the window.
class MacSettingsWindow : public QWidget {
 public:
  static constexpr const char* sectionKey = "macSettingsSection";

  MacSettingsWindow(MacReceiverService& receiver, std::shared_ptr<Updater> updater,
                    std::shared_ptr<Defaults> defaults, QWidget* parent = nullptr);
  ~MacSettingsWindow() override;

  MacSettingsSection selectedSection() const;
  QWidget* currentPane() const { return pane_; }
  QListWidget* sidebar() const { return sidebar_; }
  // 0 for sections without a count.
  int badge(MacSettingsSection section) const;

 private:
  void showStoredSection();
  void refreshBadges();
  QWidget* makePane(MacSettingsSection section);

  MacReceiverService& receiver_;
  std::shared_ptr<Updater> updater_;
  std::shared_ptr<Defaults> defaults_;
  QListWidget* sidebar_ = nullptr;
  QVBoxLayout* paneLayout_ = nullptr;
  QWidget* pane_ = nullptr;
  std::optional<MacSettingsSection> shown_;
  bool syncing_ = false;
  DefaultsObservation sectionObservation_;
  Subscription devices_;
  Subscription folders_;
};

}  // namespace kelmora

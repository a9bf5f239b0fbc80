#pragma once

#include <map>
#include <memory>

#include <QPointer>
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
// user picks a row. Unsaved view state does not survive a switch: a pane is made anew, or, for the
// Folders and iPhones panes, the one shown before is shown again when it holds nothing the user did
// (scrolled back to its top); those two follow the receiver while hidden. The Folders and iPhones rows
// carry counts that follow the receiver. Main thread; the receiver and the updater outlive the window.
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
  static bool isKeptWhileHidden(MacSettingsSection section);
  static bool holdsViewState(QWidget* pane);
  QWidget* takeKeptPane(MacSettingsSection section);
  void dropKeptPane(MacSettingsSection section);

  MacReceiverService& receiver_;
  std::shared_ptr<Updater> updater_;
  std::shared_ptr<Defaults> defaults_;
  QListWidget* sidebar_ = nullptr;
  QVBoxLayout* paneLayout_ = nullptr;
  QWidget* pane_ = nullptr;
  std::optional<MacSettingsSection> shown_;
  bool syncing_ = false;
  // Panes switched away from that are shown again instead of being made anew (see isKeptWhileHidden).
  std::map<MacSettingsSection, QPointer<QWidget>> kept_;
  DefaultsObservation sectionObservation_;
  DefaultsObservation selectedDeviceObservation_;
  Subscription devices_;
  Subscription folders_;
};

}  // namespace kelmora

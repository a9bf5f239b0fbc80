#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelmora {

class MacReceiverService;
class Updater;

// The General pane: the computer name the phones see (a draft saved on demand), whether receiving
// starts by itself, and the update settings. The draft starts as the advertised name and takes a new
// advertised name only while it is blank, so a name typed by the user is never overwritten. Saving
// stores the name through MacIdentity, then advertises it, then shows what was stored. Updates come from
// the package manager: automatic checks need a feed address, and automatic downloads are shown off and
// disabled. Main thread.
class SettingsGeneralPane : public QWidget {
 public:
  SettingsGeneralPane(MacReceiverService& receiver, std::shared_ptr<Updater> updater,
                      QWidget* parent = nullptr);

  QLineEdit* nameField() const { return nameField_; }
  QPushButton* saveButton() const { return saveButton_; }
  QLabel* genericWarning() const { return genericWarning_; }
  QCheckBox* autoReceive() const { return autoReceive_; }
  QCheckBox* autoCheck() const { return autoCheck_; }
  QCheckBox* autoDownload() const { return autoDownload_; }
  QLabel* packageManagerLine() const { return packageManagerLine_; }

  // Runs by the button and by Return in the field (Return saves even an unchanged or blank draft).
  void save();

 private:
  void refreshDraftState();

  MacReceiverService& receiver_;
  std::shared_ptr<Updater> updater_;
  QLineEdit* nameField_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QLabel* genericWarning_ = nullptr;
  QCheckBox* autoReceive_ = nullptr;
  QCheckBox* autoCheck_ = nullptr;
  QCheckBox* autoDownload_ = nullptr;
  QLabel* packageManagerLine_ = nullptr;
  Subscription advertised_;
  Subscription autoStart_;
};

}  // namespace kelmora

#pragma once

#include <QWidget>

class QPushButton;

namespace kelmora {

class MacReceiverService;

// The Advanced pane: repairing the access of this computer's TLS key (at once, restarting a running
// listener) and forgetting every paired phone (only after confirmation). It shows no outcome of its
// own. Main thread; the receiver outlives the pane.
class SettingsAdvancedPane : public QWidget {
 public:
  explicit SettingsAdvancedPane(MacReceiverService& receiver, QWidget* parent = nullptr);

  QPushButton* updateAccessButton() const { return updateAccess_; }
  QPushButton* clearPairingsButton() const { return clearPairings_; }
  // Asks, and clears on the destructive answer only (the dialog is window-modal; tests answer it).
  void confirmClearPairings();

 private:
  MacReceiverService& receiver_;
  QPushButton* updateAccess_ = nullptr;
  QPushButton* clearPairings_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;

namespace kelmora {

class Defaults;

// The Editing pane of the settings window: which Lightroom the hand-off opens, and which Adobe
// applications this computer has. The applications are looked up each time the pane comes on screen
// and on Refresh; until then each row shows an em dash. Main thread.
class AdobeExternalEditSettingsView : public QWidget {
 public:
  explicit AdobeExternalEditSettingsView(std::shared_ptr<Defaults> defaults, QWidget* parent = nullptr);

  void refreshDetected();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<Defaults> defaults_;
  QComboBox* picker_ = nullptr;
  QLabel* classic_ = nullptr;
  QLabel* desktop_ = nullptr;
  QLabel* photoshop_ = nullptr;
  bool syncing_ = false;
};

}  // namespace kelmora

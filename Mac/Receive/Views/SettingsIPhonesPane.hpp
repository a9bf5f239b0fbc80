#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "Platform/Observation/Subscription.hpp"

class QListWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace kelmora {

class Defaults;
class MacReceiverService;

// The iPhones pane of the settings window: the paired phones on the left, the selected one on the right
// (its name, the folders it may browse, its receive and fallback folders, its identifier, forgetting
// it). The selection is kept under "macSettingsSelectedDeviceID", so the main window can open the pane
// on one phone; a stored phone that is no longer paired gives way to the first one without being
// cleared. Rebuilt whenever the paired rows change. Main thread; the receiver outlives the pane.
class SettingsIPhonesPane : public QWidget {
 public:
  static constexpr const char* selectedDeviceKey = "macSettingsSelectedDeviceID";
  static constexpr const char* sectionKey = "macSettingsSection";

  SettingsIPhonesPane(MacReceiverService& receiver, std::shared_ptr<Defaults> defaults,
                      QWidget* parent = nullptr);

  // The phone shown: the stored one while it is paired, else the first; none without phones.
  std::optional<std::string> effectiveDeviceID() const;
  void rebuild();

  // "~/…" inside the home folder, else the shared one-line form (PathDisplay::shortened: "…/" and the
  // last three components of a deeper path). The settings panes and the shared-folders card all show
  // paths through this one rule.
  static std::string displayPath(const std::string& path);

 protected:
  // The main window stores the phone to show before it raises an open settings window.
  bool event(QEvent* event) override;

 private:
  QWidget* makeDetail(const struct PairedDeviceFolderRow& row);
  // The detail's parts: one folder with its open and change buttons (the preferred or the fallback
  // folder), the identifier with the forget button, and the question before forgetting.
  void addFolderLine(QVBoxLayout* receive, QWidget* detail, const std::string& deviceID, const char* titleKey,
                     const std::string& path, std::optional<std::string> note, bool warning,
                     const char* objectName, bool preferred);
  void addIdentity(QVBoxLayout* column, QWidget* detail, const PairedDeviceFolderRow& device);
  void confirmForget(const std::string& deviceID, const std::string& deviceName);

  MacReceiverService& receiver_;
  std::shared_ptr<Defaults> defaults_;
  QHBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  Subscription rows_;
  std::optional<std::string> shownDeviceID_;
};

}  // namespace kelmora

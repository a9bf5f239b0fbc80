#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QMimeData;
class QListWidget;
class QPushButton;

namespace kelmora {

class MacIPhoneDiscoveryService;
class MacToIPhoneSendService;

// The send section of the main window: the files to send (added with the open panel or by a drop),
// the phones to send to (rows that cannot receive are disabled, offline paired phones say so), the
// state of the send with its progress, and the buttons. A send refused because the phone's key changed
// offers to forget the old key right below its message. Escape cancels a running send. Text from
// phones is shown as plain text. Main thread; both models outlive the section.
class MacToIPhoneSendSection : public QWidget {
 public:
  // Asks the user for files; the real one opens a file dialog, tests give their own.
  using FileChooser = std::function<std::vector<std::filesystem::path>(QWidget* parent)>;

  MacToIPhoneSendSection(MacToIPhoneSendService& model, MacIPhoneDiscoveryService& discovery,
                         QWidget* parent = nullptr, FileChooser chooser = {});

 public:
  // What a drop of `data` does: local files go to the model, anything else (a web address) is counted
  // as an item that cannot be sent.
  void ingestDrop(const QMimeData& data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();

  MacToIPhoneSendService& model_;
  MacIPhoneDiscoveryService& discovery_;
  FileChooser chooser_;
  QListWidget* fileList_ = nullptr;
  QListWidget* phoneList_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* again_ = nullptr;
  QPushButton* forgetKey_ = nullptr;
  bool refreshing_ = false;
  Subscription modelChanges_;
  Subscription phoneChanges_;
};

}  // namespace kelmora

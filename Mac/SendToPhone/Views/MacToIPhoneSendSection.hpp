#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneSendState.hpp"
#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kelmora {

class MacIPhoneDiscoveryService;
class MacToIPhoneSendService;

namespace ReceiveWidgets {
class DashboardCard;
}

// The send section of the main window, top to bottom: the drop area (files are dropped there or chosen
// with the open panel; a refused drop's reason in orange), the chosen files with their summary and a
// remove button each, the phones grouped as available and known offline (or a card saying none was
// found), then the state of the send (a card with its progress bar while it runs, a card naming what
// was sent once it completed, the reason in red when it ended otherwise) and the one button that fits
// it: Cancel while a send runs, Send Again after a completed send, Send otherwise. A send refused because
// the phone's key changed offers to forget the old key right below its message. While a send runs the
// list cannot change: drops are refused, and choosing, clearing, removing and choosing a phone are
// disabled; Escape cancels it. Text from phones and file names is plain text.
// Main thread; both models outlive the section.
class MacToIPhoneSendSection : public QWidget {
 public:
  // Asks the user for files; the real one opens a file dialog, tests give their own.
  using FileChooser = std::function<std::vector<std::filesystem::path>(QWidget* parent)>;

  MacToIPhoneSendSection(MacToIPhoneSendService& model, MacIPhoneDiscoveryService& discovery,
                         QWidget* parent = nullptr, FileChooser chooser = {});
  ~MacToIPhoneSendSection() override;

  // What a drop of `data` on the drop area does. While a send runs it is refused (false) and nothing
  // happens; otherwise its local files go to the model in order, anything else (a web address) counted
  // as an item that cannot be sent, also when there are none, and the drop is taken (true).
  bool ingestDrop(const QMimeData& data);
  // A drag that carries file URLs is over the drop area.
  bool dropTargeted() const { return dropTargeted_; }
  // The send button can start a send: a phone is chosen, discovery still lists it and it can receive
  // now, and the model can send.
  bool canPressSend() const;
  // The progress bar's value: full when the send has fewer than 1 byte, else the share sent, held to
  // 0 … 1.
  static double progressFraction(std::int64_t transferredBytes, std::int64_t totalBytes);

 private:
  class DropArea;
  friend class DropArea;
  struct Fonts;

  // The section top to bottom, each part added to `column` in `content`.
  void buildDropArea(QWidget* content, QVBoxLayout* column, const Fonts& fonts);
  void buildFilesCard(QWidget* content, QVBoxLayout* column, const Fonts& fonts);
  void buildPhoneList(QWidget* content, QVBoxLayout* column, const Fonts& fonts);
  void buildSendState(QWidget* content, QVBoxLayout* column, const Fonts& fonts);

  void setDropTargeted(bool targeted);
  void choose();
  void refresh();
  void refreshFiles(bool running);
  void refreshPhones(bool running);
  void refreshSendControls(bool running);
  void revealSendControls();
  // Sizes the file list to its rows within what the page has left for it.
  void fitFileList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MacToIPhoneSendService& model_;
  MacIPhoneDiscoveryService& discovery_;
  FileChooser chooser_;
  bool dropTargeted_ = false;

  DropArea* dropArea_ = nullptr;
  QLabel* dropIcon_ = nullptr;
  QLabel* dropRejection_ = nullptr;
  QPushButton* choose_ = nullptr;

  ReceiveWidgets::DashboardCard* filesCard_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* breakdown_ = nullptr;
  QScrollArea* fileList_ = nullptr;
  QVBoxLayout* fileRows_ = nullptr;
  std::string shownFiles_;  // what the file rows were built from

  QVBoxLayout* phoneList_ = nullptr;
  QLabel* phoneUnavailable_ = nullptr;
  std::string shownPhones_;  // what the phone rows were built from

  // What the send controls show, so that a change of it scrolls them into view once.
  enum class ShownControls { none, running, completed, result };
  ShownControls shownControls_ = ShownControls::none;
  QScrollArea* scroll_ = nullptr;
  ReceiveWidgets::DashboardCard* statusCard_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* choosingDestination_ = nullptr;
  QLabel* progressFile_ = nullptr;
  QLabel* progressBytes_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  ReceiveWidgets::DashboardCard* completedCard_ = nullptr;
  QLabel* completedDetail_ = nullptr;
  QLabel* result_ = nullptr;
  QPushButton* forgetKey_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* again_ = nullptr;

  Subscription modelChanges_;
  Subscription phoneChanges_;
};

}  // namespace kelmora

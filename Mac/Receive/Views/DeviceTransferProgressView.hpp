#pragma once

#include <string>

#include <QWidget>

#include "Mac/Receiver/InboundTransferProgress.hpp"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace kelmora {

// The card of the file being received from the selected iPhone: its name (a Live Photo marked), the
// percentage, a bar, the bytes of the total, the average speed and the folder it goes to; read to
// assistive technology as one sentence. A value view: each progress value changes its texts and bar in
// place, and a part the value leaves out (the speed before it is known) is not there. Main thread.
class DeviceTransferProgressView : public QWidget {
 public:
  DeviceTransferProgressView(const InboundTransferProgress& progress, const std::string& destinationName,
                             QWidget* parent = nullptr);

  void setProgress(const InboundTransferProgress& progress, const std::string& destinationName);

  // Received over announced, capped at 1; 0 for an announced size of 0.
  static double fraction(const InboundTransferProgress& progress);
  // The fraction in percent, halves away from zero: 199 of 200 bytes reads "100%".
  static std::string percentLabel(const InboundTransferProgress& progress);
  static std::string bytesLabel(const InboundTransferProgress& progress);
  static std::string accessibilityText(const InboundTransferProgress& progress);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_ = nullptr;
  QHBoxLayout* bottom_ = nullptr;
  QLabel* live_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* bytes_ = nullptr;
  QLabel* speed_ = nullptr;
  QLabel* destination_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <string>

#include <QWidget>

#include "Mac/Receiver/InboundTransferProgress.hpp"

namespace kelmora {

// The card of the file being received from the selected iPhone: its name (a Live Photo marked), the
// percentage, a bar, the bytes of the total, the average speed and the folder it goes to; read to
// assistive technology as one sentence. A value view, rebuilt with each progress value. Main thread.
class DeviceTransferProgressView : public QWidget {
 public:
  DeviceTransferProgressView(const InboundTransferProgress& progress, const std::string& destinationName,
                             QWidget* parent = nullptr);

  // Received over announced, capped at 1; 0 for an announced size of 0.
  static double fraction(const InboundTransferProgress& progress);
  // The fraction in percent, halves away from zero: 199 of 200 bytes reads "100%".
  static std::string percentLabel(const InboundTransferProgress& progress);
  static std::string bytesLabel(const InboundTransferProgress& progress);
  static std::string accessibilityText(const InboundTransferProgress& progress);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelmora

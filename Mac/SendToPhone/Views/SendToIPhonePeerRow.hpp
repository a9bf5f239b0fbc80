#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <string>

#include "Mac/SendToPhone/MacAvailableIPhone.hpp"

class QLabel;

namespace kelmora {

// One selectable phone of the send section's list: its name, whether it is nearby or known (and offline),
// a check mark while it is the chosen phone. A disabled row (an offline phone, or any row while a send
// runs) cannot be pressed; the chosen phone keeps its check mark then. For assistive technology it is a
// button named by the phone, with the presence and selection as its value and a hint that says whether
// it can be chosen. The phone's name is plain text. Main thread.
class SendToIPhonePeerRow : public QAbstractButton {
 public:
  SendToIPhonePeerRow(const MacAvailableIPhone& phone, bool selected, bool enabled,
                      std::function<void()> onSelect, QWidget* parent = nullptr);

  // "nearby" for a phone not paired with this computer, "known" for a paired one, online or not.
  static std::string presenceLabel(MacAvailableIPhone::Presence presence);
  // The presence, then "offline" for a paired phone not on the network, then "selected", joined by ", ".
  static std::string accessibilityValue(MacAvailableIPhone::Presence presence, bool selected);

  const std::string& installationID() const { return installationID_; }
  bool isChosen() const { return selected_; }
  QString accessibilityValue() const;
  QString accessibilityHint() const;
  // The colour the selection mark is drawn in: the accent while chosen, else the secondary colour at
  // 0.8 opacity when the row can be pressed and 0.4 when it cannot.
  QColor markColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyEnabledStyle();
  QPalette activePalette() const;

  std::string installationID_;
  MacAvailableIPhone::Presence presence_;
  bool selected_;
  QWidget* card_ = nullptr;
  QLabel* name_ = nullptr;
};

}  // namespace kelmora

#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>

namespace kelmora {

// One dashboard row's tile (196 × 66): the iPhone symbol, the name on one line cut at its end, and a
// status dot and text (connected beats waiting for the allowance beats waiting for the code beats
// offline). `awaitingAllowance`: a pairing phone typed the right code and waits for Allow on this
// computer. Clicking selects the row.
class ReceiveDeviceTile : public QAbstractButton {
 public:
  ReceiveDeviceTile(const std::string& name, bool selected, bool connected, bool pairing,
                    bool awaitingAllowance, std::function<void()> onSelect, QWidget* parent = nullptr);

  static std::string statusKey(bool connected, bool pairing, bool awaitingAllowance = false);
  QString statusText() const { return status_; }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QString status_;
  bool selected_;
  bool connected_;
  bool pairing_;
};

// The dashed tile (152 × 66) that starts pairing a new iPhone.
class AddDeviceTile : public QAbstractButton {
 public:
  AddDeviceTile(std::function<void()> action, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelmora

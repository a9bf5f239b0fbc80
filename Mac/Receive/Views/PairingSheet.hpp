#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelmora {

// The sheet that shows the six-digit code of the phone waiting to be paired, the phone's name and a
// refuse button (also Escape). It shows what it is given: the window hands it the receiver's code and
// name at every change, so a new code replaces the shown one at once and a code that went away shows
// "————" until the window closes the sheet. Refusing, Escape and closing the sheet reject the dialog;
// the window then refuses the pending pairing. Main thread only.
class PairingSheet : public QDialog {
 public:
  explicit PairingSheet(QWidget* parent = nullptr);

  void setCode(const std::optional<std::string>& code, const std::optional<std::string>& peerHint);

  // The code as shown: the receiver's code unchanged, or four em dashes when there is none.
  static std::string formattedSAS(const std::optional<std::string>& code);

  QLabel* codeLabel() const { return code_; }
  QLabel* peerLabel() const { return peer_; }
  QPushButton* refuseButton() const { return refuse_; }

 private:
  QLabel* code_ = nullptr;
  QLabel* peer_ = nullptr;
  QPushButton* refuse_ = nullptr;
};

// The short help shown when the user asks to connect a phone while none waits for a code; "Done" (also
// Return) accepts it. Main thread only.
class PairingHelpSheet : public QDialog {
 public:
  explicit PairingHelpSheet(QWidget* parent = nullptr);
};

}  // namespace kelmora

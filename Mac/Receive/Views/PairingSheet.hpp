#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelmora {

// The sheet that shows the six-digit code of the phone waiting to be paired, the phone's name, "Refuse"
// (also Escape) and "Allow" (the default button). A phone can work the code out by itself, so nothing
// pairs until the user allows it here. The sheet shows what it is given: the window hands it the
// receiver's code, name, allowance and wrong-code notice at every change, so a new code replaces the
// shown one at once (and asks for the allowance again) and a code that went away shows "————" until a
// new code comes or the window closes the sheet. A click meant for the code on screen must not land on
// a code that has just replaced it: the window says when Allow waits and when the code on screen belongs
// to another request than the one shown before, which the sheet then says in a line of its own. Allow
// leaves the dialog open; the window passes `shownCode` on. Refusing, Escape and closing the sheet
// reject the dialog; the window then refuses the pending pairing. While the sheet is on screen a line
// that appears or goes (the swap, the allowance, a wrong code) changes its height above the buttons: the
// sheet grows or shrinks at its top, so Refuse and Allow stay where the pointer aims. Main thread only.
class PairingSheet : public QDialog {
 public:
  explicit PairingSheet(QWidget* parent = nullptr);

  void setCode(const std::optional<std::string>& code, const std::optional<std::string>& peerHint);
  // Whether the shown code's pairing is allowed already, and the refusal of a wrong code, if any.
  void setConsent(bool allowed, const std::optional<std::string>& wrongCodeNotice);
  // Whether Allow waits (its code has just appeared), and whether the code on screen belongs to another
  // request than the one the sheet showed before. A new sheet waits until told otherwise.
  void setHold(bool allowHeld, bool requestReplaced);

  // The code on screen, for the allowance: what the user saw when they clicked; empty when none.
  const std::string& shownCode() const { return shownCode_; }

  // The code as shown: the receiver's code unchanged, or four em dashes when there is none.
  static std::string formattedSAS(const std::optional<std::string>& code);

  QLabel* codeLabel() const { return code_; }
  QLabel* peerLabel() const { return peer_; }
  QPushButton* refuseButton() const { return refuse_; }
  QPushButton* allowButton() const { return allow_; }
  QLabel* allowedLabel() const { return allowed_; }
  QLabel* noticeLabel() const { return notice_; }
  // The line that says another request replaced the code shown before; hidden until that happens.
  QLabel* changedLabel() const { return changed_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateAllowButton();
  void updateChangedLine();

  QLabel* code_ = nullptr;
  QLabel* peer_ = nullptr;
  QLabel* allowed_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* changed_ = nullptr;
  QPushButton* refuse_ = nullptr;
  QPushButton* allow_ = nullptr;
  std::string shownCode_;
  std::string peerHint_;
  bool isAllowed_ = false;
  bool allowHeld_ = true;
  bool replaced_ = false;
};

// The short help shown when the user asks to connect a phone while none waits for a code; "Done" (also
// Return) accepts it. Main thread only.
class PairingHelpSheet : public QDialog {
 public:
  explicit PairingHelpSheet(QWidget* parent = nullptr);
};

}  // namespace kelmora

#pragma once

#include <QDialog>

#include "Platform/Observation/Subscription.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelmora {

class MacReceiverService;

// The first-run sheet that asks for the name the phones see. The field starts with the advertised name
// and holds at most 64 user-perceived characters (longer text, typed or pasted, is cut at once); a
// generic model name is only warned about. Continue (also Return; always enabled) stores the name
// through MacIdentity, which marks it confirmed, advertises it and closes the sheet. There is no
// cancel. Main thread; the receiver outlives the sheet.
class MacDisplayNameSetupSheet : public QDialog {
 public:
  static constexpr int maximumCharacters = 64;

  explicit MacDisplayNameSetupSheet(MacReceiverService& receiver, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return field_; }
  QLabel* genericWarning() const { return warning_; }
  QPushButton* continueButton() const { return continue_; }

  // `text` cut to its first `maximum` grapheme clusters.
  static QString firstCharacters(const QString& text, int maximum);

 protected:
  // Escape does not dismiss it; the name is asked again at the next appearance if the window system
  // closes it some other way.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Follows its window: a move or resize of the window centres the sheet over it again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void draftChanged();
  void confirm();
  void centreOverWindow();

  MacReceiverService& receiver_;
  QLineEdit* field_ = nullptr;
  QLabel* warning_ = nullptr;
  QPushButton* continue_ = nullptr;
};

}  // namespace kelmora

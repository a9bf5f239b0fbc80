#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace kelmora {

// The number field beside a white-balance slider: it shows the slider's value as text and lets the user
// type one instead. Return and leaving the field both commit (Return is taken by the field, so in a
// sheet it never also presses the sheet's default button); a text that does not read as a number in
// `range` (the unit may be typed with it) stays as typed and shows the invalid note, an accepted value is
// rewritten in `format` and handed to `onValue` as parsed (not snapped to the slider's step). The owner
// rewrites the text whenever its slider moves. Main thread only.
class ShootingBalanceField : public QWidget {
 public:
  struct Configuration {
    std::string title;  // the slider's title, already looked up
    double lower = 0;
    double upper = 0;
    std::string unit;  // "K" for temperature, empty for tint
    std::function<std::string(double)> format;
  };

  explicit ShootingBalanceField(Configuration configuration, QWidget* parent = nullptr);

  std::function<void(double)> onValue;

  // The owner's text; clears the invalid note, as a slider move does.
  void setText(const std::string& text);
  std::string text() const;
  bool invalid() const { return invalid_; }
  QLineEdit* lineEdit() const { return edit_; }
  QLabel* invalidNote() const { return note_; }

  // What Return and leaving the field run.
  void commit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setInvalid(bool invalid);

  Configuration configuration_;
  QLineEdit* edit_ = nullptr;
  QLabel* note_ = nullptr;
  bool invalid_ = false;
};

}  // namespace kelmora

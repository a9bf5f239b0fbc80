#pragma once

#include <functional>
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kelmora {

// The sheet that names a new live group. Create (the default button) stays disabled while the name is
// blank; it closes the sheet and hands the name trimmed of white space to `onCreate`. Cancel closes it
// without calling anything. Opens with an empty name; window-modal; deletes itself when closed.
class ShootingGroupMenuSheet : public QDialog {
  Q_OBJECT

 public:
  ShootingGroupMenuSheet(QWidget* parent, std::function<void(const std::string& name)> onCreate);

  QLineEdit* nameField() const { return name_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  std::function<void(const std::string& name)> onCreate_;
  QLineEdit* name_;
  QPushButton* create_;
  QPushButton* cancel_;
};

}  // namespace kelmora

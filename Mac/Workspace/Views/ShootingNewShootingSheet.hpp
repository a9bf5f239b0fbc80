#pragma once

#include <functional>
#include <set>
#include <string>

#include <QDialog>

#include "Shared/Foundation/Date.hpp"

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace kelmora {

// The sheet that names and dates a new shooting for photos being transferred. Create (the default
// button, so Return confirms) stays disabled while the name is blank; it closes the sheet and hands
// the name as typed, the date and the photos to `onCreate`. Cancel only closes; Escape does nothing,
// so a half-typed name is not lost by a stray key. Window-modal over its parent; deletes itself when
// closed. Main thread.
class ShootingNewShootingSheet : public QDialog {
  Q_OBJECT

 public:
  using OnCreate =
      std::function<void(const std::string& name, const Date& date, const std::set<std::string>& photoIDs)>;

  // `date` is the moment offered: its day is shown and edited, its time of day is kept.
  ShootingNewShootingSheet(QWidget* parent, std::set<std::string> photoIDs, Date date, OnCreate onCreate);

  QLineEdit* nameField() const { return name_; }
  QDateEdit* dateField() const { return date_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The date the sheet would hand over now.
  Date chosenDate() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void confirm();

  std::set<std::string> photoIDs_;
  Date offered_;
  OnCreate onCreate_;
  QLineEdit* name_;
  QDateEdit* date_;
  QPushButton* create_;
  QPushButton* cancel_;
};

}  // namespace kelmora

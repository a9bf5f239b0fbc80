#include "Mac/Shell/Views/QuitQuestion.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Shell/ShellQuit.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"

namespace kelmora {

QuitQuestion::QuitQuestion(ShellQuit& quit, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), quit_(quit), window_(std::move(window)) {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { commitData(manager); });
  }
}

QuitQuestion::~QuitQuestion() {
  if (question_) question_->deleteLater();
}

bool QuitQuestion::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) {
    return QObject::eventFilter(watched, event);
  }
  // A quit already under way ends the event loop itself once its work has ended.
  if (quit_.ending()) return true;
  return ask();
}

QMessageBox* QuitQuestion::makeQuestion(QWidget* parent) {
  auto* box = new QMessageBox(parent);
  keepRoomForTitle(*box);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("quitQuestion");
  box->setIcon(QMessageBox::Warning);
  box->setText(toQString(L::text("mac.quit.title")));
  box->setInformativeText(toQString(quit_.question()));
  box->setTextFormat(Qt::PlainText);
  QPushButton* anyway =
      box->addButton(toQString(L::text("mac.quit.quit_anyway")), QMessageBox::DestructiveRole);
  anyway->setObjectName("quitAnyway");
  QPushButton* keep = box->addButton(toQString(L::text("mac.quit.keep_working")), QMessageBox::RejectRole);
  keep->setObjectName("keepWorking");
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  return box;
}

bool QuitQuestion::ask() {
  if (quit_.running().empty()) return false;
  if (question_) {
    question_->raise();
    question_->activateWindow();
    return true;
  }
  QWidget* parent = window_ ? window_() : nullptr;
  QMessageBox* box = makeQuestion(parent);
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
    if (button == nullptr || button->objectName() != "quitAnyway") return;
    box->close();
    quit_.endWorkThenFinish();
    // The work can take seconds to end (an image being encoded is finished first): the windows go now, so
    // the quit shows at once and nothing is left on screen offering work that is already ending.
    hideWindows();
  });
  question_ = box;
  follow(box, [this, box] {
    box->close();
    quit_.endWorkThenFinish();
    hideWindows();
  });
  box->open();
  return true;
}

void QuitQuestion::follow(QMessageBox* box, std::function<void()> goAhead) {
  auto update = [this, box = QPointer<QMessageBox>(box), goAhead = std::move(goAhead)] {
    updateQueued_ = false;
    if (!box || !box->isVisible() || quit_.ending()) return;
    if (quit_.running().empty()) {
      following_.clear();
      goAhead();
      return;
    }
    const QString text = toQString(quit_.question());
    if (box->informativeText() != text) box->setInformativeText(text);
  };
  // A change is told before all its parts are set (the conversion's list before its progress): the text
  // is made on the next turn, from what stands then.
  following_ = quit_.follow([this, update] {
    if (updateQueued_) return;
    updateQueued_ = true;
    QTimer::singleShot(0, this, update);
  });
  connect(box, &QObject::destroyed, this, [this] { following_.clear(); });
}

void QuitQuestion::hideWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->hide();
  }
}

void QuitQuestion::commitData(QSessionManager& manager) {
  if (quit_.ending() || quit_.running().empty()) return;
  // The session ends either way unless the user keeps working here; without a chance to ask, the work
  // ends as a quit ends it.
  if (manager.allowsInteraction()) {
    QWidget* parent = window_ ? window_() : nullptr;
    QMessageBox* box = makeQuestion(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    bool nothingLeft = false;
    follow(box, [box, &nothingLeft] {
      nothingLeft = true;
      box->done(QMessageBox::Ok);
    });
    box->exec();
    following_.clear();
    const bool keep = !nothingLeft &&
                      (box->clickedButton() == nullptr || box->clickedButton()->objectName() != "quitAnyway");
    delete box;
    manager.release();
    if (keep) {
      manager.cancel();
      return;
    }
  }
  quit_.endWorkThenFinish();
}

}  // namespace kelmora

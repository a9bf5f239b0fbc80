/*
 * Finds the main window by scanning the application's top-level widgets afresh on each request, so
 * no pointer to a closed window is kept. reveal() brings a found window forward; without one it
 * runs the action stored by setOpenMain() and scans again from a zero timer. That action is the
 * only state kept here.
 */
#include "Mac/Shell/Views/MainWindowDirector.hpp"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora::MainWindowDirector {

namespace {

// A static inside the function is built on first use, so a caller running during static
// initialisation still finds it constructed.
std::function<void()>& openMainAction() {
  static std::function<void()> action;
  return action;
}

// Windows that could never be the main window: dialogs, tool and popup windows.
bool isPanel(const QWidget* widget) {
  if (qobject_cast<const QDialog*>(widget) != nullptr) {
    return true;
  }
  Qt::WindowType type = widget->windowType();
  return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool || type == Qt::Popup ||
         type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Drawer;
}

void activateApplication() {
  if (QWidget* active = QApplication::activeWindow()) {
    active->activateWindow();
  }
}

}  // namespace

void setOpenMain(std::function<void()> openMain) {
  openMainAction() = std::move(openMain);
}

bool hasOpenMain() {
  return static_cast<bool>(openMainAction());
}

QWidget* existingMainWindow() {
  const QString product = QString::fromUtf8(AppBrand::name.data(), static_cast<int>(AppBrand::name.size()));
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // A minimised window counts even while hidden, since bringWindowForward() can restore it; any
    // other hidden window is passed over.
    if (widget->isHidden() && !widget->isMinimized()) {
      continue;
    }
    if (isPanel(widget)) {
      continue;
    }
    if (widget->objectName() == QLatin1String("main") || widget->windowTitle() == product) {
      return widget;
    }
  }
  return nullptr;
}

void reveal() {
  if (QWidget* window = existingMainWindow()) {
    bringWindowForward(window);
    return;
  }
  // An empty action is skipped, as calling an empty std::function would throw.
  if (const auto& open = openMainAction()) {
    open();
  }
  activateApplication();
  // The scene may only appear on the next turn; one more look then, never repeated.
  QTimer::singleShot(0, [] {
    if (QWidget* window = existingMainWindow()) {
      bringWindowForward(window);
    }
    activateApplication();
  });
}

}  // namespace kelmora::MainWindowDirector

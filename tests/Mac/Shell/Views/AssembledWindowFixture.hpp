#pragma once

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

#include <memory>

#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora::test {

// The main window as the application assembles it (its menus and shortcuts, the workspace built from the
// application's panes) over the real receiver adapter and the fixture's shooting, at a size of the test's
// choosing: the smallest screens the application is used on show what a large one hides.
struct AssembledWindow : WorkspaceShootingFixture {
  std::unique_ptr<MacMainWindow> window;

  explicit AssembledWindow(QSize size = QSize(1180, 760), MacMainWindowModel::Environment environment = {}) {
    environment.defaults = defaults;
    window = std::make_unique<MacMainWindow>(
        *adapter, std::make_shared<PlaceholderIPhoneDiscovery>(), std::make_shared<PlaceholderIPhoneSend>(),
        std::move(environment), nullptr, std::make_shared<ShootingLiveViewPanes>());
    window->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    window->refreshNow();
  }
  ~AssembledWindow() { window.reset(); }

  ImageCaptureBackgroundShootingService& model() { return *adapter->workspaceModel(); }
  const ShootingWorkspaceTopics& topics() { return adapter->workspaceAssembly()->topics(); }

  // Runs the window's refreshes and the main queue until `done` holds.
  template <class P>
  bool until(P done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return settle(
        [&] {
          window->refreshNow();
          QApplication::processEvents();
          return done();
        },
        limit);
  }
  // Opens `shooting` in the shooting section and waits for its workspace.
  bool openShooting(const UUID& shooting) {
    if (!adapter->openLiveShootingHistory(shooting)) return false;
    window->model().showMainSection(MacMainMode::shooting);
    // The shooting's panel acts on the shooting's published status, which follows the opening a turn later.
    return until([&] {
      return window->workspaceHost() != nullptr && window->workspaceHost()->isVisible() &&
             adapter->live().status().openedLiveStatus->has_value();
    });
  }
  QAction* menuAction(const QKeySequence& keys) {
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
      if (action->shortcut() == keys) return action;
    }
    return nullptr;
  }
  // The viewer of the open workspace (its classes have no meta-object, so findChild<> cannot find it).
  ShootingViewerArea* viewer() {
    ShootingWorkspaceHost* host = window->workspaceHost();
    if (host == nullptr) return nullptr;
    for (QWidget* widget : host->findChildren<QWidget*>()) {
      if (auto* area = dynamic_cast<ShootingViewerArea*>(widget)) return area;
    }
    return nullptr;
  }
  // The message box the window shows now, if any.
  QMessageBox* shownAlert() {
    for (auto* box : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<QMessageBox*>(box); found != nullptr && found->isVisible()) return found;
    }
    for (auto* found : window->findChildren<QMessageBox*>()) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }
  // A photograph after the turns in which new widgets of a shown parent show.
  void shoot(QWidget& widget, const std::string& name) {
    for (int turn = 0; turn < 3; ++turn) {
      MainQueue::runUntilIdle();
      QApplication::processEvents();
    }
    saveScreenshot(widget, name);
  }
};

}  // namespace kelmora::test

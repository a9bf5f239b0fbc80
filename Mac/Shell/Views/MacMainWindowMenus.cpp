// The window's menu bar: the file, edit, view, window and help menus, with the edit menu's undo and redo
// named after the step they take, the sections' shortcuts and the update check's answer.
#include "Mac/Shell/Views/MacMainWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Shell/MacMainMode.hpp"
#include "Mac/Shell/MacSparkleController.hpp"
#include "Mac/Shell/Views/AboutBox.hpp"
#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Platform/Updater/Updater.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

QString text(std::string_view key) {
  return toQString(L::text(key));
}

struct SectionCommand {
  std::string_view titleKey;
  Qt::Key key;
  MacMainMode mode;
};

constexpr std::array<SectionCommand, 4> kSectionCommands{{
    {"mac.mode.receive", Qt::Key_1, MacMainMode::receive},
    {"mac.send_to_iphone.section", Qt::Key_2, MacMainMode::send},
    {"mac.mode.shooting", Qt::Key_3, MacMainMode::shooting},
    {"mac.mode.image_convert", Qt::Key_4, MacMainMode::imageConvert},
}};

}  // namespace

void MacMainWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  // The file menu offers no command for a new window: the main window exists once.
  QMenu* file = bar->addMenu(text("mac.menu.file"));
  // The frontmost window, whichever it is (WindowKeyMonitor gives the same key to windows without menus).
  QAction* closeWindow = file->addAction(text("mac.menu.close_window"));
  closeWindow->setShortcut(QKeySequence::Close);
  connect(closeWindow, &QAction::triggered, this, [] {
    if (QWidget* front = QApplication::activeWindow()) front->close();
  });
  QAction* quit = file->addAction(text("mac.menu.quit"));
  quit->setShortcut(QKeySequence::Quit);
  // The application's quit request, which a quit question installed on the application sees first.
  connect(quit, &QAction::triggered, qApp,
          [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });

  buildEditMenu(bar);

  QMenu* view = bar->addMenu(text("mac.menu.view"));
  for (const SectionCommand& command : kSectionCommands) {
    QAction* action = view->addAction(text(command.titleKey));
    action->setShortcut(QKeySequence(Qt::CTRL | command.key));
    action->setShortcutContext(Qt::ApplicationShortcut);
    MacMainMode mode = command.mode;
    connect(action, &QAction::triggered, this, [mode] {
      if (QWidget* main = MainWindowDirector::existingMainWindow()) {
        bringWindowForward(main);
      }
      NotificationCenter::shared().post(
          ShowMainSectionNotification{std::string(MacMainModes::rawValue(mode))});
    });
  }
  view->addSeparator();

  QMenu* window = bar->addMenu(text("mac.menu.window"));
  QAction* openMain = window->addAction(
      toQString(L::format("mac.menu.open_main", {CatalogArgument(std::string(AppBrand::name))})));
  openMain->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  openMain->setShortcutContext(Qt::ApplicationShortcut);
  connect(openMain, &QAction::triggered, this, [] {
    MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
    MainWindowDirector::reveal();
  });

  QMenu* help = bar->addMenu(text("mac.menu.help"));
  QAction* about =
      help->addAction(toQString(L::format("mac.menu.about", {CatalogArgument(std::string(AppBrand::name))})));
  connect(about, &QAction::triggered, this, [this] { openAboutBox(this); });
  checkForUpdates_ = help->addAction(text("mac.menu.check_for_updates"));
  checkForUpdates_->setEnabled(false);
  if (updater_) {
    std::weak_ptr<Updater> weak = updater_;
    connect(checkForUpdates_, &QAction::triggered, this, [weak] {
      if (auto updater = weak.lock()) updater->checkForUpdates();
    });
    subscriptions_.push_back(
        updater_->canCheckForUpdates.subscribe([this](bool can) { checkForUpdates_->setEnabled(can); }));
    subscriptions_.push_back(updater_->lastResult.subscribe(
        [this](const std::optional<UpdateCheckResult>& result) {
          if (!result || !isVisible()) return;
          // The check at start speaks up only with news; the user's own check always gets its answer.
          if (!result->userInitiated && result->outcome != UpdateCheckResult::Outcome::updateAvailable)
            return;
          QString message = toQString(MacSparkleController::resultMessage(*result));
          auto* box = new QMessageBox(QMessageBox::Information, text("mac.menu.check_for_updates"), message,
                                      QMessageBox::Ok, this);
          keepRoomForTitle(*box);
          box->setTextFormat(Qt::PlainText);
          box->setAttribute(Qt::WA_DeleteOnClose);
          box->open();
        },
        {.skipFirst = true}));
  }
}

void MacMainWindow::buildEditMenu(QMenuBar* bar) {
  QMenu* edit = bar->addMenu(text("mac.menu.edit"));
  edit->setObjectName("editMenu");
  undo_ = edit->addAction(text("mac.menu.undo"));
  undo_->setObjectName("undo");
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_ = edit->addAction(text("mac.menu.redo"));
  redo_->setObjectName("redo");
  redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  std::weak_ptr<UndoManager> weak = undoManager_;
  connect(undo_, &QAction::triggered, this, [weak] {
    if (auto manager = weak.lock()) manager->undo();
  });
  connect(redo_, &QAction::triggered, this, [weak] {
    if (auto manager = weak.lock()) manager->redo();
  });
  subscriptions_.push_back(undoManager_->changes().subscribe([this] { refreshEditMenu(); }));
  refreshEditMenu();
  // Where desktop applications on Linux keep their settings: the last command of the edit menu.
  edit->addSeparator();
  QAction* settings = edit->addAction(text("mac.menu.settings"));
  settings->setObjectName("settings");
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settings->setShortcutContext(Qt::ApplicationShortcut);
  settings->setMenuRole(QAction::PreferencesRole);
  connect(settings, &QAction::triggered, this, [this] { model_->openSettings(); });
}

void MacMainWindow::refreshEditMenu() {
  // "Undo Pick": the named step, or the bare command while nothing can be undone.
  auto title = [](std::string_view plain, std::string_view named, const std::string& name) {
    if (name.empty()) return text(plain);
    return toQString(L::format(named, {CatalogArgument(name)}));
  };
  undo_->setEnabled(undoManager_->canUndo());
  undo_->setText(title("mac.menu.undo", "mac.menu.undo_named", undoManager_->undoActionName()));
  redo_->setEnabled(undoManager_->canRedo());
  redo_->setText(title("mac.menu.redo", "mac.menu.redo_named", undoManager_->redoActionName()));
}

}  // namespace kelmora

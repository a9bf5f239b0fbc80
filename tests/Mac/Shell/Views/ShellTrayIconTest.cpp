// Guards against a tray menu without its two commands, whose "Show Kelmora" cannot bring back a main
// window the user closed (the application keeps running without one), or whose "Quit" does not quit.
#include "Mac/Shell/Views/ShellTrayIcon.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

TEST(ShellTrayIcon, ShowBringsBackAClosedMainWindowAndQuitQuits) {
  SceneRegistry& scenes = SceneRegistry::shared();
  scenes.reset();
  int built = 0;
  scenes.registerScene(SceneID::main, [&built] {
    ++built;
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Kelmora");
    return window;
  });
  MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
  int quits = 0;
  ShellTrayIcon tray({.show = [] { MainWindowDirector::reveal(); }, .quit = [&quits] { ++quits; }});

  QMenu* menu = tray.menu();
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, QStringList({"Show Kelmora", "Quit"}));

  QWidget* first = scenes.open(SceneID::main);
  ASSERT_NE(first, nullptr);
  first->close();
  QApplication::processEvents();
  EXPECT_EQ(scenes.window(SceneID::main), nullptr) << "the closed window is gone";
  tray.showAction()->trigger();
  QApplication::processEvents();
  ASSERT_NE(scenes.window(SceneID::main), nullptr);
  EXPECT_TRUE(scenes.window(SceneID::main)->isVisible());
  EXPECT_EQ(built, 2);
  EXPECT_EQ(quits, 0);
  tray.quitAction()->trigger();
  EXPECT_EQ(quits, 1);

  // The offscreen platform has no tray: nothing is shown, and the menu is still complete.
  EXPECT_EQ(tray.showIfAvailable(), QSystemTrayIcon::isSystemTrayAvailable());

  menu->popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  menu->setActiveAction(tray.showAction());
  std::filesystem::path folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(menu->grab().save(QString::fromStdString((folder / "tray-menu.png").string()), "PNG"));
  menu->hide();
  scenes.reset();
  MainWindowDirector::setOpenMain({});
}

}  // namespace
}  // namespace kelmora

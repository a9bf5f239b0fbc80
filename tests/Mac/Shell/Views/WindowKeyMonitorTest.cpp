// Guards against window keys that do not reach the frontmost window: Ctrl+W must close whichever window
// is in front, Escape the settings window and a sheet, and Escape must leave the main window open.
#include "Mac/Shell/Views/WindowKeyMonitor.hpp"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Shell/Views/SceneRegistry.hpp"

namespace kelmora {
namespace {

// The monitor filters events for the whole application and the scene registry is shared by the
// process, so both are set up and undone here to keep one test's windows and filter out of the
// next.
struct Fixture {
  WindowKeyMonitor monitor;
  Fixture() {
    SceneRegistry::shared().reset();
    qApp->installEventFilter(&monitor);
    for (SceneID scene : {SceneID::main, SceneID::settings}) {
      SceneRegistry::shared().registerScene(scene, [] {
        auto window = std::make_unique<QWidget>();
        window->resize(320, 200);
        return window;
      });
    }
  }
  ~Fixture() {
    // Runs while the monitor is still alive, because members are destroyed only after the
    // destructor's body.
    qApp->removeEventFilter(&monitor);
    SceneRegistry::shared().reset();
  }

  // Opens the scene's window and waits until it is active, so that a key sent next meets it in
  // front. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  static QWidget* front(SceneID scene) {
    QWidget* window = SceneRegistry::shared().open(scene);
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
  }
};

TEST(WindowKeyMonitor, CtrlWClosesTheFrontmostWindowAndEscapeTheSettings) {
  Fixture f;
  // QPointer turns null when its window is deleted, so the checks below can accept a closed window
  // that is either gone or merely hidden, without touching freed memory.
  QPointer<QWidget> main = Fixture::front(SceneID::main);
  QPointer<QWidget> settings = Fixture::front(SceneID::settings);

  QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(settings.isNull() || !settings->isVisible()) << "Ctrl+W closes the window in front";
  ASSERT_FALSE(main.isNull());
  EXPECT_TRUE(main->isVisible()) << "and only that one";

  // Opened anew because Ctrl+W closed the previous one, whose pointer may be null by now.
  settings = Fixture::front(SceneID::settings);
  QTest::keyClick(settings, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(settings.isNull() || !settings->isVisible()) << "Escape closes the settings window";

  main = Fixture::front(SceneID::main);
  QTest::keyClick(main, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(main.isNull());
  EXPECT_TRUE(main->isVisible()) << "Escape never closes the main window";

  auto* sheet = new QDialog(main);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QDialog> open = sheet;
  // open() returns at once, unlike exec(), so the test can go on to send the key itself.
  sheet->open();
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  QTest::keyClick(sheet, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(open.isNull() || !open->isVisible()) << "Escape closes a sheet";
  // The sheet's Escape must not carry on to the parent window beneath it.
  EXPECT_TRUE(main->isVisible());

  // Comes last because it closes the main window that the earlier steps rely on, the sheet's
  // parent included.
  main = Fixture::front(SceneID::main);
  QTest::keyClick(main, Qt::Key_W, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(main.isNull() || !main->isVisible()) << "Ctrl+W closes the main window too";
}

}  // namespace
}  // namespace kelmora

// Guards against a main window that forgets its size and place between starts, and a stored frame that
// cannot be read taking the window's default size away.
#include "Mac/Shell/Views/WindowFrameAutosave.hpp"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

struct Fixture {
  test::TempDir folder{"kelmora-frame"};
  // With no auto-flush delay the test writes the file itself, through the explicit flush() further
  // down.
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  PlaceholderReceiver receiver;

  // Each window gets the same defaults object, so what one window stores is there for the next one
  // built from this fixture. The flag is set before the window exists because the environment is
  // handed over at construction.
  std::unique_ptr<MacMainWindow> mainWindow() {
    defaults->setBool("kelmoraMacDisplayNameConfirmed", true);
    MacMainWindowModel::Environment environment;
    environment.defaults = defaults;
    return std::make_unique<MacMainWindow>(receiver, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                           std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
  }
};

TEST(WindowFrameAutosave, TheMainWindowComesBackWithItsSizeAndPlace) {
  Fixture f;
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Capped at the available screen, so an 800 by 560 screen gives 800 by 560 rather than a size
  // that cannot fit.
  QSize size(std::min(900, screen.width()), std::min(600, screen.height()));
  {
    // The inner scope destroys this window before the second is built, leaving the defaults as the
    // only link between the two.
    auto window = f.mainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(size);
    window->move(screen.topLeft() + QPoint(0, 0));
    QApplication::processEvents();
    size = window->size();  // what the window manager granted (at least the minimum size)
    window->close();
  }
  ASSERT_TRUE(f.defaults->data(WindowFrameAutosave::key("Kelmora.MainWindow")).has_value());
  ASSERT_TRUE(f.defaults->flush().has_value());

  auto reopened = f.mainWindow();
  EXPECT_EQ(reopened->size(), size) << "restored before it is shown";
  reopened->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened.get()));
  // Compared again because showing a window can resize it, which the check before show() would not
  // notice.
  EXPECT_EQ(reopened->size(), size);
}

TEST(WindowFrameAutosave, AnUnreadableFrameLeavesTheDefaultSize) {
  Fixture f;
  // Stored before the autosave is constructed, since restored() is asked straight after
  // construction and must have met these three bytes by then.
  f.defaults->setData(WindowFrameAutosave::key("Probe"), Defaults::Bytes{0x01, 0x02, 0x03});
  QWidget window;
  window.resize(420, 300);
  auto* autosave = new WindowFrameAutosave(window, f.defaults, "Probe");
  EXPECT_FALSE(autosave->restored());
  EXPECT_EQ(window.size(), QSize(420, 300));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A size other than 420 by 300 gives the window a real change to store, and processEvents() lets
  // it be handled before the stored bytes are read.
  window.resize(460, 320);
  QApplication::processEvents();
  auto stored = f.defaults->data(WindowFrameAutosave::key("Probe"));
  ASSERT_TRUE(stored.has_value());
  // Presence alone proves nothing, as the three bytes put there at the start would also satisfy
  // has_value(); only a longer value shows a replacement.
  EXPECT_GT(stored->size(), 3u) << "the unreadable frame was replaced by the window's own";
}

}  // namespace
}  // namespace kelmora

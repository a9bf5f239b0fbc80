// Guards against a main window that does not ask for the computer name on first run, asks again after
// it was confirmed, shows a name sheet that can be resized or stands off-centre, places a sheet off-centre
// once it is framed, or shows the shooting destination sheet without the real receive section.
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"
#include "Mac/Security/MacIdentity.hpp"
#include "Mac/Settings/Views/MacDisplayNameSetupSheet.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

struct Fixture {
  test::XdgSandbox sandbox;
  std::unique_ptr<MacReceiverShellAdapter> adapter;

  Fixture() {
    Defaults::closeAllDomains();
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    adapter = std::make_unique<MacReceiverShellAdapter>(std::move(options));
    MainQueue::runUntilIdle();
  }
  ~Fixture() {
    adapter.reset();
    MainQueue::runUntilIdle();
    Defaults::closeAllDomains();
  }

  std::unique_ptr<MacMainWindow> open() {
    MacMainWindowModel::Environment environment;
    environment.defaults = Defaults::standard();
    auto window =
        std::make_unique<MacMainWindow>(*adapter, std::make_shared<PlaceholderIPhoneDiscovery>(),
                                        std::make_shared<PlaceholderIPhoneSend>(), std::move(environment));
    window->resize(1100, 720);
    window->show();
    window->refreshNow();
    return window;
  }
};

TEST(MacMainWindowSettingsSheets, NameSheetOnFirstRunUntilContinueStoresTheFlag) {
  Fixture f;
  {
    auto window = f.open();
    auto* sheet = dynamic_cast<MacDisplayNameSetupSheet*>(window->visibleSheet("nameSetupSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text().toStdString(),
              f.adapter->receiverService()->advertisedDisplayName.value());
    sheet->nameField()->setText("Darkroom");
    sheet->continueButton()->click();
    QApplication::processEvents();
    window->refreshNow();
    EXPECT_EQ(window->visibleSheet("nameSetupSheet"), nullptr);
    EXPECT_FALSE(*window->model().showNameSetup);
  }
  EXPECT_EQ(Defaults::standard()->boolValue(MacIdentity::displayNameConfirmedKey), true);
  EXPECT_EQ(f.adapter->receiverService()->advertisedDisplayName.value(), "Darkroom");
  auto again = f.open();
  EXPECT_EQ(again->visibleSheet("nameSetupSheet"), nullptr);
}

// The name sheet stays centred over its window: placed once, it was left off-centre when the window
// was placed or resized after it appeared.
TEST(MacMainWindowSettingsSheets, NameSheetStaysCentredOverItsWindow) {
  Fixture f;
  auto window = f.open();
  auto* sheet = dynamic_cast<MacDisplayNameSetupSheet*>(window->visibleSheet("nameSetupSheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->height(), sheet->sizeHint().height()) << "nothing under the Continue row";
  struct Step {
    QPoint at;
    QSize size;
  };
  for (const Step& step :
       {Step{{0, 0}, {1100, 720}}, Step{{160, 90}, {1100, 720}}, Step{{160, 90}, {900, 640}}}) {
    window->move(step.at);
    window->resize(step.size);
    QApplication::processEvents();
    const QPoint off = sheet->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << step.at.x() << "," << step.at.y() << " " << step.size.width();
  }
  test::saveReceiveScreenshot(*sheet, "name-setup-sheet");
}

// The name sheet cannot be resized, with or without the generic-name warning: its height was left free,
// so a window manager framed it as a resizable window with a resize handle, a thin strip under it.
TEST(MacMainWindowSettingsSheets, NameSheetIsAsLargeAsItsContentSoNoResizeHandle) {
  Fixture f;
  auto window = f.open();
  auto* sheet = dynamic_cast<MacDisplayNameSetupSheet*>(window->visibleSheet("nameSetupSheet"));
  ASSERT_NE(sheet, nullptr);
  for (const char* name : {"Darkroom", "Debian", "Studio"}) {
    sheet->nameField()->setText(name);
    QApplication::processEvents();
    EXPECT_EQ(sheet->maximumHeight(), sheet->minimumHeight()) << name;
    EXPECT_EQ(sheet->maximumWidth(), sheet->minimumWidth()) << name;
    EXPECT_EQ(sheet->height(), sheet->sizeHint().height()) << name;
    EXPECT_EQ(sheet->width(), 440) << name;
  }
  sheet->nameField()->setText("Debian");
  QApplication::processEvents();
  EXPECT_TRUE(sheet->genericWarning()->isVisible());
  test::saveReceiveScreenshot(*sheet, "name-setup-sheet-generic");
}

// A sheet the window places is centred frame over frame once the window manager has framed it: placed
// before it was shown, on its size without title bar, it stood low by half its title bar.
TEST(MacMainWindowSettingsSheets, ASheetIsCentredOverItsWindowOnceFramed) {
  Fixture f;
  MacIdentity::confirm("Darkroom");
  auto window = f.open();
  window->move(160, 90);
  QApplication::processEvents();
  window->model().showPairingHelp.set(true);
  window->refreshNow();
  QDialog* sheet = window->visibleSheet("pairingHelpSheet");
  ASSERT_NE(sheet, nullptr);
  QApplication::processEvents();
  ASSERT_NE(sheet->frameGeometry(), sheet->geometry()) << "the platform frames no window";
  const QPoint off = sheet->frameGeometry().center() - window->frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 1) << off.x() << "," << off.y();
}

TEST(MacMainWindowSettingsSheets, DestinationSheetHostsThePaddedReceiveSection) {
  Fixture f;
  MacIdentity::confirm("Darkroom");
  auto window = f.open();
  ASSERT_EQ(window->visibleSheet("nameSetupSheet"), nullptr);
  window->model().showShootingDestination.set(true);
  window->refreshNow();
  QDialog* sheet = window->visibleSheet("destinationSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_GE(sheet->minimumWidth(), 760);
  EXPECT_GE(sheet->minimumHeight(), 560);
  auto* scroll = sheet->findChild<QScrollArea*>("destinationScroll");
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(scroll->widget()->findChild<ReceiveFromIPhoneWorkspace*>(), nullptr);
  EXPECT_EQ(scroll->widget()->layout()->contentsMargins(), QMargins(24, 24, 24, 24));
  sheet->resize(820, 600);
  QApplication::processEvents();
  test::saveReceiveScreenshot(*sheet, "shooting-destination-sheet");
  sheet->reject();
  QApplication::processEvents();
  EXPECT_FALSE(*window->model().showShootingDestination);
}

}  // namespace
}  // namespace kelmora

// Guards the Editing pane against a Lightroom choice that is not stored at once, a stored word it does
// not know that the pane overwrites on its own, and application rows that keep stale names or never
// say that nothing is installed.
#include "Mac/Adobe/Views/AdobeExternalEditSettingsView.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "Mac/Adobe/AdobeExternalEditorApps.hpp"
#include "Mac/Foundation/L.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(AdobeExternalEditSettingsView, ChoosesTheLightroomAndListsWhatIsInstalled) {
  // Declared first so that it is destroyed last, after the panes and the defaults whose file path
  // lies under its root.
  test::XdgSandbox sandbox;
  // Copied into a string because the pointer from getenv may not survive the setenv below. An
  // unset variable is remembered as empty and put back as empty, which the XDG rules treat like
  // unset.
  const std::string savedDirs = getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "";
  // Points at a folder this test never creates, so entries installed on the machine running the
  // test cannot fill the rows expected to say "not installed".
  setenv("XDG_DATA_DIRS", (sandbox.root() / "no-system").c_str(), 1);
  auto defaults = std::make_shared<Defaults>("prefs", sandbox.root() / "prefs.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  // Differs from the word the pane itself writes, "desktop", only in its capital letter, so this
  // also pins that the match is case-sensitive.
  defaults->setString(AdobeExternalEditorApps::preferenceKey, "Desktop");
  {
    AdobeExternalEditSettingsView pane(defaults);
    auto* classic = pane.findChild<QLabel*>("classicName");
    // The dash must give way to the "not installed" text after show() alone, with no click on
    // Refresh, which ties the first lookup to showing the pane.
    EXPECT_EQ(classic->text(), QString::fromUtf8("\u2014")) << "nothing looked up before it is shown";
    pane.resize(620, 420);
    pane.show();
    const QString none = QString::fromStdString(L::text("mac.settings.externalEdit.notInstalled"));
    for (const char* row : {"classicName", "desktopName", "photoshopName"}) {
      EXPECT_EQ(pane.findChild<QLabel*>(row)->text(), none) << row;
    }
    auto* picker = pane.findChild<QComboBox*>("lightroomPreference");
    EXPECT_EQ(picker->currentIndex(), 0) << "an unknown word reads as automatic";
    // Filling the picker must not write its fallback choice back: index 0 is displayed while the
    // stored word keeps its capital D.
    EXPECT_EQ(defaults->string(AdobeExternalEditorApps::preferenceKey), "Desktop") << "and stays stored";

    // Installed while the pane is open: Refresh finds it.
    const fs::path applications = sandbox.dataHome() / "applications";
    fs::create_directories(applications);
    // The temporary stream is destroyed at the end of this statement, so the entry is flushed and
    // closed before the click reads it.
    std::ofstream(applications / "com.adobe.Photoshop.desktop")
        << "[Desktop Entry]\nType=Application\nName=Adobe Photoshop 2025\nExec=/bin/true %f\n";
    // click() runs its slots before returning and no event loop turns here, so the lookup has to
    // finish within the click.
    pane.findChild<QPushButton*>("refreshDetected")->click();
    EXPECT_EQ(pane.findChild<QLabel*>("photoshopName")->text(), "Adobe Photoshop 2025");

    // Moving from index 0 to 2 is a real change, so Qt emits currentIndexChanged; it would not
    // emit activated for a change made in code.
    picker->setCurrentIndex(2);
    EXPECT_EQ(defaults->string(AdobeExternalEditorApps::preferenceKey), "desktop");
    test::saveReceiveScreenshot(pane, "settings-editing-pane");
  }
  // A second pane on the same defaults object checks the way back, from the stored "desktop" to
  // index 2.
  AdobeExternalEditSettingsView again(defaults);
  again.show();
  EXPECT_EQ(again.findChild<QComboBox*>("lightroomPreference")->currentIndex(), 2);
  setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
}

TEST(AdobeExternalEditSettingsView, ALightroomClassicInstalledUnderItsIdentifierIsShown) {
  test::XdgSandbox sandbox;
  const std::string savedDirs = getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "";
  setenv("XDG_DATA_DIRS", (sandbox.root() / "no-system").c_str(), 1);
  const fs::path applications = sandbox.dataHome() / "applications";
  fs::create_directories(applications);
  // As a compatibility-layer install of Lightroom Classic leaves it.
  std::ofstream(applications / "com.adobe.LightroomClassicCC7.desktop")
      << "[Desktop Entry]\nType=Application\nName=Adobe Lightroom Classic\nExec=/bin/true %f\n";
  auto defaults = std::make_shared<Defaults>("prefs", sandbox.root() / "prefs.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  {
    AdobeExternalEditSettingsView pane(defaults);
    pane.resize(620, 420);
    pane.show();
    EXPECT_EQ(pane.findChild<QLabel*>("classicName")->text(), "Adobe Lightroom Classic");
    // The Classic entry must fill its own row only and not count as the other Lightroom.
    EXPECT_EQ(pane.findChild<QLabel*>("desktopName")->text(),
              QString::fromStdString(L::text("mac.settings.externalEdit.notInstalled")));
    test::saveReceiveScreenshot(pane, "settings-editing-pane-lightroom-classic");
  }
  setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
}

}  // namespace
}  // namespace kelmora

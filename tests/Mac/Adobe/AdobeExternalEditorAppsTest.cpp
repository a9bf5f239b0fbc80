// Guards the search for the Adobe editors: a Lightroom Classic taken for the desktop Lightroom (or the
// other way round), one application listed twice because it was found by identifier and by name, a
// Photoshop entry that is really a Lightroom, a fallback Lightroom not reported as one, and a stored
// preference in another spelling that is read as a choice the user never made.

#include "Mac/Adobe/AdobeExternalEditorApps.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace AdobeExternalEditorApps;
using P = ShootingLightroomProduct;

// Desktop entries in the sandbox's own applications folder, and no system folder.
struct Applications {
  test::XdgSandbox sandbox;
  std::string savedDirs = getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "";
  fs::path folder = sandbox.dataHome() / "applications";
  Applications() {
    fs::create_directories(folder);
    setenv("XDG_DATA_DIRS", (sandbox.root() / "no-system").c_str(), 1);
  }
  ~Applications() { setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1); }
  void install(const std::string& id, const std::string& name) {
    std::ofstream(folder / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %f\n";
  }
  static std::vector<std::string> names(const std::vector<ResolvedApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.displayName);
    return out;
  }
};

TEST(AdobeExternalEditorApps, NothingInstalledResolvesToNoneWithThePreferencesProduct) {
  Applications apps;
  EXPECT_EQ(resolveLightroom(AdobeLightroomPreference::automatic),
            (ResolvedLightroom{std::nullopt, false, false, P::unknown}));
  EXPECT_EQ(resolveLightroom(AdobeLightroomPreference::classic),
            (ResolvedLightroom{std::nullopt, false, true, P::classic}));
  EXPECT_EQ(resolveLightroom(AdobeLightroomPreference::desktop),
            (ResolvedLightroom{std::nullopt, false, true, P::desktop}));
  EXPECT_TRUE(installedPhotoshop().empty());
}

TEST(AdobeExternalEditorApps, ClassicAndDesktopAreToldApartAndEachApplicationIsListedOnce) {
  Applications apps;
  apps.install("com.adobe.lightroomCC", "Adobe Lightroom");
  // Only its name says what it is; it also contains the desktop hints.
  apps.install("lightroom-classic-wine", "Adobe Lightroom Classic");
  apps.install("com.adobe.Photoshop", "Adobe Photoshop 2025");
  apps.install("photoshop-lightroom-bridge", "Photoshop Lightroom Bridge");
  apps.install("org.gimp.GIMP", "GNU Image Manipulation Program");

  EXPECT_EQ(Applications::names(installedClassic()), std::vector<std::string>{"Adobe Lightroom Classic"});
  // Found by identifier and by name, listed once, and first; the Classic one never. A name with
  // "Lightroom" in it counts as a Lightroom.
  EXPECT_EQ(Applications::names(installedDesktop()),
            (std::vector<std::string>{"Adobe Lightroom", "Photoshop Lightroom Bridge"}));
  EXPECT_EQ(installedDesktop().front().bundleIdentifier, "com.adobe.lightroomCC");
  EXPECT_EQ(Applications::names(installedPhotoshop()), std::vector<std::string>{"Adobe Photoshop 2025"});

  const auto automatic = resolveLightroom(AdobeLightroomPreference::automatic);
  EXPECT_EQ(automatic.product, P::classic);
  EXPECT_FALSE(automatic.usedFallback);
  const auto desktop = resolveLightroom(AdobeLightroomPreference::desktop);
  EXPECT_EQ(desktop.app->displayName, "Adobe Lightroom");
  EXPECT_FALSE(desktop.missingPreferred);

  fs::remove(apps.folder / "lightroom-classic-wine.desktop");
  const auto classic = resolveLightroom(AdobeLightroomPreference::classic);
  EXPECT_EQ(classic, (ResolvedLightroom{installedDesktop().front(), true, true, P::desktop}));
}

TEST(AdobeExternalEditorApps, ThePreferenceIsOneOfThreeExactWords) {
  test::XdgSandbox sandbox;
  Defaults defaults("prefs", sandbox.root() / "prefs.json",
                    Defaults::Options{.autoFlushDelay = std::nullopt});
  EXPECT_EQ(lightroomPreference(defaults), AdobeLightroomPreference::automatic);
  for (const char* other : {"Desktop", "CLASSIC", "", "lightroom"}) {
    defaults.setString(preferenceKey, other);
    EXPECT_EQ(lightroomPreference(defaults), AdobeLightroomPreference::automatic) << other;
  }
  setLightroomPreference(defaults, AdobeLightroomPreference::desktop);
  EXPECT_EQ(defaults.string(preferenceKey), "desktop");
  EXPECT_EQ(lightroomPreference(defaults), AdobeLightroomPreference::desktop);
}

}  // namespace
}  // namespace kelmora

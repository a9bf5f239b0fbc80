// Guards against a desktop entry that launchers cannot match to the running window (its id, its icon and
// the desktop file name the application gives Qt must all be the bundle identifier) or that starts
// something other than the installed program.
#include <QApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Mac/Shell/Views/ApplicationIcon.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {
namespace {

std::filesystem::path sourceRoot() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".");
}

std::map<std::string, std::string> readEntry(const std::filesystem::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[Desktop Entry]");
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    auto equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    if (equals == std::string::npos) continue;
    EXPECT_TRUE(keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second) << "twice: " << line;
  }
  return keys;
}

TEST(DesktopEntry, IsNamedAndIconedByTheBundleIdentifier) {
  const std::string id(AppBrand::bundleIdentifier);
  auto entry = readEntry(sourceRoot() / "resources" / "desktop" / (id + ".desktop"));
  EXPECT_EQ(entry["Type"], "Application");
  EXPECT_EQ(entry["Name"], AppBrand::name);
  EXPECT_EQ(entry["Icon"], id);
  EXPECT_EQ(entry["Exec"], "kelmora %F") << "the installed program, with the libraries to open";
  EXPECT_EQ(entry["Terminal"], "false");
  EXPECT_TRUE(entry["Categories"].ends_with(';'));

  installApplicationIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), id);
  QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 32, 48, 64, 128, 256}) {
    EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
  }
  EXPECT_TRUE(std::filesystem::exists(sourceRoot() / "resources" / "icons" / "kelmora.svg"));
}

}  // namespace
}  // namespace kelmora

// Guards against file dialogs that open in the process's working folder, forget the folder last used
// for their purpose, share one memory between purposes, or open in a remembered folder that is gone.
#include "Mac/Foundation/FileDialogFolders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(FileDialogFolders, TheLastFolderOfThePurposeThenPicturesThenHome) {
  test::XdgSandbox sandbox;
  Defaults defaults("app.kelmora.dialogs", sandbox.root() / "dialogs.json",
                    Defaults::Options{.autoFlushDelay = std::nullopt});
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "import"), sandbox.home()) << "no Pictures folder yet";
  const fs::path pictures = sandbox.home() / "Pictures";
  fs::create_directories(pictures);
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "import"), pictures);

  const fs::path card = sandbox.root() / "card" / "DCIM";
  fs::create_directories(card);
  std::ofstream(card / "IMG_0001.JPG") << "x";
  // A chosen file stands for its folder; a chosen folder for itself; a relative path is not a place.
  FileDialogFolders::remember(defaults, "import", card / "IMG_0001.JPG");
  FileDialogFolders::remember(defaults, "exportOriginals", sandbox.root() / "card");
  FileDialogFolders::remember(defaults, "convert", fs::path("relative/folder"));
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "import"), card);
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "exportOriginals"), sandbox.root() / "card");
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "convert"), pictures);

  // The card is taken out: its dialogs fall back to Pictures.
  fs::remove_all(sandbox.root() / "card");
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "import"), pictures);
  EXPECT_EQ(FileDialogFolders::startFolder(defaults, "exportOriginals"), pictures);
}

}  // namespace
}  // namespace kelmora

// Guards against a destination answer that stores a folder which cannot be written, stores anything for
// "beside the originals", or loses the chosen folder for the next run.
#include "Mac/Conversion/ImageConvertExportDestinationPrompt.hpp"

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace Prompt = ImageConvertExportDestinationPrompt;
using Kind = ImageConvertDestinationStore::Kind;

// Takes one defaults store through three answers in turn: beside the originals, a folder that does
// not exist, and a folder that does. The store is read back after each answer, so the test sees
// both what the caller gets and what is left for the next run. The order matters, because the
// first two checks need a store in which no folder has been saved yet.
TEST(ImageConvertExportDestinationPrompt, KeepsOnlyAFolderThatCanBeWritten) {
  test::TempDir dir("kelmora-destination");
  Defaults defaults("app.kelmora", dir / "defaults.json", Defaults::Options{.autoFlushDelay = std::nullopt});

  EXPECT_EQ(Prompt::resolveConfirmed(Prompt::Choice::besideOriginal(), Kind::standalone, defaults),
            (Prompt::Resolved{ImageConvertDestinationMode::besideOriginal, std::nullopt}));
  EXPECT_FALSE(ImageConvertDestinationStore::load(defaults, Kind::standalone).folderPathHint);

  // The folder is not created before this call, so no result comes back and the store must still
  // hold no folder.
  EXPECT_FALSE(Prompt::resolveConfirmed(Prompt::Choice::inFolder(dir / "gone"), Kind::standalone, defaults));
  EXPECT_FALSE(ImageConvertDestinationStore::load(defaults, Kind::standalone).folderPathHint);

  std::filesystem::create_directories(dir / "out");
  auto resolved = Prompt::resolveConfirmed(Prompt::Choice::inFolder(dir / "out"), Kind::standalone, defaults);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->mode, ImageConvertDestinationMode::chosenFolder);
  EXPECT_EQ(resolved->folder, dir / "out");
  // Goes through the defaults instead of the resolved value, which shows that the choice was
  // really saved.
  auto restored = ImageConvertDestinationStore::restoreFolderAccess(defaults, Kind::standalone);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->urlForWriting(), dir / "out");
  // Each kind has its own entry: saving for standalone must not fill in shooting.
  EXPECT_FALSE(ImageConvertDestinationStore::load(defaults, Kind::shooting).folderPathHint);
}

}  // namespace
}  // namespace kelmora

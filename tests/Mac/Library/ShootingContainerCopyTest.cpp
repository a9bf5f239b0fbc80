// Guards the staged container copy: names from shooting.json never reach outside Originals, symbolic
// links are never followed into the library, a failed swap or re-identification puts the old container
// back, and a reported copy streams, counts and stops where it is told to.
#include "Mac/Library/ShootingContainerCopy.hpp"

#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

LiveShootingPhoto photo(const std::string& committed, std::optional<std::string> paired = std::nullopt) {
  LiveShootingPhoto p;
  p.photoID = committed;
  p.committedName = committed;
  p.pairedCommittedName = std::move(paired);
  if (p.pairedCommittedName) p.mediaType = ShootingMediaType::livePhoto;
  return p;
}

struct CopyWorld {
  test::TempDir dir;
  fs::path source = dir / "source";
  fs::path library = dir / "Lib.kelmoralibrary";
  LiveShootingSession session;

  CopyWorld() {
    session.sessionID = UUID::random();
    session.photos = {photo("a.jpg", std::string("a.mov")), photo("link.jpg"),
                      photo("gone.jpg", std::string(""))};
    test::writeText(source / "Originals" / "a.jpg", "still");
    test::writeText(source / "Originals" / "a.mov", "video!");
    test::writeText(dir / "secret.txt", "private");
    fs::create_symlink(dir / "secret.txt", source / "Originals" / "link.jpg");
    test::writeText(source / "Thumbnails" / "a.jpg", "t");
    test::writeText(source / "OverviewThumbnails" / "o.jpg", "o");
    test::writeText(source / "Versions" / "a" / "v1.jpg", "v");
    fs::create_directories(dir / "outside");
    fs::create_directories(source / "Edits");
    fs::create_directories(source / "Trash");
    test::writeText(dir / "outside" / "key", "ssh");
    fs::create_directory_symlink(dir / "outside", source / "Edits" / "linked");
    fs::create_symlink(dir / "secret.txt", source / "Trash" / "x.jpg");
  }
  fs::path container() const { return library / "Shootings" / session.sessionID.string(); }
};

TEST(ShootingContainerCopy, OriginalNamesSkipUnsafeAndEmptyNames) {
  CopyWorld world;
  world.session.photos.insert(world.session.photos.begin() + 2, photo("../secret.txt", std::string("..")));
  EXPECT_EQ(ShootingContainerCopy::originalNames(world.session),
            (std::vector<std::string>{"a.jpg", "a.mov", "link.jpg", "gone.jpg"}));
}

TEST(ShootingContainerCopy, StagedCopyReplacesTheOldContainerWithoutFollowingLinks) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  test::writeText(
      world.library / "Shootings" / (std::string(".migrating-") + world.session.sessionID.string()) / "junk",
      "x");

  const auto result =
      ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
  ASSERT_TRUE(result) << static_cast<int>(result.error());
  EXPECT_EQ(*result, world.container());
  const fs::path c = world.container();
  EXPECT_EQ(test::readText(c / "Originals" / "a.jpg"), "still");
  EXPECT_EQ(test::readText(c / "Originals" / "a.mov"), "video!");
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Originals" / "link.jpg")));
  EXPECT_FALSE(fs::exists(world.library / "Shootings" / "secret.txt"));
  EXPECT_EQ(test::readText(c / "Thumbnails" / "o.jpg"), "o");
  EXPECT_EQ(test::readText(c / "Versions" / "a" / "v1.jpg"), "v");
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Edits" / "linked")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(c / "Trash" / "x.jpg")));
  EXPECT_FALSE(fs::exists(c / "old.txt"));
  for (const auto& entry : fs::directory_iterator(world.library / "Shootings")) {
    EXPECT_EQ(entry.path().filename(), world.session.sessionID.string())
        << "no staging or previous folder is left";
  }
  EXPECT_TRUE(fs::exists(c / "shooting.json"));
}

TEST(ShootingContainerCopy, FailedRenameIntoPlaceRestoresTheOldContainer) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  {
    test::ScopedFileFault fault(
        {FileOperation::rename, EIO, std::string("Shootings/") + world.session.sessionID.string(), 0, 1});
    const auto result =
        ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ShootingCopyError::destinationFailed);
  }
  EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(world.library / "Shootings")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{world.session.sessionID.string()});
}

std::vector<std::string> shootingsEntries(const CopyWorld& world) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(world.library / "Shootings"))
    names.push_back(entry.path().filename().string());
  return names;
}

// The final check fails and the new copy's files cannot be removed: the old container must still come
// back in place, not stay behind under the name a later staging removes.
TEST(ShootingContainerCopy, FailedFinalCheckRestoresTheOldContainerWhenTheNewCopyCannotBeRemoved) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  const std::string final = "Shootings/" + world.session.sessionID.string() + "/";
  {
    test::ScopedFileFault unreadable({FileOperation::open, EIO, final + "shooting.json"});
    test::ScopedFileFault stuck({FileOperation::unlink, EIO, final + "Originals"});
    const auto result =
        ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ShootingCopyError::manifestRejected);
  }
  EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
  EXPECT_FALSE(fs::exists(world.container() / "shooting.json")) << "the new copy is not in place";
  EXPECT_EQ(shootingsEntries(world), std::vector<std::string>{world.session.sessionID.string()});
}

// An old container a roll back could not move back stays as .previous-<UUID> beside no container; the
// next staging must put it back, not remove it as a leftover, so that a failure there restores it.
TEST(ShootingContainerCopy, OldContainerLeftAsideIsPutBackByTheNextStaging) {
  CopyWorld world;
  test::writeText(world.container() / "old.txt", "old");
  const std::string final = "Shootings/" + world.session.sessionID.string();
  {
    // The move of the staging folder into place fails, then the move of the old container back.
    test::ScopedFileFault refused({FileOperation::rename, EIO, final, 0, 2});
    test::LogCapture log;
    const auto result =
        ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ShootingCopyError::destinationFailed);
    EXPECT_TRUE(log.contains("previous container not restored"));
  }
  {
    test::ScopedFileFault unreadable({FileOperation::open, EIO, final + "/shooting.json"});
    const auto again =
        ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library);
    ASSERT_FALSE(again);
  }
  EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
  EXPECT_EQ(shootingsEntries(world), std::vector<std::string>{world.session.sessionID.string()});
}

TEST(ShootingContainerCopy, ExistingDestinationOfAnotherSizeFailsVerification) {
  CopyWorld world;
  test::writeText(world.dir / "dest" / "Originals" / "a.jpg", "different size");
  EXPECT_EQ(ShootingContainerCopy::copyContainerContents(world.source, world.dir / "dest", {"a.jpg"}).error(),
            ShootingCopyError::verificationFailed);
  EXPECT_EQ(test::readText(world.dir / "dest" / "Originals" / "a.jpg"), "different size");
}

// The copy without progress: a file of Edits, Versions or Trash that is not copied fails it, as the
// reported copy does; a thumbnail is made again from its original, so one not copied does not.
TEST(ShootingContainerCopy, UnreportedCopyFailsOnAFileOfTheShootingButNotOnAThumbnail) {
  const struct {
    const char* file;
    const char* copy;
    bool fails;
  } cases[] = {{"Edits/a/e.json", "Edits/a/e.json", true},
               {"Versions/a/v1.jpg", "Versions/a/v1.jpg", true},
               {"Trash/t.jpg", "Trash/t.jpg", true},
               {"Thumbnails/a.jpg", "Thumbnails/a.jpg", false},
               {"OverviewThumbnails/o.jpg", "Thumbnails/o.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    test::writeText(dir / "from" / "Originals" / "a.jpg", "still");
    test::writeText(dir / "from" / c.file, "data");
    // The copy is written under a hidden name beside its own.
    test::ScopedFileFault full(
        {FileOperation::write, ENOSPC, (fs::path("to") / c.copy).parent_path().string() + "/"});
    const auto result = ShootingContainerCopy::copyContainerContents(dir / "from", dir / "to", {"a.jpg"});
    if (c.fails) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), ShootingCopyError::destinationFailed);
    } else {
      EXPECT_TRUE(result);
    }
    EXPECT_EQ(test::readText(dir / "to" / "Originals" / "a.jpg"), "still");
  }
}

// A sparse file of exactly `bytes` bytes (what `truncate -s` makes).
void sparseFile(const fs::path& path, std::int64_t bytes) {
  fs::create_directories(path.parent_path());
  test::writeText(path, "");
  ASSERT_EQ(::truncate(path.c_str(), bytes), 0);
}

TEST(ShootingContainerCopy, ReportedCopyStreamsInChunksAndCountsPresentFiles) {
  test::TempDir dir;
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.photos = {photo("big.raw"), photo("small.jpg")};
  const std::int64_t big = 3 * ShootingContainerCopy::kChunkBytes + 5;
  sparseFile(dir / "from" / "Originals" / "big.raw", big);
  test::writeText(dir / "from" / "Originals" / "small.jpg", "12345");
  test::writeText(dir / "from" / "Versions" / "p1" / "v.jpg", "vv");
  fs::create_symlink(dir / "from" / "Originals" / "small.jpg", dir / "from" / "Thumbnails");
  // Already present with the right size: counted as copied, not read again.
  test::writeText(dir / "to" / "Originals" / "small.jpg", "abcde");

  std::vector<ShootingTransferProgress> reports;
  ShootingCopyReporter reporter{[&](const ShootingTransferProgress& p) { reports.push_back(p); }, {}};
  ASSERT_TRUE(ShootingContainerCopy::copyContainerContents(
      dir / "from", dir / "to", ShootingContainerCopy::originalNames(session), &reporter));
  const std::int64_t total = big + 5 + 2;
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), (ShootingTransferProgress{0, total, 0, 3}));
  EXPECT_EQ(reports.back(), (ShootingTransferProgress{total, total, 3, 3}));
  // Four chunks of the big file while it is still the first unfinished one, then its completion.
  EXPECT_EQ(reports[1], (ShootingTransferProgress{ShootingContainerCopy::kChunkBytes, total, 0, 3}));
  EXPECT_EQ(reports[4], (ShootingTransferProgress{big, total, 0, 3}));
  EXPECT_EQ(reports[5], (ShootingTransferProgress{big, total, 1, 3}));
  EXPECT_EQ(fs::file_size(dir / "to" / "Originals" / "big.raw"), static_cast<std::uintmax_t>(big));
  EXPECT_EQ(test::readText(dir / "to" / "Originals" / "small.jpg"), "abcde");
  EXPECT_EQ(test::readText(dir / "to" / "Versions" / "p1" / "v.jpg"), "vv");
  EXPECT_FALSE(fs::exists(dir / "to" / "Thumbnails" / "small.jpg")) << "a linked folder is not followed";
}

// Thumbnails are written while the window shows the shooting; one gone between the plan and its copy
// is left out (it is made again from its original), while a vanished original still fails the copy.
TEST(ShootingContainerCopy, AThumbnailThatVanishesDuringTheCopyIsLeftOutButAnOriginalIsNot) {
  for (const bool original : {false, true}) {
    SCOPED_TRACE(original ? "original" : "thumbnail");
    test::TempDir dir;
    LiveShootingSession session;
    session.sessionID = UUID::random();
    session.photos = {photo("a.jpg"), photo("b.jpg")};
    test::writeText(dir / "from" / "Originals" / "a.jpg", "aaaa");
    test::writeText(dir / "from" / "Originals" / "b.jpg", "bbbb");
    test::writeText(dir / "from" / "Thumbnails" / "a.jpg", "ta");
    test::writeText(dir / "from" / "OverviewThumbnails" / "o.jpg", "to");
    test::writeText(dir / "from" / "Versions" / "p1" / "v.jpg", "vv");
    const fs::path vanishing =
        original ? dir / "from" / "Originals" / "b.jpg" : dir / "from" / "Thumbnails" / "a.jpg";
    bool removed = false;
    // The first report comes once the plan is made, before any file is opened.
    ShootingCopyReporter reporter{[&](const ShootingTransferProgress&) {
                                    if (!removed) removed = fs::remove(vanishing);
                                  },
                                  {}};
    const auto copied = ShootingContainerCopy::copyContainerContents(
        dir / "from", dir / "to", ShootingContainerCopy::originalNames(session), &reporter);
    ASSERT_TRUE(removed);
    if (original) {
      EXPECT_FALSE(copied);
      continue;
    }
    ASSERT_TRUE(copied);
    EXPECT_EQ(test::readText(dir / "to" / "Originals" / "a.jpg"), "aaaa");
    EXPECT_EQ(test::readText(dir / "to" / "Originals" / "b.jpg"), "bbbb");
    EXPECT_EQ(test::readText(dir / "to" / "Thumbnails" / "o.jpg"), "to");
    EXPECT_EQ(test::readText(dir / "to" / "Versions" / "p1" / "v.jpg"), "vv");
    EXPECT_FALSE(fs::exists(dir / "to" / "Thumbnails" / "a.jpg"));
  }
}

// A disk that refuses a copied file only when it is synced: the staged copy with progress must fail
// and leave the library's container as it was, or a move would remove a source whose copy is not on disk.
TEST(ShootingContainerCopy, ReportedStagedCopyFailsWhenACopiedFileCannotBeSynced) {
  for (const char* file : {"Originals/a.jpg", "Versions/a/v1.jpg"}) {
    SCOPED_TRACE(file);
    CopyWorld world;
    test::writeText(world.container() / "old.txt", "old");
    ShootingCopyReporter reporter{{}, {}};
    {
      test::ScopedFileFault refused(
          {FileOperation::fsync, EIO,
           std::string(".migrating-") + world.session.sessionID.string() + "/" + file});
      const auto result =
          ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library, &reporter);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), ShootingCopyError::destinationFailed);
    }
    EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
    EXPECT_EQ(shootingsEntries(world), std::vector<std::string>{world.session.sessionID.string()});
  }
}

TEST(ShootingContainerCopy, CancelledStagedCopyLeavesTheLibraryAsItWas) {
  CopyWorld world;
  world.session.photos.push_back(photo("big.raw"));
  sparseFile(world.source / "Originals" / "big.raw", 3 * ShootingContainerCopy::kChunkBytes);
  test::writeText(world.container() / "old.txt", "old");
  // Stops in the middle of the big file, after its first chunk.
  ShootingTransferProgress last;
  ShootingCopyReporter reporter{[&](const ShootingTransferProgress& p) { last = p; },
                                [&] { return last.bytesCopied > ShootingContainerCopy::kChunkBytes; }};
  const auto result =
      ShootingContainerCopy::stageLibraryContainer(world.session, world.source, world.library, &reporter);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ShootingCopyError::cancelled);
  EXPECT_LT(last.filesCopied, last.filesTotal);
  const fs::path staging = ShootingContainerCopy::stagingFolder(world.library, world.session.sessionID);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(test::readText(world.container() / "old.txt"), "old");
}

TEST(ShootingContainerCopy, ReplaceIdentityMovesTheContainerAndRestoresOnFailure) {
  test::TempDir dir;
  const fs::path library = dir / "Lib.kelmoralibrary";
  LiveShootingSession original;
  original.sessionID = UUID::random();
  original.name = "copy";
  original.photos = {photo("a.jpg")};
  const fs::path at = library / "Shootings" / (".migrating-" + original.sessionID.string());
  test::writeText(at / "Originals" / "a.jpg", "a");
  test::writeText(at / "shooting.json", *encodeJson(original));

  LiveShootingSession rewritten = original;
  rewritten.sessionID = UUID::random();
  const fs::path target = library / "Shootings" / rewritten.sessionID.string();
  // The target name is taken: nothing is replaced and the old record stays where it was.
  test::writeText(target / "keep.txt", "keep");
  EXPECT_EQ(ShootingContainerCopy::replaceContainerIdentity(at, library, rewritten).error(),
            ShootingCopyError::destinationFailed);
  EXPECT_EQ(test::readText(target / "keep.txt"), "keep");
  auto restored = LiveShootingSessionDecoding::decodeIfPossible(test::readText(at / "shooting.json"));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->session.sessionID, original.sessionID);
  {
    // The old record cannot be written back either: the folder keeps the new identity, which the store
    // skips under this name, so the log must say where the copy stayed.
    test::LogCapture log;
    test::ScopedFileFault refused({FileOperation::write, EIO, at.string(), 1});
    EXPECT_EQ(ShootingContainerCopy::replaceContainerIdentity(at, library, rewritten).error(),
              ShootingCopyError::destinationFailed);
    EXPECT_TRUE(log.contains("MAC LIBRARY identity restore failed"));
  }
  test::writeText(at / "shooting.json", *encodeJson(original));

  fs::remove_all(target);
  auto moved = ShootingContainerCopy::replaceContainerIdentity(at, library, rewritten);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, target);
  EXPECT_FALSE(fs::exists(at));
  EXPECT_EQ(test::readText(target / "Originals" / "a.jpg"), "a");

  EXPECT_EQ(ShootingContainerCopy::replaceContainerIdentity(dir / "nothing", library, rewritten).error(),
            ShootingCopyError::missingSession);
}

TEST(ShootingContainerCopy, MirrorReplacesEntriesAndSkipsLinks) {
  test::TempDir dir;
  test::writeText(dir / "from" / "a.jpg", "new");
  test::writeText(dir / "from" / "sub" / "b.jpg", "b");
  test::writeText(dir / "secret", "s");
  fs::create_symlink(dir / "secret", dir / "from" / "link.jpg");
  test::writeText(dir / "to" / "a.jpg", "old and longer");
  ShootingContainerCopy::mirrorThumbnails(dir / "from", dir / "to");
  EXPECT_EQ(test::readText(dir / "to" / "a.jpg"), "new");
  EXPECT_EQ(test::readText(dir / "to" / "sub" / "b.jpg"), "b");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "to" / "link.jpg")));
  ShootingContainerCopy::mirrorThumbnails(dir / "missing", dir / "elsewhere");
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(ShootingContainerCopy, RemoveStagingNeedsItsParentFolder) {
  test::TempDir dir;
  EXPECT_FALSE(ShootingContainerCopy::removeTransferStaging(dir / "Shootings" / ".migrating-x"));
  fs::create_directories(dir / "Shootings");
  EXPECT_TRUE(ShootingContainerCopy::removeTransferStaging(dir / "Shootings" / ".migrating-x"));
  test::writeText(dir / "Shootings" / ".migrating-x" / "f", "f");
  EXPECT_TRUE(ShootingContainerCopy::removeTransferStaging(dir / "Shootings" / ".migrating-x"));
  EXPECT_FALSE(fs::exists(dir / "Shootings" / ".migrating-x"));
}

TEST(ShootingContainerCopy, CompactLabelNamesTheVolumeOrTheParent) {
  const struct {
    std::optional<std::string> path;
    std::string label;
  } cases[] = {
      {"/Users/a/Pictures/Shoot", "Pictures \u00B7 Shoot"},
      {"/Shoot", "Shoot"},
      {"/Volumes/Card/Shoot", "Card"},
      {"/Volumes/Card/DCIM/Shoot", "Card \u00B7 DCIM"},
      {"/Volumes/Card", "Volumes \u00B7 Card"},
      {"/media/ana/Card/Shoot", "Card"},
      {"/run/media/ana/Card/DCIM/Shoot", "Card \u00B7 DCIM"},
      {"/mnt/nas/Shoot", "nas"},
      {"/home/ana/Pictures/Shoot/", "Pictures \u00B7 Shoot"},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingContainerCopy::compactLabel(c.path), c.label) << c.path.value_or("(none)");
  }
}

}  // namespace
}  // namespace kelmora

// Guards against a Trash that a file manager cannot restore from (no info file, a wrong or unescaped
// path in it, a name that replaces an item already trashed), against an item copied across file systems
// into the home Trash or put into a Trash folder that is a link or another user's, and against a move
// that a refusing Trash leaves half done.
#include "Platform/FileSystem/FreedesktopTrash.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/ScopedNoTrash.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void putFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The info file's Path line, as a file manager reads it to restore the item.
std::string infoPath(const fs::path& trash, const std::string& name) {
  const std::string info = readFile(trash / "info" / (name + ".trashinfo"));
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
  const auto start = info.find("\nPath=");
  if (start == std::string::npos) return {};
  return info.substr(start + 6, info.find('\n', start + 6) - start - 6);
}

TEST(FreedesktopTrash, AFolderGoesToTheHomeTrashWithAnInfoFileAndNeverOverAnItemTrashedBefore) {
  test::XdgSandbox sandbox;
  const fs::path trash = sandbox.dataHome() / "Trash";
  const fs::path folder = sandbox.home() / "Pictures" / "Shoot 1%";
  putFile(folder / "Originals" / "a.jpg", "photo");
  EXPECT_EQ(FileSystem::trashFor(folder), trash);
  EXPECT_FALSE(fs::exists(trash)) << "asking makes nothing";

  auto first = FileSystem::moveToTrash(folder);
  ASSERT_TRUE(first) << toString(first.error());
  EXPECT_EQ(*first, trash / "files" / "Shoot 1%");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(readFile(*first / "Originals" / "a.jpg"), "photo");
  EXPECT_EQ(infoPath(trash, "Shoot 1%"), (sandbox.home() / "Pictures/Shoot%201%25").string());
  EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);

  // The same name again, as a file too: "-2" beside the first, which stays as it was.
  putFile(folder / "b.jpg", "second");
  auto second = FileSystem::moveToTrash(folder);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, trash / "files" / "Shoot 1%-2");
  EXPECT_EQ(readFile(*first / "Originals" / "a.jpg"), "photo");
  putFile(sandbox.home() / "x.tar.gz", "x");
  putFile(trash / "files" / "x.tar.gz", "an item whose info file was lost");
  auto file = FileSystem::moveToTrash(sandbox.home() / "x.tar.gz");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, trash / "files" / "x.tar-2.gz");
  EXPECT_EQ(readFile(trash / "files" / "x.tar.gz"), "an item whose info file was lost");
  EXPECT_FALSE(fs::exists(trash / "info" / "x.tar.gz.trashinfo"));
}

TEST(FreedesktopTrash, ARefusingOrMissingTrashLeavesTheItemAndNothingElse) {
  test::XdgSandbox sandbox;
  const fs::path folder = sandbox.home() / "Shoot";
  putFile(folder / "a.jpg", "photo");
  {
    test::ScopedNoTrash none;
    EXPECT_EQ(FileSystem::trashFor(folder).error(), FileSystemError::unsupported);
    EXPECT_EQ(FileSystem::moveToTrash(folder).error(), FileSystemError::unsupported);
  }
  EXPECT_FALSE(fs::exists(sandbox.dataHome() / "Trash"));
  {
    // The rename itself refused: the info file claimed for it goes again.
    test::ScopedFileFault refused({FileOperation::rename, EACCES, "/files/Shoot"});
    EXPECT_EQ(FileSystem::moveToTrash(folder).error(), FileSystemError::permission);
  }
  EXPECT_EQ(readFile(folder / "a.jpg"), "photo");
  EXPECT_TRUE(fs::is_empty(sandbox.dataHome() / "Trash" / "info"));
  {
    // The info folder not made durable (its file's own sync let through): the item stays where it is,
    // where it used to move with an info file a crash could lose.
    test::ScopedFileFault unsynced({FileOperation::fsync, EIO, "/Trash/info", 1, 1});
    EXPECT_EQ(FileSystem::moveToTrash(folder).error(), FileSystemError::io);
  }
  EXPECT_EQ(readFile(folder / "a.jpg"), "photo");
  EXPECT_TRUE(fs::is_empty(sandbox.dataHome() / "Trash" / "info"));
  EXPECT_EQ(FileSystem::moveToTrash(fs::path(sandbox.home() / "gone")).error(), FileSystemError::notFound);
}

// A rename is durable only once both folders are synced: the one the item went into first, then the one
// it left, so a crash between the two finds it in both places, never in neither. The order the seam sees,
// each step noted as it strikes (error 0 lets it run). A restore syncs the same way, and its info file
// goes only after that, so a crash never leaves a trashed item that no info file describes.
TEST(FreedesktopTrash, AMoveAndARestoreSyncBothFoldersAfterTheRenameAndTheInfoFileGoesLast) {
  test::XdgSandbox sandbox;
  const fs::path trash = sandbox.dataHome() / "Trash";
  const fs::path folder = sandbox.home() / "Pictures" / "Shoot";
  putFile(folder / "a.jpg", "photo");
  putFile(sandbox.home() / "made-the-trash", "x");
  ASSERT_TRUE(FileSystem::moveToTrash(sandbox.home() / "made-the-trash"));

  std::vector<std::string> steps;
  auto noting = [&steps](FileOperation operation, const char* pathPart, const char* step) {
    return FileFault{operation, 0, pathPart, 0, -1, [&steps, step] { steps.emplace_back(step); }};
  };
  std::optional<fs::path> inTrash;
  {
    test::ScopedFileFault moved(noting(FileOperation::rename, "/Trash/files/Shoot", "moved"));
    test::ScopedFileFault files(noting(FileOperation::fsync, "/Trash/files", "files synced"));
    test::ScopedFileFault left(noting(FileOperation::fsync, "/Pictures", "Pictures synced"));
    auto trashed = FileSystem::moveToTrash(folder);
    ASSERT_TRUE(trashed) << toString(trashed.error());
    inTrash = *trashed;
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"moved", "files synced", "Pictures synced"}));

  steps.clear();
  {
    test::ScopedFileFault back(noting(FileOperation::rename, "/Pictures/Shoot", "moved back"));
    test::ScopedFileFault into(noting(FileOperation::fsync, "/Pictures", "Pictures synced"));
    test::ScopedFileFault files(noting(FileOperation::fsync, "/Trash/files", "files synced"));
    test::ScopedFileFault info(noting(FileOperation::unlink, "/Trash/info/Shoot", "info removed"));
    test::ScopedFileFault infoSynced(noting(FileOperation::fsync, "/Trash/info", "info synced"));
    ASSERT_TRUE(FileSystem::restoreFromTrash(*inTrash, folder));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"moved back", "Pictures synced", "files synced", "info removed",
                                             "info synced"}));
  EXPECT_EQ(readFile(folder / "a.jpg"), "photo");
  EXPECT_FALSE(fs::exists(*inTrash));
  EXPECT_FALSE(fs::exists(trash / "info" / "Shoot.trashinfo"));

  // A restore onto a name taken meanwhile replaces nothing: the item and its info file stay in the Trash.
  inTrash = FileSystem::moveToTrash(folder).value();
  putFile(folder / "b.jpg", "new");
  EXPECT_EQ(FileSystem::restoreFromTrash(*inTrash, folder).error(), FileSystemError::exists);
  EXPECT_EQ(readFile(folder / "b.jpg"), "new");
  EXPECT_EQ(readFile(*inTrash / "a.jpg"), "photo");
  EXPECT_EQ(infoPath(trash, "Shoot"), folder.string());
}

// A volume of its own (a tmpfs) in the namespace of the test below: its Trash is in its top folder.
TEST(FreedesktopTrash, AnItemOnAnotherVolumeGoesToThatVolumesTrash_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  test::XdgSandbox sandbox;
  test::TempDir dir;
  const fs::path volume = dir / "Card";
  fs::create_directories(volume);
  if (::mount("kelmora-trash-volume", volume.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  const std::string uid = std::to_string(::getuid());
  const fs::path shooting = volume / "Library" / "Shootings" / "ABC";
  const auto placeOf = [&] { return FreedesktopTrash::placeFor(shooting); };

  // No Trash on it yet: the user's own is to be made in the top folder; the home Trash, on another file
  // system, is never taken (that would be a copy of every original).
  putFile(shooting / "Originals" / "a.jpg", "photo");
  ASSERT_TRUE(placeOf());
  EXPECT_EQ(*placeOf(), (FreedesktopTrash::Place{volume / (".Trash-" + uid), volume}));
  {
    test::ScopedNoTrash none;
    EXPECT_EQ(placeOf().error(), FileSystemError::unsupported);
    EXPECT_EQ(FileSystem::moveToTrash(shooting).error(), FileSystemError::unsupported);
    EXPECT_TRUE(fs::exists(shooting / "Originals" / "a.jpg"));
  }
  auto moved = FileSystem::moveToTrash(shooting);
  ASSERT_TRUE(moved) << toString(moved.error());
  EXPECT_EQ(*moved, volume / (".Trash-" + uid) / "files" / "ABC");
  EXPECT_EQ(readFile(*moved / "Originals" / "a.jpg"), "photo");
  // Relative to the top folder, so that the card restores wherever it is plugged in next time.
  EXPECT_EQ(infoPath(volume / (".Trash-" + uid), "ABC"), "Library/Shootings/ABC");
  EXPECT_FALSE(fs::exists(sandbox.dataHome() / "Trash"));

  // An administrator's .Trash counts only with the sticky bit; then the user's folder in it is used.
  putFile(shooting / "a.jpg", "again");
  fs::create_directory(volume / ".Trash");
  ::chmod((volume / ".Trash").c_str(), 0777);
  EXPECT_EQ(placeOf()->trash, volume / (".Trash-" + uid));
  ::chmod((volume / ".Trash").c_str(), 01777);
  EXPECT_EQ(*placeOf(), (FreedesktopTrash::Place{volume / ".Trash" / uid, volume}));

  // A link, or a folder of another user, is never a Trash.
  fs::remove_all(volume / ".Trash");
  fs::remove_all(volume / (".Trash-" + uid));
  fs::create_directory_symlink(dir.path(), volume / (".Trash-" + uid));
  EXPECT_EQ(placeOf().error(), FileSystemError::unsupported);
  fs::remove(volume / (".Trash-" + uid));
  fs::create_directory(volume / (".Trash-" + uid));
  ASSERT_EQ(::chown((volume / (".Trash-" + uid)).c_str(), ::getuid() + 1, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(placeOf().error(), FileSystemError::unsupported);
  EXPECT_EQ(FileSystem::moveToTrash(shooting).error(), FileSystemError::unsupported);
  EXPECT_TRUE(fs::exists(shooting / "a.jpg"));
  ::umount2(volume.c_str(), MNT_DETACH);
}

TEST(FreedesktopTrash, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
  const auto run =
      test::runInMountNamespace("FreedesktopTrash.AnItemOnAnotherVolumeGoesToThatVolumesTrash_Child");
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora

// Guards against losing or corrupting a file when a write, sync, rename or link fails half-way, and
// against moves, links and name claims that silently replace someone else's file.

#include "Platform/FileSystem/FileSystem.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Shared/Json/JsonInputText.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedFileFault;
using test::TempDir;

// Runs the file helpers in real temporary folders and checks the returned error, the contents and
// the exact folder listing. Failures and rare routes are produced by a scoped fault, which matches
// an operation and a part of the path for as long as it lives, so fallbacks for other file systems
// are reached on a single one. Set-up mostly writes with a plain stream and so does not lean on
// the code under test, while contents are read back through the library.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string contents(const fs::path& path) {
  auto text = FileSystem::readTextFile(path);
  if (text) return *text;
  std::string failure(toString(text.error()));
  // A failed read comes back as the error's name in angle brackets, so a failing comparison shows
  // the reason.
  return failure.insert(0, 1, '<') + '>';
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  // Hidden files are among them, and a leftover temporary file breaks an exact comparison.
  std::sort(result.begin(), result.end());
  return result;
}

TEST(FileSystemWriteAtomically, ReplacesContentsAndKeepsTheOldMode) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  ASSERT_TRUE(FileSystem::writeAtomically(file, "first"));
  ::chmod(file.c_str(), 0600);
  // No mode is passed, so the 0600 set just before must be copied from the old file to the one
  // that replaces it.
  ASSERT_TRUE(FileSystem::writeAtomically(file, "second"));
  EXPECT_EQ(contents(file), "second");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"settings.json"});

  // A mode that is passed wins over the one the file already has: 0600 becomes 0640.
  ASSERT_TRUE(FileSystem::writeAtomically(file, "third", 0640));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A new file has no earlier mode to keep, so the umask counts: 077 removes all group and other
  // bits and leaves 0600. The umask belongs to the whole process, which is why the old value is
  // put back.
  const mode_t previous = ::umask(077);
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "new.json", "fresh"));
  ::umask(previous);
  ASSERT_EQ(::stat((dir / "new.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// One step of an atomic write that is made to fail, with the errno it reports and the error the
// caller must receive.
struct WriteFault {
  const char* name;
  FileOperation operation;
  int error;
  FileSystemError expected;
};

class FileSystemWriteFault : public ::testing::TestWithParam<WriteFault> {};

TEST_P(FileSystemWriteFault, LeavesTheOldFileAndNoTemporaryFile) {
  const WriteFault& c = GetParam();
  TempDir dir;
  const fs::path file = dir / "shooting.json";
  put(file, "old contents");
  {
    // The temporary file's name contains the target's name, so this one path part matches both the
    // open, write and fsync of the temporary and the final rename.
    ScopedFileFault fault({c.operation, c.error, "shooting.json"});
    auto result = FileSystem::writeAtomically(file, "new contents that never land");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(contents(file), "old contents");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"shooting.json"});
}

// The rows follow the order of the write's steps. A read-only file system at the rename is
// reported as the same permission error as a refused open.
INSTANTIATE_TEST_SUITE_P(
    Faults, FileSystemWriteFault,
    ::testing::Values(WriteFault{"open", FileOperation::open, EACCES, FileSystemError::permission},
                      WriteFault{"write", FileOperation::write, ENOSPC, FileSystemError::noSpace},
                      WriteFault{"fsync", FileOperation::fsync, EIO, FileSystemError::io},
                      WriteFault{"rename", FileOperation::rename, EROFS, FileSystemError::permission}),
    [](const auto& info) { return std::string(info.param.name); });

// A large file goes to the disk in steps of a megabyte: every byte lands whatever the pieces it is
// handed in, and a write that fails at a later step still leaves the old file and no temporary one.
TEST(FileSystemWriteAtomically, ALargeFileWrittenInStepsLandsWholeOrNotAtAll) {
  TempDir dir;
  const fs::path file = dir / "shooting.json";
  // Three megabytes and 12345 bytes: the size is no multiple of a step, so the last step is a
  // short one.
  std::string large((std::size_t{3} << 20) + 12345, '\0');
  // The letters repeat every 26 bytes, and a megabyte is 22 bytes more than a multiple of 26, so
  // two whole steps in the wrong order would change the text.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  // The pieces are the whole text, exactly one step, one byte less than a step so that pieces
  // straddle the step boundaries, and many small ones.
  for (const std::size_t piece :
       {large.size(), std::size_t{1} << 20, (std::size_t{1} << 20) - 1, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    ASSERT_TRUE(FileSystem::writeAtomicallyInPieces(file, [&](const FileSystem::PieceWriter& write) {
      for (std::size_t at = 0; at < large.size(); at += piece) {
        // A false from the writer means that the write failed; the callback hands it on instead of
        // producing more.
        if (!write(std::string_view(large).substr(at, piece))) return false;
      }
      return true;
    }));
    EXPECT_EQ(contents(file), large);
  }
  {
    // The last number lets two writes pass and fails the third, when the temporary file already
    // holds part of the new text.
    ScopedFileFault full({FileOperation::write, ENOSPC, "shooting.json", 2});
    auto result = FileSystem::writeAtomically(file, large + "more");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), FileSystemError::noSpace);
  }
  EXPECT_EQ(contents(file), large);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"shooting.json"});
}

// A crash test stops its host at one exact step: the fault's hook runs at the chosen call (after the
// skipped ones) and, with no error, the call itself still runs.
TEST(FileSystemFaultHook, RunsAtTheChosenCallAndLetsItRunWithoutAnError) {
  TempDir dir;
  std::vector<std::string> seen;
  // The two ones skip one matching call and then act on a single one. Without that limit the third
  // write would add a second entry to the list.
  ScopedFileFault hook({FileOperation::rename, 0, "shooting.json", 1, 1, [&] {
                          seen.push_back(FileSystem::readTextFile(dir.path() / "shooting.json").value_or(""));
                        }});
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(FileSystem::writeAtomically(dir.path() / "shooting.json", std::string_view(text)));
  }
  EXPECT_EQ(seen, std::vector<std::string>{"one"});  // at the second write's rename, before it ran
  EXPECT_EQ(FileSystem::readTextFile(dir.path() / "shooting.json").value_or(""), "three");
}

// A long name is shortened for its hidden temporary file; cut inside a character, that name is not
// valid UTF-8, which file systems such as exFAT and NTFS refuse, so the write would fail there.
TEST(FileSystemWriteAtomically, ALongNamesTemporaryFileIsCutBetweenCharacters) {
  TempDir dir;
  std::string name = "a";
  // The name comes to 1 + 2 * 120 = 241 bytes, which is legal by itself; with a leading dot, the
  // .tmp- mark and its digits it would pass the limit of 255.
  for (int i = 0; i < 120; ++i) name += "\u00E9";  // two bytes each: a cut at an even length splits one
  std::vector<std::string> temporaries;
  // The temporary name exists only while the write is going on, so the folder is listed from a
  // hook at the fsync, before the rename takes the name away.
  ScopedFileFault hook({FileOperation::fsync, 0, ".tmp-", 0, 1, [&] {
                          for (const auto& entry : fs::directory_iterator(dir.path()))
                            if (entry.path().filename().native().starts_with('.'))
                              temporaries.push_back(entry.path().filename().native());
                        }});
  ASSERT_TRUE(FileSystem::writeAtomically(dir.path() / name, std::string_view("x")));
  ASSERT_EQ(temporaries.size(), 1u);
  const std::string& temporary = temporaries.front();
  // Drops the leading dot and everything from the .tmp- mark on, which leaves the part of the
  // original name that was kept.
  const std::string kept = temporary.substr(1, temporary.find(".tmp-") - 1);
  EXPECT_TRUE(name.starts_with(kept));
  EXPECT_LE(kept.size(), 200u);
  // After the one-byte first letter the rest must be an even number of bytes. Under the limit of
  // 200 the longest whole cut is 1 + 2 * 99 = 199 bytes.
  EXPECT_EQ((kept.size() - 1) % 2, 0u) << "the last character is whole";
}

TEST(FileSystemWriteAtomically, RefusesAPathWithoutAFileName) {
  TempDir dir;
  auto result = FileSystem::writeAtomically(dir.path() / "..", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileSystemError::unsafeName);
}

TEST(FileSystemSafeComponent, AcceptsOnlyOneHarmlessComponent) {
  struct Case {
    std::string name;
    bool safe;
  };
  // The lengths 255 and 256 lie on both sides of the longest name allowed. Three dots are an
  // ordinary name, unlike one or two. The entry with a NUL is built with an explicit length of 3,
  // since the literal alone would end after its first letter.
  const Case cases[] = {
      {"IMG_0001.HEIC", true},
      {".hidden", true},
      {"...", true},
      {"name with spaces", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/etc", false},
      {"../x", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSystem::isSafeComponent(c.name), c.safe) << '"' << c.name << '"';
  }
}

// The never-replace move must hold on every path it can take: renameat2, the link fallback of file
// systems without RENAME_NOREPLACE, and the copy across file systems.
struct MoveRoute {
  const char* name;
  // The faults that force this route. An empty path part matches any path, and an empty list
  // leaves the plain rename.
  std::vector<FileFault> faults;
};

class FileSystemMoveNoReplace : public ::testing::TestWithParam<MoveRoute> {};

TEST_P(FileSystemMoveNoReplace, FailsOnATakenNameAndKeepsBothFiles) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  put(dir / "b.jpg", "photo b");
  std::vector<std::unique_ptr<ScopedFileFault>> faults;
  // The vector keeps all the faults in force until the test ends, so they cover the move and any
  // fallback it takes.
  for (const FileFault& f : GetParam().faults) faults.push_back(std::make_unique<ScopedFileFault>(f));

  auto result = FileSystem::moveNoReplace(dir / "a.jpg", dir / "b.jpg");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileSystemError::exists);
  EXPECT_EQ(contents(dir / "a.jpg"), "photo a");
  EXPECT_EQ(contents(dir / "b.jpg"), "photo b");
  // The exact listing also shows that a route which copies has removed its temporary file after
  // finding the name taken.
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_P(FileSystemMoveNoReplace, MovesOntoAFreeName) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  ::chmod((dir / "a.jpg").c_str(), 0604);
  std::vector<std::unique_ptr<ScopedFileFault>> faults;
  for (const FileFault& f : GetParam().faults) faults.push_back(std::make_unique<ScopedFileFault>(f));

  ASSERT_TRUE(FileSystem::moveNoReplace(dir / "a.jpg", dir / "c.jpg"));
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"c.jpg"});
  EXPECT_EQ(contents(dir / "c.jpg"), "photo a");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "c.jpg").c_str(), &info), 0);
  // A rename or link keeps the mode by itself, but a copy makes a new file; the unusual 0604 shows
  // that the mode was carried over and is not a default.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// In the last row the rename's EINVAL leads to the link, and the link's EXDEV then leads on to the
// copy, so a fallback of the fallback is covered too.
INSTANTIATE_TEST_SUITE_P(Routes, FileSystemMoveNoReplace,
                         ::testing::Values(MoveRoute{"renameat2", {}},
                                           MoveRoute{"linkFallback", {{FileOperation::rename, EINVAL, ""}}},
                                           MoveRoute{"crossDevice", {{FileOperation::rename, EXDEV, ""}}},
                                           MoveRoute{"linkFallbackCrossDevice",
                                                     {{FileOperation::rename, EINVAL, ""},
                                                      {FileOperation::link, EXDEV, ""}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same move between names of open folders (a received file taking its name beside its partial
// file): it never replaces, on both routes, and goes where the descriptors are even when the path now
// leads elsewhere.
TEST(FileSystemMoveNoReplaceAt, MovesBetweenOpenFoldersOnlyOntoAFreeName) {
  for (const bool linkFallback : {false, true}) {
    SCOPED_TRACE(linkFallback ? "link fallback" : "renameat2");
    TempDir dir;
    fs::create_directories(dir / "in");
    put(dir / "in" / ".part", "photo");
    put(dir / "in" / "taken.jpg", "someone's");
    const int folder = ::open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // The fault is wanted in only one of the two passes but has to outlive the branch that creates
    // it, so that both moves below meet it.
    std::optional<ScopedFileFault> noRenameFlags;
    if (linkFallback) noRenameFlags.emplace(FileFault{FileOperation::rename, EINVAL, ""});

    auto taken = FileSystem::moveNoReplaceAt(folder, dir / "in" / ".part", folder, dir / "in" / "taken.jpg");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), FileSystemError::exists);
    EXPECT_EQ(contents(dir / "in" / "taken.jpg"), "someone's");

    // The folder's path now leads somewhere else: the move still happens inside the open folder.
    fs::rename(dir / "in", dir / "moved");
    fs::create_directories(dir / "in");
    // The new folder at the old path holds no partial file, so a move that looked the names up by
    // path would fail here.
    ASSERT_TRUE(FileSystem::moveNoReplaceAt(folder, dir / "in" / ".part", folder, dir / "in" / "IMG.jpg"));
    ::close(folder);
    EXPECT_EQ(names(dir / "moved"), (std::vector<std::string>{"IMG.jpg", "taken.jpg"}));
    EXPECT_EQ(contents(dir / "moved" / "IMG.jpg"), "photo");
    EXPECT_TRUE(fs::is_empty(dir / "in"));
  }
}

TEST(FileSystemMoveNoReplace, FailedCrossDeviceCopyLeavesTheSourceAndNoPartialTarget) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  ScopedFileFault crossDevice({FileOperation::rename, EXDEV, ""});
  // The hidden copy's name contains the final name, so this fault strikes while the copy is being
  // filled. The caller gets the disk-full error, not the EXDEV that led to the copy.
  ScopedFileFault full({FileOperation::write, ENOSPC, "c.jpg"});
  auto result = FileSystem::moveNoReplace(dir / "a.jpg", dir / "c.jpg");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileSystemError::noSpace);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(contents(dir / "a.jpg"), "photo a");
}

// A process killed while a move copies across devices must leave no partial file under the final
// name: a reader (or a resend's duplicate check) would trust it.
TEST(FileSystemMoveNoReplace, ACrossDeviceCopyInProgressIsUnderAHiddenNameOnly) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  std::vector<std::string> namesWhileWriting;
  ScopedFileFault crossDevice({FileOperation::rename, EXDEV, ""});
  FileFault watch{FileOperation::write, 0, "c.jpg"};
  // The fault carries no error, so the write itself goes on and the hook only looks at the folder
  // in the middle of the copy.
  watch.onHit = [&] { namesWhileWriting = names(dir.path()); };
  ScopedFileFault writing(std::move(watch));
  ASSERT_TRUE(FileSystem::moveNoReplace(dir / "a.jpg", dir / "c.jpg"));
  ASSERT_EQ(namesWhileWriting.size(), 2u);
  // Searching backwards from position 0 tests for a prefix. The hidden name comes first because a
  // dot sorts before letters.
  EXPECT_EQ(namesWhileWriting[0].rfind(".c.jpg.tmp-", 0), 0u) << namesWhileWriting[0];
  EXPECT_EQ(namesWhileWriting[1], "a.jpg");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"c.jpg"});
  EXPECT_EQ(contents(dir / "c.jpg"), "photo a");
}

TEST(FileSystemMoveNoReplace, CrossDeviceMoveOfAFolderFailsAndKeepsIt) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // Only a file is copied when the rename cannot cross devices. A folder gets the error back and
  // stays where it is, so a caller must handle folders itself.
  ScopedFileFault crossDevice({FileOperation::rename, EXDEV, ""});
  auto result = FileSystem::moveNoReplace(dir / "folder", dir / "moved");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileSystemError::crossDevice);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(fs::exists(dir / "moved"));
}

TEST(FileSystemLinkNoReplace, LinksOrCopiesAndNeverReplaces) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  put(dir / "b.jpg", "photo b");
  ASSERT_TRUE(FileSystem::linkNoReplace(dir / "a.jpg", dir / "hard.jpg"));
  // A count of 2 proves that both names share one file; the count of 1 further down proves a
  // separate copy.
  EXPECT_EQ(fs::hard_link_count(dir / "a.jpg"), 2u);

  auto taken = FileSystem::linkNoReplace(dir / "a.jpg", dir / "b.jpg");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), FileSystemError::exists);
  EXPECT_EQ(contents(dir / "b.jpg"), "photo b");

  ScopedFileFault crossDevice({FileOperation::link, EXDEV, ""});
  ASSERT_TRUE(FileSystem::linkNoReplace(dir / "a.jpg", dir / "copy.jpg"));
  EXPECT_EQ(contents(dir / "copy.jpg"), "photo a");
  EXPECT_EQ(fs::hard_link_count(dir / "copy.jpg"), 1u);
  EXPECT_EQ(contents(dir / "a.jpg"), "photo a");
  // The taken name is tried again under the fault because the copy route creates its target by
  // itself and must refuse on its own.
  auto takenCopy = FileSystem::linkNoReplace(dir / "a.jpg", dir / "b.jpg");
  ASSERT_FALSE(takenCopy);
  EXPECT_EQ(takenCopy.error(), FileSystemError::exists);
  EXPECT_EQ(contents(dir / "b.jpg"), "photo b");
}

TEST(FileSystemCopyNoReplace, CopiesOntoAFreeNameOnly) {
  TempDir dir;
  put(dir / "a.jpg", "photo a");
  put(dir / "b.jpg", "photo b");
  fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
  ASSERT_TRUE(FileSystem::copyNoReplace(dir / "a.jpg", dir / "c.jpg"));
  EXPECT_EQ(contents(dir / "c.jpg"), "photo a");
  // Unlike linkNoReplace, this call must give a separate file even where a hard link would work,
  // so the source's link count stays at 1.
  EXPECT_EQ(fs::hard_link_count(dir / "a.jpg"), 1u);
  EXPECT_EQ(FileSystem::copyNoReplace(dir / "a.jpg", dir / "b.jpg").error(), FileSystemError::exists);
  EXPECT_EQ(contents(dir / "b.jpg"), "photo b");
  // A symbolic link as the source is refused and not followed; following it would copy the file it
  // points to.
  EXPECT_EQ(FileSystem::copyNoReplace(dir / "link.jpg", dir / "d.jpg").error(), FileSystemError::symlink);
  EXPECT_FALSE(fs::exists(dir / "d.jpg"));
}

TEST(FileSystemCreateExclusive, RefusesATakenNameAndASymbolicLink) {
  TempDir dir;
  put(dir / "target", "kept");
  fs::create_symlink(dir / "target", dir / "link");
  // The link counts as a taken name although it leads to another file: opening through it would
  // let later writes land in the target.
  for (const char* name : {"target", "link"}) {
    auto file = FileSystem::createExclusive(dir / name);
    ASSERT_FALSE(file) << name;
    EXPECT_EQ(file.error(), FileSystemError::exists) << name;
  }
  EXPECT_EQ(contents(dir / "target"), "kept");

  auto fresh = FileSystem::createExclusive(dir / "new");
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(fresh->write("data"));
  ASSERT_TRUE(fresh->close());
  EXPECT_EQ(contents(dir / "new"), "data");
}

// A write killed between its temporary file and the rename leaves the temporary behind; the next run
// removes it, and never a temporary of a write still going on, nor anything that only looks alike.
TEST(FileSystemStaleTemporaries, OnlyAnEarlierRunsTemporariesOfOursAreRemoved) {
  TempDir dir;
  // One minute before this process started. A temporary file older than the start cannot belong to
  // a write this process has going on.
  const auto before = std::chrono::system_clock::to_time_t(FileSystem::processStartTime()) - 60;
  auto age = [&](const fs::path& path) {
    const timespec times[2] = {{before, 0}, {before, 0}};
    // Without the flag the time would be set on the link's target, which does not exist in the
    // link case, and the call would fail.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  struct Case {
    const char* name;
    bool earlierRun;  // last modified before this process started
    enum class Kind { file, folder, link, foreignFile } kind;
    bool removed;
  };
  // The first two rows meet every condition and each later row breaks just one, so a condition
  // that got lost shows up as a wrongly removed entry.
  const Case cases[] = {
      {".app.kelmora.json.tmp-0123456789abcdef0", true, Case::Kind::file, true},
      {".shooting.json.tmp-fedcba98765432101f", true, Case::Kind::file, true},
      {".app.kelmora.json.tmp-00112233445566770", false, Case::Kind::file, false},  // a write going on
      {".notes.tmp-1234", true, Case::Kind::file, false},                           // too few digits
      {"app.kelmora.json.tmp-0123456789abcdef0", true, Case::Kind::file, false},    // not hidden
      {".x.tmp-0123456789abcdefg", true, Case::Kind::file, false},                  // not hex
      {".folder.tmp-0123456789abcdef0", true, Case::Kind::folder, false},
      {".link.tmp-0123456789abcdef0", true, Case::Kind::link, false},
      {".theirs.tmp-0123456789abcdef0", true, Case::Kind::foreignFile, false},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    switch (c.kind) {
      case Case::Kind::file:
      case Case::Kind::foreignFile:
        put(path, "half");
        if (c.kind == Case::Kind::foreignFile) {
          // Giving a file to another user needs the right to change owners, which on Linux an
          // ordinary user lacks; without it the test stops here.
          ASSERT_EQ(::lchown(path.c_str(), 4242, 4242), 0);
        }
        break;
      case Case::Kind::folder:
        fs::create_directory(path);
        break;
      case Case::Kind::link:
        fs::create_symlink(dir / "elsewhere", path);
        break;
    }
    // The time is set last because writing the contents would make the file new again.
    if (c.earlierRun) age(path);
  }
  EXPECT_EQ(FileSystem::removeStaleTemporaries(dir.path()), 2u);
  for (const Case& c : cases) {
    // The status is taken without following links: the link points to nothing, so a plain
    // existence check would call it removed.
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  }
  // The names writeAtomically really gives its temporaries are the ones recognised.
  std::vector<std::string> made;
  ScopedFileFault hook({FileOperation::fsync, 0, ".tmp-", 0, 1, [&] {
                          // The table's surviving entries are still in the folder, so only names
                          // that begin with the new target's name are collected.
                          for (const auto& entry : fs::directory_iterator(dir.path()))
                            if (entry.path().filename().native().find(".settings") == 0)
                              made.push_back(entry.path().filename().native());
                        }});
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "settings", std::string_view("x")));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(FileSystem::isTemporaryName(made.front())) << made.front();
}

TEST(FileSystemKeepAside, RenamesBesideItselfAndNeverOverwrites) {
  TempDir dir;
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{3} +
                    std::chrono::minutes{4} + std::chrono::seconds{5};
  // The suffix is the given moment in UTC without separators: 15 December 2026, 03:04:05 becomes
  // 20261215T030405Z. Passing the time in keeps the name predictable.
  const std::string aside = "prefs.json.unreadable-20261215T030405Z";
  put(dir / "prefs.json", "{broken");
  put(dir / aside, "an earlier unreadable file");

  auto moved = FileSystem::keepAside(dir / "prefs.json", when);
  ASSERT_TRUE(moved);
  // The name for this second is already taken, so -2 is appended and both unreadable files
  // survive.
  EXPECT_EQ(moved->filename(), aside + "-2");
  EXPECT_EQ(contents(*moved), "{broken");
  EXPECT_EQ(contents(dir / aside), "an earlier unreadable file");
  EXPECT_FALSE(fs::exists(dir / "prefs.json"));

  auto missing = FileSystem::keepAside(dir / "prefs.json", when);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), FileSystemError::notFound);
}

TEST(FileSystemClaimUniqueName, ConcurrentClaimersGetDistinctNames) {
  TempDir dir;
  put(dir / "IMG.jpg", "already there");
  constexpr int perThread = 40;
  // Each thread fills a list of its own and needs no lock; the folder is the only thing they
  // compete for.
  std::vector<std::string> claimed[2];
  auto claim = [&](std::vector<std::string>& out) {
    for (int i = 0; i < perThread; ++i) {
      auto file = FileSystem::claimUniqueName(dir.path(), "IMG", "jpg");
      ASSERT_TRUE(file);
      out.push_back(file->path().filename());
    }
  };
  std::thread first(claim, std::ref(claimed[0]));
  std::thread second(claim, std::ref(claimed[1]));
  first.join();
  second.join();

  std::set<std::string> all(claimed[0].begin(), claimed[0].end());
  all.insert(claimed[1].begin(), claimed[1].end());
  // The set folds equal names together, so the full 2 * 40 = 80 entries mean that no name was
  // handed out twice.
  EXPECT_EQ(all.size(), 2u * perThread);
  EXPECT_FALSE(all.contains("IMG.jpg"));
  // The plain name existed before, and numbering goes on from 2.
  EXPECT_TRUE(all.contains("IMG-2.jpg"));
  EXPECT_EQ(contents(dir / "IMG.jpg"), "already there");
}

TEST(FileSystemClaimUniqueName, RefusesUnsafeNamesFromTheRule) {
  TempDir dir;
  // A caller may supply its own naming rule, so the name it returns is checked before use; this
  // one tries to leave the folder.
  auto escape = [](std::string_view, std::string_view, int) { return std::string("../outside"); };
  auto file = FileSystem::claimUniqueName(dir.path(), "x", "", escape);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), FileSystemError::unsafeName);
  EXPECT_TRUE(names(dir.path()).empty());
}

TEST(FileSystemRead, ReportsMissingFilesFoldersAndTheSizeLimit) {
  TempDir dir;
  put(dir / "data", "0123456789");
  EXPECT_EQ(FileSystem::readFile(dir / "missing").error(), FileSystemError::notFound);
  EXPECT_EQ(FileSystem::readFile(dir.path()).error(), FileSystemError::isDirectory);
  // The limit is inclusive: the ten-byte file is refused with a limit of 9 and read with a limit
  // of 10.
  EXPECT_EQ(FileSystem::readFile(dir / "data", 9).error(), FileSystemError::tooLarge);
  EXPECT_EQ(FileSystem::readFile(dir / "data", 10)->size(), 10u);
}

// The JSON reader reads a text in place only with room past its end; without it every large shooting
// file is copied once more before it is read.
TEST(FileSystemRead, ATextLeavesTheJsonReadersRoomPastItsEnd) {
  TempDir dir;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{10}, std::size_t{65'536}, std::size_t{9} << 20}) {
    put(dir / "data", std::string(size, 'j'));
    const auto text = FileSystem::readTextFile(dir / "data");
    ASSERT_TRUE(text);
    // The extra room must not count as text: the size stays that of the file, also for the empty
    // one.
    EXPECT_EQ(text->size(), size);
    EXPECT_TRUE(JsonInputText(*text).hasReadAheadRoom()) << size;
  }
}

// A file already under a photo's name is taken for the one being committed only when it holds exactly its
// bytes: one differing past the first read, shorter, not there or not a regular file is someone else's.
TEST(FileSystemSameBytes, OnlyARegularFileOfTheSameBytesIsTheSame) {
  TempDir dir;
  // Longer than the comparison's reads, and not a multiple of them.
  std::string bytes(200'000, '\0');
  // The pattern repeats every 251 bytes, which does not line up with reads of a power of two, so
  // comparing the wrong blocks with each other would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const fs::path original = dir / "original.jpg";
  put(original, bytes);
  std::string lastChanged = bytes;
  // Only the very last byte changes, so a comparison that ends early or skips the short final read
  // would call the files equal.
  lastChanged.back() = static_cast<char>(lastChanged.back() + 1);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool same;
  };
  const Case cases[] = {
      {"an equal copy", [&](const fs::path& p) { put(p, bytes); }, true},
      {"the last byte differs", [&](const fs::path& p) { put(p, lastChanged); }, false},
      {"one byte shorter", [&](const fs::path& p) { put(p, bytes.substr(0, bytes.size() - 1)); }, false},
      {"a missing file", [](const fs::path&) {}, false},
      {"a symbolic link to an equal copy",
       [&](const fs::path& p) {
         put(dir / "copy.jpg", bytes);
         fs::create_symlink(dir / "copy.jpg", p);
       },
       false},
      {"a FIFO, which is never waited on", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = dir / "other.jpg";
    c.make(other);
    EXPECT_EQ(FileSystem::sameBytes(original, other), c.same);
    // The order is swapped because a missing, shorter or special file must be handled on either
    // side. The shorter file is a prefix of the original, so running out of bytes in one of them
    // must not pass for equality.
    EXPECT_EQ(FileSystem::sameBytes(other, original), c.same);
    // This removes the link or FIFO itself and does nothing for the missing file, so each case
    // starts with a free name.
    fs::remove(other);
  }
}

TEST(FileSystemRemove, RemovesTheLinkNotWhatItPointsTo) {
  TempDir dir;
  fs::create_directory(dir / "kept");
  put(dir / "kept/file", "kept");
  fs::create_directory(dir / "tree");
  // A removal that followed this link would empty the folder outside the tree; only the link may
  // go.
  fs::create_directory_symlink(dir / "kept", dir / "tree/link");
  fs::create_symlink(dir / "kept/file", dir / "filelink");

  ASSERT_TRUE(FileSystem::remove(dir / "filelink"));
  ASSERT_TRUE(FileSystem::removeTree(dir / "tree"));
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"kept"});
  EXPECT_EQ(contents(dir / "kept/file"), "kept");
  EXPECT_TRUE(FileSystem::removeTree(dir / "tree"));  // already gone is fine
}

TEST(FileSystemRemove, ATreeThatGainsEntriesWhileItIsRemovedStillGoes) {
  TempDir dir;
  fs::create_directories(dir / "tree/Thumbnails");
  put(dir / "tree/Thumbnails/a.jpg", "a");
  put(dir / "tree/shooting.json", "{}");
  // Another writer finishes a file in each folder just after the folder was emptied.
  int added = 0;
  test::ScopedFileFault writer({FileOperation::unlink, 0, "", 0, -1, [&] {
                                  // The additions are capped so that the removal can come to an
                                  // end: each late file has to be unlinked too, which calls this
                                  // hook again.
                                  if (added >= 4) return;
                                  ++added;
                                  put(dir / "tree/Thumbnails" / ("late-" + std::to_string(added)), "x");
                                }});
  // A single pass would empty the folder, meet the late file and fail to remove it, so the removal
  // has to go over a folder again when entries appear.
  ASSERT_TRUE(FileSystem::removeTree(dir / "tree"));
  EXPECT_GE(added, 1);
  EXPECT_TRUE(names(dir.path()).empty());
}

TEST(FileSystemRemove, AFolderThatCannotBeEmptiedIsReported) {
  TempDir dir;
  fs::create_directories(dir / "tree/sub");
  put(dir / "tree/sub/kept", "kept");
  test::ScopedFileFault refused({FileOperation::unlink, EACCES, "kept"});
  // The refusal concerns a file two levels down, and its own error must reach the caller instead
  // of a later complaint that the folder is not empty.
  EXPECT_EQ(FileSystem::removeTree(dir / "tree").error(), FileSystemError::permission);
  EXPECT_EQ(contents(dir / "tree/sub/kept"), "kept");
}

TEST(FileSystemCreateDirectories, WithinABaseNeverCreatesTheBase) {
  TempDir dir;
  fs::create_directory(dir / "container");
  ASSERT_TRUE(FileSystem::createDirectoriesWithin(dir / "container", dir / "container/Thumbnails/Developed"));
  EXPECT_TRUE(fs::is_directory(dir / "container/Thumbnails/Developed"));
  // A folder that is already there counts as success, so callers need not check first.
  EXPECT_TRUE(FileSystem::createDirectoriesWithin(dir / "container", dir / "container/Thumbnails"));
  // A deleted container stays deleted.
  fs::remove_all(dir / "container");
  // The base is required to exist and is never made, otherwise late work for a deleted container
  // would bring it back.
  EXPECT_EQ(FileSystem::createDirectoriesWithin(dir / "container", dir / "container/Thumbnails").error(),
            FileSystemError::notFound);
  EXPECT_FALSE(fs::exists(dir / "container"));
  fs::create_directory(dir / "a");
  // The target does not lie below the base, so the call refuses before it creates anything, even
  // the first missing folder.
  EXPECT_EQ(FileSystem::createDirectoriesWithin(dir / "a", dir / "b/c").error(), FileSystemError::unsafeName);
  EXPECT_FALSE(fs::exists(dir / "b"));
  put(dir / "file", "x");
  // A file stands where a folder is needed; it is reported as existing and is not replaced.
  EXPECT_EQ(FileSystem::createDirectoriesWithin(dir.path(), dir / "file/sub").error(),
            FileSystemError::exists);
}

TEST(FileSystemCreateDirectories, CreatesParentsAndRejectsAFileInTheWay) {
  TempDir dir;
  ASSERT_TRUE(FileSystem::createDirectories(dir / "a/b/c", 0700));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(FileSystem::createDirectories(dir / "a/b/c"));
  put(dir / "file", "x");
  EXPECT_EQ(FileSystem::createDirectories(dir / "file/sub").error(), FileSystemError::exists);
}

TEST(FileSystemTrash, MovesIntoTheUsersTrash) {
  // The sandbox supplies its own home and data folders, so the trash used here is the one under
  // its data folder.
  test::XdgSandbox sandbox;
  const fs::path file = sandbox.home() / "photo.jpg";
  put(file, "photo");
  auto inTrash = FileSystem::moveToTrash(file);
  ASSERT_TRUE(inTrash) << toString(inTrash.error());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(contents(*inTrash), "photo");
  EXPECT_EQ(inTrash->parent_path(), sandbox.dataHome() / "Trash/files");
  // The desktop trash convention pairs each trashed file with an info file of the same name, from
  // which a file manager learns where to restore it.
  EXPECT_TRUE(fs::exists(sandbox.dataHome() / "Trash/info" / (inTrash->filename().native() + ".trashinfo")));
  EXPECT_EQ(FileSystem::moveToTrash(file).error(), FileSystemError::notFound);
}

TEST(FileSystemTrash, ARefusedMoveLeavesTheFileWhereItWas) {
  test::XdgSandbox sandbox;
  const fs::path file = sandbox.home() / "keep.jpg";
  put(file, "photo");
  {
    test::ScopedFileFault refused({FileOperation::rename, EACCES, "keep.jpg"});
    // A refusal for lack of permission is final: the file is not copied and deleted instead, so it
    // stays where it was.
    EXPECT_EQ(FileSystem::moveToTrash(file).error(), FileSystemError::permission);
  }
  EXPECT_EQ(contents(file), "photo");
  // Once the fault is gone the same call works, so the failed attempt left nothing behind that
  // blocks another try.
  EXPECT_TRUE(FileSystem::moveToTrash(file));
}

}  // namespace
}  // namespace kelmora

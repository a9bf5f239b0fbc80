// Guards against a staged photo growing past or stopping short of its header's size, staging files that
// another user could read or redirect, temporary files that outlive their transfer, and a file that did
// not reach the disk handed on as finished.

#include "Mac/LiveShooting/LiveShootingInbound.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Each call draws a new random session ID, so two headers never describe the same session; a test
// that needs the same header twice has to reuse the object.
LiveShootingPhotoHeaderPayload headerOf(std::uint64_t byteCount) {
  LiveShootingPhotoHeaderPayload header;
  header.sessionID = UUID::random();
  header.filename = "IMG_0001.JPG";
  header.byteCount = byteCount;
  header.sourceIdentity = "id";
  return header;
}

// Values count up from first and wrap at 256: bytes(3, 254) gives 254, 255, 0. Neighbouring chunks
// can so continue one sequence, and a lost or misplaced byte shows in the comparison.
std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// A folder that cannot be opened counts as 0 entries, because the iterator then equals the end
// iterator and the error code is dropped.
std::size_t entriesIn(const fs::path& folder) {
  std::error_code ec;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

TEST(LiveShootingInbound, RefusesEmptyPhotosAndUnauthenticatedDevicesWithoutTouchingTheDisk) {
  test::TempDir dir;
  EXPECT_FALSE(LiveShootingInbound::create(headerOf(0), "device", dir / "staging"));
  // An ID of nothing but whitespace counts as no ID. The staging folder must still be absent
  // afterwards, so both refusals have to come before it is created.
  EXPECT_FALSE(LiveShootingInbound::create(headerOf(7), " \n\t", dir / "staging"));
  EXPECT_FALSE(fs::exists(dir / "staging"));
}

TEST(LiveShootingInbound, ChunksMustAddUpToExactlyTheByteCount) {
  struct Case {
    const char* name;
    std::vector<std::size_t> chunks;
    // Parallel to chunks, one answer for each append, so both lists need the same length.
    std::vector<bool> accepted;
    bool finishes;
    // Size after the finish attempt, whether or not it succeeded. In 3+5 the second chunk would
    // make 8 of 7 bytes and is refused whole, which leaves 3 and not 7.
    std::size_t bytesOnDisk;
  };
  const Case cases[] = {
      {"3+4", {3, 4}, {true, true}, true, 7},
      {"3+5 refuses the chunk that passes the count", {3, 5}, {true, false}, false, 3},
      {"6 is short", {6}, {true}, false, 6},
      {"empty chunks change nothing", {0, 7, 0}, {true, true, true}, true, 7},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto inbound = LiveShootingInbound::create(headerOf(7), " device ", dir / "staging");
    ASSERT_TRUE(inbound) << c.name;
    EXPECT_EQ(inbound->authenticatedDeviceID(), "device");
    std::vector<std::uint8_t> expected;
    std::uint8_t next = 1;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      auto chunk = bytes(c.chunks[i], next);
      EXPECT_EQ(inbound->append(chunk), c.accepted[i]) << c.name << " chunk " << i;
      if (c.accepted[i]) {
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        // Moves on only after an accepted chunk, so expected stays one unbroken run: 3+4 writes 1
        // to 3, then 4 to 7.
        next = static_cast<std::uint8_t>(next + chunk.size());
      }
    }
    auto finished = inbound->finishBytes();
    EXPECT_EQ(finished.has_value(), c.finishes) << c.name;
    // Read while inbound is still alive, since dropping an unfinished transfer deletes its file.
    auto onDisk = FileSystem::readFile(inbound->tempURL());
    ASSERT_TRUE(onDisk) << c.name;
    EXPECT_EQ(onDisk->size(), c.bytesOnDisk) << c.name;
    EXPECT_EQ(*onDisk, expected) << c.name;
  }
}

TEST(LiveShootingInbound, AShortFileCanBeCompletedAndAFinishedOneIsClosedForGood) {
  test::TempDir dir;
  auto inbound = LiveShootingInbound::create(headerOf(7), "device", dir / "staging");
  ASSERT_TRUE(inbound);
  ASSERT_TRUE(inbound->append(bytes(6, 0)));
  // Finishing at 6 of 7 bytes is refused but does not close the transfer: the missing byte may
  // still follow and the next finish succeeds.
  EXPECT_FALSE(inbound->finishBytes());
  ASSERT_TRUE(inbound->append(bytes(1, 6)));
  auto finished = inbound->finishBytes();
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, inbound->tempURL());
  // An empty chunk is accepted while the transfer is open, so this refusal can only come from the
  // finish having closed it, not from the byte count.
  EXPECT_FALSE(inbound->append(bytes(0, 0)));
  EXPECT_FALSE(inbound->finishBytes());
  EXPECT_EQ(FileSystem::readFile(*finished)->size(), 7u);
}

TEST(LiveShootingInbound, AWriteOrSyncThatFailsSaysWhyAndHandsNoFileOn) {
  test::TempDir dir;
  {
    // The inner scope ends the write fault and drops this transfer with its file before the next
    // one starts, so the folder count at the end covers both transfers.
    auto inbound = LiveShootingInbound::create(headerOf(6), "device", dir / "staging");
    ASSERT_TRUE(inbound);
    EXPECT_TRUE(inbound->append(bytes(3, 0)));
    EXPECT_EQ(inbound->writeError(), std::nullopt);
    // Installed after the first 3 bytes are written, so the fault meets only the second chunk,
    // which would have completed the 6.
    test::ScopedFileFault full({FileOperation::write, ENOSPC, (dir / "staging").string(), 0, 1});
    EXPECT_FALSE(inbound->append(bytes(3, 3)));
    EXPECT_EQ(inbound->writeError(), FileSystemError::noSpace);
    EXPECT_EQ(fs::file_size(inbound->tempURL()), 3u);  // nothing of the failed chunk stays
  }
  auto inbound = LiveShootingInbound::create(headerOf(3), "device", dir / "staging");
  ASSERT_TRUE(inbound && inbound->append(bytes(3, 0)));
  // All 3 bytes are already written, so the count is right and the failing sync alone makes the
  // finish return nothing.
  test::ScopedFileFault full({FileOperation::fsync, ENOSPC, (dir / "staging").string()});
  EXPECT_EQ(inbound->finishBytes(), std::nullopt);
  EXPECT_EQ(inbound->writeError(), FileSystemError::noSpace);
  // A failed finish leaves the staged file in place; abort is what removes it.
  inbound->abort();
  EXPECT_EQ(entriesIn(dir / "staging"), 0u);
}

// A photo of several MiB is handed to the disk while it arrives: it must still arrive byte for byte, and
// its finish must still sync (a sync that fails hands nothing on).
TEST(LiveShootingInbound, APhotoHandedToTheDiskAsItArrivesIsStillWholeAndSyncedAtTheEnd) {
  constexpr std::size_t kSize = (std::size_t{3} << 20) + 5;
  // 3,145,733 bytes in steps of 716,800 make four full chunks and a last one of 278,533, which is
  // why the end of each step is clipped to kSize.
  constexpr std::size_t kChunk = 700 * 1024;  // steps of the disk's hand-over fall inside chunks
  for (const bool syncFails : {false, true}) {
    test::TempDir dir;
    auto inbound = LiveShootingInbound::create(headerOf(kSize), "device", dir / "staging");
    ASSERT_TRUE(inbound);
    const auto all = bytes(kSize, 9);
    for (std::size_t at = 0; at < kSize; at += kChunk) {
      const auto end = std::min(kSize, at + kChunk);
      ASSERT_TRUE(inbound->append(std::span(all).subspan(at, end - at))) << at;
    }
    // Optional, so that the first round runs without a fault. It is set after the last append and
    // therefore strikes only syncs made by the finish.
    std::optional<test::ScopedFileFault> fault;
    if (syncFails) fault.emplace(FileFault{FileOperation::fsync, EIO, (dir / "staging").string()});
    const auto finished = inbound->finishBytes();
    EXPECT_EQ(finished.has_value(), !syncFails);
    // The content must be whole in both rounds, as a failed sync does not undo the writes. An
    // unreadable file becomes an empty vector and fails the comparison.
    EXPECT_EQ(FileSystem::readFile(inbound->tempURL()).value_or(std::vector<std::uint8_t>{}), all);
  }
}

TEST(LiveShootingInbound, StagingIsPrivateExclusiveAndCleanedByAbort) {
  test::TempDir dir;
  const fs::path staging = dir / "staging";
  auto first = LiveShootingInbound::create(headerOf(4), "device", staging);
  // Takes the first transfer's header, so equal headers must still lead to two separate files.
  auto second = LiveShootingInbound::create(first->header(), "device", staging);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->tempURL(), second->tempURL());
  // The name on disk is a UUID, not the IMG_0001.JPG that the header carries.
  EXPECT_TRUE(UUID::parse(first->tempURL().filename().string()));
  struct stat folder {
  }, file{};
  ASSERT_EQ(::stat(staging.c_str(), &folder), 0);
  ASSERT_EQ(::stat(first->tempURL().c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Group and others must have no rights at all; the owner's bits are left open here, unlike the
  // folder's, which must be exactly 0700.
  EXPECT_EQ(file.st_mode & 0077, 0u);

  first->abort();
  // A second abort must do no harm, and an aborted transfer takes no more bytes.
  first->abort();
  EXPECT_FALSE(fs::exists(first->tempURL()));
  EXPECT_FALSE(first->append(bytes(1, 0)));
  second.reset();  // dropped without abort: its file goes too
  EXPECT_EQ(entriesIn(staging), 0u);
}

TEST(LiveShootingInbound, AFolderThatIsASymbolicLinkIsRefused) {
  test::TempDir dir;
  fs::create_directory(dir / "elsewhere");
  // The link leads to a real, usable folder, so following it would work. The refusal must come
  // from the link itself, and the empty target shows that nothing was written through it.
  fs::create_directory_symlink(dir / "elsewhere", dir / "staging");
  EXPECT_FALSE(LiveShootingInbound::create(headerOf(4), "device", dir / "staging"));
  EXPECT_EQ(entriesIn(dir / "elsewhere"), 0u);
}

TEST(LiveShootingInbound, TheDefaultFolderIsThisUsersPrivateTemporaryFolder) {
  auto folder = LiveShootingInbound::defaultDirectory();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), "KelmoraLiveInbound");
  struct stat info {};
  // The folder must already exist when defaultDirectory returns, owned by the effective user.
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kelmora

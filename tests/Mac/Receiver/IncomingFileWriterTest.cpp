// Guards the receiving writer against writing outside the chosen folder, replacing or deleting another
// file, numbering wrongly, keeping half files when a transfer goes wrong, showing a file under its name
// before it is whole, leaving behind what a killed run was writing, and storing a resend of a file
// already whole a second time.

#include "Mac/Receiver/IncomingFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Mac/Receiver/IncomingPartialFiles.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Writer = IncomingFileWriter;

MediaHeaderPayload header(std::string filename, std::uint64_t byteCount = 3) {
  MediaHeaderPayload h;
  h.assetID = fmt::format("asset-{}", filename);
  h.filename = std::move(filename);
  h.byteCount = byteCount;
  return h;
}

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void touch(const fs::path& path) {
  std::ofstream(path) << "old";
}

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

// Receives one whole file and returns where it landed.
Writer::Success receive(Writer& writer, const MediaHeaderPayload& h, std::string_view content) {
  auto begun = writer.begin(h);
  EXPECT_TRUE(std::holds_alternative<Writer::Started>(begun));
  EXPECT_EQ(writer.append(bytes(content)), std::nullopt);
  auto finished = writer.finish();
  EXPECT_TRUE(finished && std::holds_alternative<Writer::Success>(*finished));
  return std::get<Writer::Success>(*finished);
}

class IncomingFileWriterTest : public ::testing::Test {
 protected:
  test::TempDir root{"writer"};
  fs::path save = root / "save";
  void SetUp() override { fs::create_directories(save); }
};

TEST_F(IncomingFileWriterTest, SavesBytesUnderTheSanitisedNameAndAcknowledgesTheHeader) {
  Writer writer(save);
  auto h = header("IMG:1.HEIC", 6);
  h.kind = MediaKind::livePhoto;
  h.livePhotoPairID = "P";
  ASSERT_EQ(writer.begin(h), Writer::BeginResult(Writer::Started{"IMG_1.HEIC"}));
  EXPECT_EQ(writer.append(bytes("abc")), std::nullopt);
  EXPECT_EQ(writer.append(bytes("def")), std::nullopt);
  auto done = writer.finish();
  ASSERT_TRUE(done);
  const auto success = std::get<Writer::Success>(*done);
  EXPECT_EQ(success.assetID, "asset-IMG:1.HEIC");
  EXPECT_EQ(success.savedPath, (save / "IMG_1.HEIC").string());
  EXPECT_EQ(success.fileName, "IMG_1.HEIC");
  EXPECT_EQ(success.fileSize, 6u);
  EXPECT_EQ(success.kind, MediaKind::livePhoto);
  EXPECT_EQ(success.livePhotoPairID, "P");
  EXPECT_EQ(readAll(save / "IMG_1.HEIC"), "abcdef");
  // The writer is idle again: a second completion and a stray chunk get nothing and a refusal.
  EXPECT_EQ(writer.finish(), std::nullopt);
  EXPECT_EQ(writer.append(bytes("x")), "mac.error.no_receive_file");
}

// A received photo is the user's file: it gets the mode of any new file of theirs (0666 less the umask).
TEST_F(IncomingFileWriterTest, AReceivedFileGetsTheUsersNewFileMode) {
  Writer writer(save);
  const mode_t previous = ::umask(002);
  const auto saved = receive(writer, header("IMG_7.JPG"), "abc");
  ::umask(previous);
  struct stat info {};
  ASSERT_TRUE(saved.savedPath);
  ASSERT_EQ(::stat(saved.savedPath->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST_F(IncomingFileWriterTest, UndecodableHeaderBytesAreRefused) {
  Writer writer(save);
  EXPECT_EQ(writer.begin(bytes("{not json")), Writer::BeginResult(Writer::HeaderUnreadable{}));
  auto text = encodeJson(header("a.jpg"));
  ASSERT_TRUE(text);
  EXPECT_EQ(writer.begin(bytes(*text)), Writer::BeginResult(Writer::Started{"a.jpg"}));
}

TEST_F(IncomingFileWriterTest, CraftedNamesNeverLeaveTheSaveFolder) {
  struct Case {
    std::string filename;
    std::string expected;  // empty: only check that the name is one safe component
  };
  const std::vector<Case> cases = {
      {"../x", "___x"},  // the dots that would hide it go too
      {"a/b", "a_b"},
      {"/etc/passwd", "_etc_passwd"},
      {"..", "media.bin"},
      {".", "media.bin"},
      {"", "media.bin"},
      {std::string("nul\0name", 8), "nul_name"},
      {"line\nbreak\x7f", "line_break_"},
      {"***", "___"},
      {std::string(300, 'a') + ".jpg", std::string(251, 'a') + ".jpg"},
      {std::string(300, 'b'), std::string(255, 'b')},
      {"\xff\xfe.jpg", "__.jpg"},
      // Blanks alone would show as an empty row.
      {"   ", "media.bin"},
      {"\u3000\u00A0\u2028", "media.bin"},
      // So would characters that draw as blanks; look-alike slashes would read as a path.
      {"\u3164\u2800\uFFA0", "media.bin"},
      {"\u3164.jpg", "_.jpg"},
      {"..\u29F8..\u29F8etc\u2571passwd", "___.._etc_passwd"},
      {"a\uFF3Cb\u2216c.jpg", "a_b_c.jpg"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path folder = save / std::to_string(index++);  // one folder each, so no name is numbered
    fs::create_directory(folder);
    Writer writer(folder);
    const auto success = receive(writer, header(c.filename), "abc");
    ASSERT_TRUE(success.fileName) << c.filename;
    EXPECT_EQ(*success.fileName, c.expected) << c.filename;
    EXPECT_EQ(fs::path(*success.savedPath).parent_path(), folder) << c.filename;
  }
  EXPECT_EQ(listing(root.path()).count("x"), 0u);
  for (const auto& name : listing(root.path())) EXPECT_TRUE(name.starts_with("save")) << name;
}

TEST_F(IncomingFileWriterTest, TakenNamesAreNumberedAndNeverReplaced) {
  touch(save / "A.HEIC");
  Writer writer(save);
  EXPECT_EQ(receive(writer, header("A.HEIC"), "new").fileName, "A-1.HEIC");
  // Two spellings of one name are one name: the second is numbered, not a twin that looks the same.
  EXPECT_EQ(receive(writer, header("caf\u00E9.jpg"), "one").fileName, "caf\u00E9.jpg");
  EXPECT_EQ(receive(writer, header("cafe\u0301.jpg"), "two").fileName, "caf\u00E9-1.jpg");
  EXPECT_EQ(receive(writer, header("A.HEIC"), "new").fileName, "A-2.HEIC");
  EXPECT_EQ(readAll(save / "A.HEIC"), "old");
  // A 255-byte name still gets its number inside the limit.
  const std::string longName = std::string(250, 'c') + ".jpg";
  touch(save / longName);
  const auto numbered = receive(writer, header(longName), "new").fileName.value();
  EXPECT_LE(numbered.size(), 255u);
  EXPECT_TRUE(numbered.ends_with("-1.jpg"));
}

TEST_F(IncomingFileWriterTest, EventSubfolderIsCreatedInsideAndRefusedWhenUnsafe) {
  struct Case {
    std::optional<std::string> subfolder;
    bool accepted;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {" Wedding* ", true, "Wedding_"},
      {"a:b", true, "a_b"},
      {"..", false, ""},
      {".", false, ""},
      {"/abs", false, ""},
      {"a/b", false, ""},
      {"a\\b", false, ""},
      {"bad\x01", false, ""},
      {"   ", true, ""},
      {"\u3164\u2800", true, ""},  // draws as blank: no subfolder, as for spaces
      {"2024\u29F8Wedding", true, "2024_Wedding"},
      {"a\u29F5b", true, "a_b"},
      {std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    Writer writer(save);
    auto h = header("f.jpg");
    h.subfolder = c.subfolder;
    const auto begun = writer.begin(h);
    if (!c.accepted) {
      EXPECT_EQ(begun, Writer::BeginResult(Writer::SubfolderRefused{})) << c.subfolder.value_or("<none>");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Writer::Started>(begun)) << c.subfolder.value_or("<none>");
    ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
    const auto success = std::get<Writer::Success>(*writer.finish());
    EXPECT_EQ(fs::path(*success.savedPath).parent_path(), c.folder.empty() ? save : save / c.folder);
    EXPECT_EQ(success.subfolder, c.subfolder);
  }
}

TEST_F(IncomingFileWriterTest, SymlinkedSubfolderIsRefusedAndNothingLandsOutside) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, save / "Event");
  touch(save / "Plain");  // a file where a folder is asked for
  for (const std::string name : {"Event", "Plain"}) {
    Writer writer(save);
    auto h = header("f.jpg");
    h.subfolder = name;
    EXPECT_EQ(writer.begin(h), Writer::BeginResult(Writer::SubfolderRefused{})) << name;
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(IncomingFileWriterTest, PrefixedNamesContinueFromTheHighestNumberInTheFolder) {
  fs::create_directories(save / "W");
  for (int i = 1; i <= 8; ++i) touch(save / "W" / ("W_00" + std::to_string(i) + ".jpg"));
  touch(save / "W" / "w_009.JPG");  // another case counts too
  Writer writer(save);
  auto h = header("IMG_0001.HEIC");
  h.subfolder = "W";
  h.sequenceNumber = 1;
  EXPECT_EQ(receive(writer, h, "abc").fileName, "W_010.HEIC");
  EXPECT_EQ(receive(writer, h, "abc").fileName, "W_011.HEIC");
  // The naming memory moves on with the session's next writer.
  Writer next(save, writer.takeNamingMemory());
  EXPECT_EQ(receive(next, h, "abc").fileName, "W_012.HEIC");
  // Without a sequence number the phone's own name is kept.
  h.sequenceNumber.reset();
  EXPECT_EQ(receive(next, h, "abc").fileName, "IMG_0001.HEIC");
}

// A name at the largest number (a phone can put one in the folder) leaves no number after it: the next
// files take the plain numbered form of that name, never a number that wrapped round to the start.
TEST_F(IncomingFileWriterTest, PrefixedNumbersStopAtTheLargestAndNeverWrap) {
  touch(save / "Studio_9223372036854775807.HEIC");
  Writer writer(save);
  auto h = header("IMG.HEIC");
  h.namePrefix = "Studio";
  h.sequenceNumber = 1;
  EXPECT_EQ(receive(writer, h, "abc").fileName, "Studio_9223372036854775807-1.HEIC");
  EXPECT_EQ(receive(writer, h, "abc").fileName, "Studio_9223372036854775807-2.HEIC");
  // A Live Photo pair reserved at the largest number: its halves keep that number, and nothing wraps.
  h.livePhotoPairID = "pair";
  auto video = h;
  video.filename = "IMG.MOV";
  video.kind = MediaKind::video;
  EXPECT_EQ(receive(writer, h, "abc").fileName, "Studio_9223372036854775807-3.HEIC");
  EXPECT_EQ(receive(writer, video, "abc").fileName, "Studio_9223372036854775807.MOV");
  EXPECT_EQ(receive(writer, video, "abc").fileName, "Studio_9223372036854775807-1.MOV");
  EXPECT_EQ(readAll(save / "Studio_9223372036854775807.HEIC"), "old");
}

TEST_F(IncomingFileWriterTest, PrefixedExtensionComesFromTheSanitisedNameOrTheKind) {
  Writer writer(save);
  auto h = header("x.j/../pg");  // the raw extension would climb out of the folder
  h.namePrefix = "Studio";
  h.sequenceNumber = 3;
  EXPECT_EQ(receive(writer, h, "abc").fileName, "Studio_001._pg");
  h.filename = "clip";
  h.kind = MediaKind::video;
  EXPECT_EQ(receive(writer, h, "abc").fileName, "Studio_002.mov");
  h.namePrefix = "../up";
  h.filename = "a.jpg";
  EXPECT_EQ(fs::path(*receive(writer, h, "abc").savedPath).parent_path(), save);
}

TEST_F(IncomingFileWriterTest, LivePhotoHalvesShareOneNumber) {
  touch(save / "S_001.MOV");  // a lone video takes 1 for both halves
  Writer writer(save);
  auto still = header("IMG.HEIC");
  still.namePrefix = "S";
  still.sequenceNumber = 1;
  still.livePhotoPairID = "pair-1";
  auto video = still;
  video.filename = "IMG.MOV";
  video.kind = MediaKind::video;
  EXPECT_EQ(receive(writer, still, "abc").fileName, "S_002.HEIC");
  EXPECT_EQ(receive(writer, video, "abc").fileName, "S_002.MOV");
  auto other = still;
  other.livePhotoPairID = "pair-2";
  EXPECT_EQ(receive(writer, other, "abc").fileName, "S_003.HEIC");
  EXPECT_EQ(readAll(save / "S_001.MOV"), "old");
}

TEST_F(IncomingFileWriterTest, WritersRacingForOneNameGetUniqueNamesAndKeepTheirBytes) {
  constexpr int kWriters = 8;
  constexpr int kFilesEach = 12;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFilesEach; ++i) {
        Writer writer(save);  // a fresh writer: no naming memory of the others
        auto h = header("IMG.jpg", 8);
        if (i % 2 == 1) {  // half of them numbered under one prefix
          h.namePrefix = "Shoot";
          h.sequenceNumber = 1;
        }
        const std::string content = fmt::format("w{}f{:02d}xxx", t, i + 10);
        auto begun = writer.begin(h);
        if (!std::holds_alternative<Writer::Started>(begun) || writer.append(bytes(content.substr(0, 8)))) {
          ++failures;
          continue;
        }
        auto done = writer.finish();
        if (!done || !std::holds_alternative<Writer::Success>(*done)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<std::string> contents;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(save)) {
    ++files;
    contents.insert(readAll(entry.path()));
  }
  EXPECT_EQ(files, kWriters * kFilesEach);
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters * kFilesEach));  // nothing overwritten
}

TEST_F(IncomingFileWriterTest, SizeIsEnforcedWhileReceivingAndAtTheEnd) {
  {
    Writer writer(save);
    ASSERT_TRUE(std::holds_alternative<Writer::Started>(writer.begin(header("over.jpg", 4))));
    EXPECT_EQ(writer.appendChunk(bytes("abc")), std::nullopt);
    const auto refused = writer.appendChunk(bytes("de"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Writer::AppendFailure::beyondByteCount);
    EXPECT_EQ(refused->reason, "mac.error.size_mismatch: 5, 4");
    EXPECT_EQ(refused->assetID, "asset-over.jpg");
    EXPECT_FALSE(fs::exists(save / "over.jpg"));
    EXPECT_EQ(writer.appendChunk(bytes("f")), std::nullopt);
    EXPECT_EQ(writer.finish(), std::nullopt);
  }
  {
    Writer writer(save);
    writer.begin(header("short.jpg", 4));
    writer.append(bytes("abc"));
    EXPECT_EQ(writer.finish(), std::optional<Writer::FinishResult>(
                                   Writer::Failure{"asset-short.jpg", "mac.error.size_mismatch: 3, 4"}));
    EXPECT_FALSE(fs::exists(save / "short.jpg"));
  }
  {
    Writer writer(save);
    writer.begin(header("empty.jpg", 0));
    const auto done = writer.finish();
    ASSERT_TRUE(done && std::holds_alternative<Writer::Success>(*done));
    EXPECT_EQ(fs::file_size(save / "empty.jpg"), 0u);
  }
}

TEST_F(IncomingFileWriterTest, DiskFullRemovesTheHalfFileAndReportsIt) {
  Writer writer(save, {}, [](std::string_view key) { return "T:" + std::string(key); });
  ASSERT_TRUE(std::holds_alternative<Writer::Started>(writer.begin(header("big.jpg", 9))));
  ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, IncomingPartialFiles::partialName("big.jpg")});
    const auto refused = writer.appendChunk(bytes("def"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Writer::AppendFailure::diskFull);
    EXPECT_EQ(refused->reason, "T:mac.error.disk_full");
    EXPECT_EQ(refused->assetID, "asset-big.jpg");
  }
  // One file, one answer: the rest of it and its completion are dropped without one.
  EXPECT_EQ(writer.appendChunk(bytes("ghi")), std::nullopt);
  EXPECT_EQ(writer.finish(), std::nullopt);
  EXPECT_FALSE(fs::exists(save / "big.jpg"));
  // The writer serves the next header.
  EXPECT_EQ(receive(writer, header("next.jpg"), "abc").fileName, "next.jpg");

  // A file that cannot even be created is never reported as saved, not even an empty one; with chunks,
  // the first is its one refusal.
  test::ScopedFileFault full({FileOperation::open, ENOSPC, IncomingPartialFiles::partialName("zero.jpg")});
  writer.begin(header("zero.jpg", 0));
  const auto done = writer.finish();
  ASSERT_TRUE(done);
  EXPECT_EQ(std::get<Writer::Failure>(*done).reason, "T:mac.error.disk_full");
  writer.begin(header("zero.jpg", 6));
  const auto refused = writer.appendChunk(bytes("abc"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->assetID, "asset-zero.jpg");
  EXPECT_EQ(refused->kind, Writer::AppendFailure::diskFull);
  EXPECT_EQ(writer.appendChunk(bytes("def")), std::nullopt);
  EXPECT_EQ(writer.finish(), std::nullopt);
  // Idle again: a stray chunk without any header is refused, naming no file.
  const auto stray = writer.appendChunk(bytes("x"));
  ASSERT_TRUE(stray);
  EXPECT_EQ(stray->kind, Writer::AppendFailure::noOpenFile);
  EXPECT_EQ(stray->assetID, "");
}

TEST_F(IncomingFileWriterTest, AFileRefusedAtItsHeaderDropsItsChunksAndCutsOffTheEarlierFile) {
  Writer writer(save);
  ASSERT_TRUE(std::holds_alternative<Writer::Started>(writer.begin(header("first.jpg", 6))));
  ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
  auto refused = header("second.jpg");
  refused.subfolder = "../outside";
  ASSERT_EQ(writer.begin(refused), Writer::BeginResult(Writer::SubfolderRefused{}));
  // The refused file's bytes never reach the earlier file, and nothing is answered for them.
  EXPECT_EQ(writer.appendChunk(bytes("def")), std::nullopt);
  EXPECT_EQ(writer.finish(), std::nullopt);
  EXPECT_EQ(listing(save), std::set<std::string>{});
  EXPECT_EQ(writer.begin(bytes("{not json")), Writer::BeginResult(Writer::HeaderUnreadable{}));
  EXPECT_EQ(writer.appendChunk(bytes("abc")), std::nullopt);
  EXPECT_EQ(writer.finish(), std::nullopt);
  EXPECT_EQ(receive(writer, header("third.jpg"), "abc").fileName, "third.jpg");
}

// A file is reported saved only once its bytes and its folder entry are synced: a failed sync is a
// refusal (the file is deleted, the phone sends again), except from a folder that cannot be synced at all.
TEST_F(IncomingFileWriterTest, AFileIsReportedSavedOnlyOnceItAndItsFolderAreSynced) {
  struct Case {
    const char* name;
    bool folder;  // the folder's fsync fails, not the file's
    int error;
    std::optional<std::string> reason;  // none: saved
  };
  const Case cases[] = {
      {"file-full.jpg", false, ENOSPC, "T:mac.error.disk_full"},
      {"file-eio.jpg", false, EIO, "T:mac.error.write_failed"},
      {"folder-eio.jpg", true, EIO, "T:mac.error.write_failed"},
      {"folder-einval.jpg", true, EINVAL, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Writer writer(save, {}, [](std::string_view key) { return "T:" + std::string(key); });
    ASSERT_TRUE(std::holds_alternative<Writer::Started>(writer.begin(header(c.name))));
    ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
    // The file's path contains the folder's, so the folder's fault lets the file's own fsync through.
    test::ScopedFileFault fault(
        c.folder ? FileFault{FileOperation::fsync, c.error, save.string(), 1, 1}
                 : FileFault{FileOperation::fsync, c.error, IncomingPartialFiles::partialName(c.name), 0, 1});
    const auto done = writer.finish();
    ASSERT_TRUE(done);
    if (c.reason) {
      EXPECT_EQ(*done, Writer::FinishResult(Writer::Failure{header(c.name).assetID, *c.reason}));
      EXPECT_FALSE(fs::exists(save / c.name));
    } else {
      EXPECT_TRUE(std::holds_alternative<Writer::Success>(*done));
      EXPECT_EQ(readAll(save / c.name), "abc");
    }
  }
}

// The fault behind truncated files under visible names after a kill: until the file is whole and synced
// its bytes lie under a hidden partial name, which also keeps its name from every other writer.
TEST_F(IncomingFileWriterTest, AFileIsUnderItsNameOnlyOnceItIsWholeAndSynced) {
  Writer writer(save);
  ASSERT_EQ(writer.begin(header("IMG.jpg", 6)), Writer::BeginResult(Writer::Started{"IMG.jpg"}));
  ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
  const std::string partial = IncomingPartialFiles::partialName("IMG.jpg");
  EXPECT_EQ(listing(save), std::set<std::string>{partial});
  EXPECT_TRUE(IncomingPartialFiles::isPartialName(partial));
  // Another writer (another phone) never takes the name meanwhile.
  Writer other(save);
  EXPECT_EQ(receive(other, header("IMG.jpg"), "xyz").fileName, "IMG-1.jpg");

  std::set<std::string> atInstall;
  {
    // What the folder holds when the file takes its name: the bytes are synced by then.
    test::ScopedFileFault look(
        {FileOperation::rename, 0, "/IMG.jpg", 0, 1, [&] { atInstall = listing(save); }});
    ASSERT_EQ(writer.append(bytes("def")), std::nullopt);
    const auto done = writer.finish();
    ASSERT_TRUE(done && std::holds_alternative<Writer::Success>(*done));
  }
  EXPECT_EQ(atInstall, (std::set<std::string>{partial, "IMG-1.jpg"}));
  EXPECT_EQ(listing(save), (std::set<std::string>{"IMG.jpg", "IMG-1.jpg"}));
  EXPECT_EQ(readAll(save / "IMG.jpg"), "abcdef");
}

// A file of another program that takes the name while the bytes come is kept; the file goes to "-1".
TEST_F(IncomingFileWriterTest, ANameTakenWhileTheFileCameMovesItToTheNextNumber) {
  Writer writer(save);
  writer.begin(header("A.jpg"));
  ASSERT_EQ(writer.append(bytes("new")), std::nullopt);
  touch(save / "A.jpg");
  std::vector<std::string> told;
  auto arrived = writer.complete();
  ASSERT_TRUE(arrived && std::holds_alternative<Writer::Arrived>(*arrived));
  const auto done = std::get<Writer::Arrived>(*arrived).sync([&](const Writer::Arrived::Placement& placed) {
    told.push_back(placed.path.filename());
    return std::expected<void, FileSystemError>{};
  });
  ASSERT_TRUE(std::holds_alternative<Writer::Success>(done));
  EXPECT_EQ(std::get<Writer::Success>(done).fileName, "A-1.jpg");
  EXPECT_EQ(told, (std::vector<std::string>{"A.jpg", "A-1.jpg"}));
  EXPECT_EQ(readAll(save / "A.jpg"), "old");
  EXPECT_EQ(readAll(save / "A-1.jpg"), "new");
  EXPECT_EQ(listing(save), (std::set<std::string>{"A.jpg", "A-1.jpg"}));
}

// The caller learns where the file goes and what it is on disk before it appears, and may stop it; the
// phone hears why (a full disk where the caller keeps its record is a full disk, not a failed write).
TEST_F(IncomingFileWriterTest, TheCallerIsToldThePlacementBeforeTheFileAppearsAndMayStopIt) {
  struct Case {
    std::string name;
    std::optional<FileSystemError> stop;
    std::string reason;
  };
  const Case cases[] = {
      {"kept.jpg", std::nullopt, ""},
      {"stopped.jpg", FileSystemError::io, "mac.error.write_failed"},
      {"full.jpg", FileSystemError::noSpace, "mac.error.disk_full"},
  };
  for (const auto& [name, stop, reason] : cases) {
    SCOPED_TRACE(name);
    const bool allow = !stop;
    Writer writer(save);
    writer.begin(header(name));
    ASSERT_EQ(writer.append(bytes("abc")), std::nullopt);
    auto arrived = writer.complete();
    ASSERT_TRUE(arrived && std::holds_alternative<Writer::Arrived>(*arrived));
    std::optional<Writer::Arrived::Placement> told;
    bool visibleWhenTold = true;
    const auto done = std::get<Writer::Arrived>(*arrived).sync([&](const Writer::Arrived::Placement& placed) {
      told = placed;
      visibleWhenTold = fs::exists(placed.path);
      if (stop) return std::expected<void, FileSystemError>(std::unexpect, *stop);
      return std::expected<void, FileSystemError>{};
    });
    ASSERT_TRUE(told);
    EXPECT_FALSE(visibleWhenTold);
    EXPECT_EQ(told->path, save / name);
    if (allow) {
      ASSERT_TRUE(std::holds_alternative<Writer::Success>(done));
      struct stat info {};
      ASSERT_EQ(::stat(told->path.c_str(), &info), 0);
      EXPECT_EQ(told->inode, static_cast<std::uint64_t>(info.st_ino));
      EXPECT_EQ(told->device, static_cast<std::uint64_t>(info.st_dev));
    } else {
      EXPECT_EQ(done, Writer::FinishResult(Writer::Failure{header(name).assetID, reason}));
    }
  }
  EXPECT_EQ(listing(save), std::set<std::string>{"kept.jpg"});
}

// A killed run leaves its partial files; the folder loses them before it is used again, and only those:
// a partial file of this run, a user's dot file and a partial of a name form not ours stay.
TEST_F(IncomingFileWriterTest, PartialFilesAKilledRunLeftGoBeforeTheFolderIsUsedAgain) {
  const std::string left = IncomingPartialFiles::partialName("IMG_0001.jpg");
  const std::string current = IncomingPartialFiles::partialName("IMG_0002.jpg");
  touch(save / left);
  touch(save / current);
  touch(save / ".kelmora-partial-notes");
  touch(save / ".hidden-by-the-user");
  const auto earlier = std::chrono::system_clock::to_time_t(FileSystem::processStartTime()) - 30;
  const timespec times[2] = {{earlier, 0}, {earlier, 0}};
  for (const auto& name : {left, std::string(".kelmora-partial-notes"), std::string(".hidden-by-the-user")})
    ASSERT_EQ(::utimensat(AT_FDCWD, (save / name).c_str(), times, 0), 0);

  Writer writer(save);
  // The name the left-behind file stood for is free again.
  EXPECT_EQ(receive(writer, header("IMG_0001.jpg"), "abc").fileName, "IMG_0001.jpg");
  EXPECT_EQ(listing(save), (std::set<std::string>{"IMG_0001.jpg", current, ".kelmora-partial-notes",
                                                  ".hidden-by-the-user"}));
}

// A phone sends again what it was never told was saved; the earlier attempt's file is whole in the
// folder. The same bytes get the earlier file as their answer; other bytes are a file of their own.
TEST_F(IncomingFileWriterTest, AResendOfAWholeFileIsAnsweredWithItAndStoresNothing) {
  std::ofstream(save / "f12.jpg") << "abcdef";
  fs::create_directories(save / "Elsewhere");
  std::ofstream(save / "Elsewhere" / "f12.jpg") << "abcdef";
  const UUID earlier = UUID::random();
  const UUID elsewhere = UUID::random();
  const std::vector<Writer::ResendCandidate> candidates{{elsewhere, save / "Elsewhere" / "f12.jpg"},
                                                        {earlier, save / "f12.jpg"}};
  Writer writer(save);
  ASSERT_EQ(writer.begin(header("f12.jpg", 6), candidates),
            Writer::BeginResult(Writer::Started{"f12-1.jpg"}));
  ASSERT_EQ(writer.append(bytes("abcdef")), std::nullopt);
  auto done = writer.finish();
  ASSERT_TRUE(done && std::holds_alternative<Writer::Success>(*done));
  const auto resent = std::get<Writer::Success>(*done);
  EXPECT_EQ(resent.resendOf, earlier);
  EXPECT_EQ(resent.savedPath, (save / "f12.jpg").string());
  EXPECT_EQ(resent.fileName, "f12.jpg");
  EXPECT_EQ(resent.fileSize, 6u);
  EXPECT_EQ(listing(save), (std::set<std::string>{"f12.jpg", "Elsewhere", "Elsewhere/f12.jpg"}));

  const auto other = receive(writer, header("f12.jpg", 6), "abcdeX");  // no candidates: a new file
  EXPECT_EQ(other.fileName, "f12-1.jpg");
  ASSERT_EQ(writer.begin(header("f12.jpg", 6), candidates),
            Writer::BeginResult(Writer::Started{"f12-2.jpg"}));
  ASSERT_EQ(writer.append(bytes("abcdeY")), std::nullopt);
  const auto different = std::get<Writer::Success>(*writer.finish());
  EXPECT_EQ(different.resendOf, std::nullopt);
  EXPECT_EQ(different.fileName, "f12-2.jpg");
  EXPECT_EQ(readAll(save / "f12.jpg"), "abcdef");
}

// A resent Live Photo still gives its number back, and its video half takes the stored still's number.
TEST_F(IncomingFileWriterTest, AResentLivePhotoStillKeepsThePairOnOneNumber) {
  std::ofstream(save / "S_001.HEIC") << "still";
  auto still = header("IMG.HEIC", 5);
  still.namePrefix = "S";
  still.sequenceNumber = 1;
  still.livePhotoPairID = "pair-1";
  auto video = still;
  video.filename = "IMG.MOV";
  video.kind = MediaKind::video;
  Writer writer(save);
  ASSERT_TRUE(
      std::holds_alternative<Writer::Started>(writer.begin(still, {{UUID::random(), save / "S_001.HEIC"}})));
  ASSERT_EQ(writer.append(bytes("still")), std::nullopt);
  ASSERT_TRUE(std::get<Writer::Success>(*writer.finish()).resendOf);
  EXPECT_EQ(receive(writer, video, "video").fileName, "S_001.MOV");
  still.livePhotoPairID = "pair-2";
  EXPECT_EQ(receive(writer, still, "next!").fileName, "S_002.HEIC");
}

TEST_F(IncomingFileWriterTest, HeldFolderIsReleasedWhenTheFileFinishesOrIsDropped) {
  int released = 0;
  auto held = [&] { return HeldWriteURL(save, save.string(), [&] { ++released; }); };
  {
    Writer writer(save, {}, {}, held());
    receive(writer, header("a.jpg"), "abc");
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(writer.holdsFolder());
  }
  {
    Writer writer(save, {}, {}, held());
    writer.begin(header("b.jpg", 10));
    writer.append(bytes("abc"));
  }  // dropped mid-file (connection gone)
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(fs::exists(save / "b.jpg"));
  {
    Writer writer(save, {}, {}, held());
    auto h = header("c.jpg");
    h.subfolder = "../x";
    writer.begin(h);
    writer.cleanup(false);
  }
  EXPECT_EQ(released, 3);
}

TEST_F(IncomingFileWriterTest, ProgressIsThrottledUnlessForced) {
  Writer writer(save);
  EXPECT_EQ(writer.progressSnapshot(true), std::nullopt);
  auto h = header("p.jpg", 10);
  h.sequenceNumber = 7;
  writer.begin(h);
  writer.append(bytes("abc"));
  const auto first = writer.progressSnapshot(true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename, "p.jpg");
  EXPECT_EQ(first->bytesReceived, 3u);
  EXPECT_EQ(first->byteCount, 10u);
  EXPECT_EQ(first->sequenceNumber, 7);
  EXPECT_GT(first->bytesPerSecond, 0);
  EXPECT_EQ(writer.progressSnapshot(false, std::chrono::hours(1)), std::nullopt);
  EXPECT_TRUE(writer.progressSnapshot(false, std::chrono::seconds(0)));
}

}  // namespace
}  // namespace kelmora

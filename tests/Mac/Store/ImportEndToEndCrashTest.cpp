// Guards against a computer killed during an import leaving originals in a shooting's Originals folder
// that no photo names after the restart (the shooting listed as empty over its files), losing a photo
// whose copy had been installed or whose import was reported, storing a photo twice when the same folder
// is imported again, or recording a photo over bytes that are not its file's; and against the hidden
// leftovers of the killed run (staging copies, an unfinished journal write) outliving the restart, counted
// in the shooting's listed size and keeping Delete Shooting… from removing it; and against a journal
// damaged after the kill (kept aside at the next start) or the copies it would have recorded keeping the
// shooting from being deleted, or a delete that erases what belongs in the Trash.
//
// A few kills by default; KELMORA_KILL_LOOPS=<n> makes n of them, each at one of the points of an import
// in the table below: from outside while files are copied, mid-copy, as a copy is synced, as the batch's
// journal or a file takes its name, as the record is written, and as the journal goes.

#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Process/KillLoops.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kDefaultKills = 6;
constexpr std::size_t kNewFilesPerRun = 8;

// Where a run dies. From outside: after `imported` photos were reported. Inside: at the n-th call of the
// host's own `operation` on a path holding `pathPart` (the host kills itself there).
struct KillPoint {
  const char* label;
  std::optional<std::size_t> imported;
  const char* operation = nullptr;
  const char* pathPart = nullptr;
};

const KillPoint kKillPoints[] = {
    {"from outside, at once", 0},
    // The kernel's copy into a staging file, chunk by chunk.
    {"mid-copy", std::nullopt, "copyRange", "/.importing-"},
    // A finished copy's data sync, before its batch is journaled.
    {"at a copy's sync", std::nullopt, "fsync", "/.importing-"},
    // The batch's journal, then each file taking its name in Originals.
    {"at the journal or an install", std::nullopt, "rename", "/Originals/"},
    // Every file of the batch installed, its record not yet written: the gap a kill leaves orphans in.
    {"at the record's write", std::nullopt, "rename", "/shooting.json"},
    {"from outside, later", 3},
    // The batch recorded, its journal not yet gone.
    {"at the journal's removal", std::nullopt, "unlink", "/.kelmora-intake.json"},
};

// The host on the library, started anew for each run.
class HostRun {
 public:
  HostRun(const fs::path& library, const UUID& shooting, const fs::path& source, const fs::path& log,
          const std::vector<std::string>& killAt)
      : host_(arguments(library, shooting, source, killAt), log) {
    const auto line = host_.readLine(30s);
    ready_ = line && *line == "ready";
  }
  bool ready() const { return ready_; }
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) { return host_.readLine(timeout); }
  int kill() { return host_.stop(SIGKILL); }

 private:
  static std::vector<std::string> arguments(const fs::path& library, const UUID& shooting,
                                            const fs::path& source, const std::vector<std::string>& killAt) {
    std::vector<std::string> argv{(test::buildDirectory() / "tests" / "import_host").string(),
                                  library.string(), shooting.string(), source.string()};
    argv.insert(argv.end(), killAt.begin(), killAt.end());
    return argv;
  }
  testing::InteractiveProcess host_;
  bool ready_ = false;
};

// What a user would see as originals: the folder's files that are not hidden.
std::set<std::string> visibleOriginals(const fs::path& originals) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(originals, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".") && it->is_regular_file()) names.insert(name);
  }
  return names;
}

// Every entry of a folder, hidden ones too, for a failure's message.
std::string entriesOf(const fs::path& folder) {
  std::string names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names += " " + it->path().filename().string();
  }
  return names;
}

TEST(ImportEndToEndCrash, AKilledImportLeavesNoOrphanedOriginalAndLosesNoFinishedCopy) {
  test::XdgSandbox sandbox;  // the host's thumbnails and logs stay inside it
  test::TempDir library;
  const auto seed = test::makeShooting("Studio", 3'000);
  const fs::path container = test::placeShooting(library.path(), seed);
  const fs::path originals = container / "Originals";
  const fs::path source = sandbox.root() / "Card";
  fs::create_directories(source);
  const fs::path log = sandbox.root() / "host.log";

  std::map<std::string, std::vector<std::uint8_t>> sent;  // by file name, everything put on the card
  std::set<std::string> reported;                         // imports the host reported recorded
  std::size_t killedInside = 0;
  std::size_t orphaned = 0;
  std::size_t lost = 0;
  std::size_t installedAtKills = 0;

  auto addFiles = [&] {
    static constexpr std::size_t kSizes[] = {90 << 10, 700 << 10, (2 << 20) + 13, 300 << 10, 1 << 20};
    for (std::size_t i = 0; i < kNewFilesPerRun; ++i) {
      const std::size_t number = sent.size();
      const std::string name = fmt::format("IMG_{:04}.JPG", number);
      auto bytes = test::seededBytes(kSizes[number % std::size(kSizes)] + number,
                                     static_cast<std::uint32_t>(number + 1));
      ASSERT_TRUE(FileSystem::writeAtomically(source / name, bytes));
      sent.emplace(name, std::move(bytes));
    }
  };
  // The restart: a store opened on the library, as the next start opens it. Every file a user sees in
  // Originals is a photo of the shooting, made of the bytes of the file of its name, once; every photo
  // reported and every file installed before the kill is there.
  auto checkRestart = [&](const std::string& when, const std::set<std::string>& installedAtKill) {
    LiveShootingStore store({library.path(), std::nullopt});
    const auto unnamed = store.intake().unnamedOriginals(seed.sessionID);
    ASSERT_TRUE(unnamed) << when;
    orphaned += unnamed->size();
    for (const auto& name : *unnamed) ADD_FAILURE() << when << ": " << name << " is in no photo";
    const auto session = store.session(seed.sessionID);
    ASSERT_TRUE(session) << when;
    std::map<std::string, std::string> byCommitted;
    std::set<std::string> filenames;
    for (const auto& photo : session->photos) {
      byCommitted[photo.committedName] = photo.filename;
      EXPECT_TRUE(filenames.insert(photo.filename).second)
          << when << ": " << photo.filename << " stored twice";
      const auto it = sent.find(photo.filename);
      ASSERT_NE(it, sent.end()) << when << ": " << photo.filename;
      EXPECT_EQ(test::fileBytes(originals / photo.committedName), it->second)
          << when << ": " << photo.filename;
    }
    for (const auto& name : installedAtKill) {
      if (byCommitted.contains(name)) continue;
      ++lost;
      ADD_FAILURE() << when << ": the installed copy " << name << " is gone from the shooting";
    }
    for (const auto& name : reported) {
      if (filenames.contains(name)) continue;
      ++lost;
      ADD_FAILURE() << when << ": " << name << " was reported imported and is gone";
    }
    test::flush(ShootingThumbnailStore::queue());
  };

  // The user's next start and Delete Shooting…, on a copy of the library so that the runs go on: a new
  // process opens it, lists the shooting's Originals at what its photos weigh, and moves the shooting to
  // the Trash. With `damagedJournal` the batch's journal was overwritten after the kill: the start keeps
  // it aside, and the copies it would have recorded stay unrecorded; the shooting goes all the same.
  std::size_t refusedDeletes = 0;
  std::size_t damagedDeletes = 0;
  const fs::path trash = sandbox.dataHome() / "Trash";
  auto checkDeleteAfterRestart = [&](const std::string& when, bool damagedJournal) {
    const fs::path copy = sandbox.root() / "Restarted";
    fs::remove_all(copy);
    fs::copy(library.path(), copy, fs::copy_options::recursive);
    const fs::path copiedContainer = copy / fs::relative(container, library.path());
    if (damagedJournal) {
      fs::create_directories(copiedContainer / "Originals");
      ASSERT_TRUE(FileSystem::writeAtomically(copiedContainer / "Originals" / ".kelmora-intake.json",
                                              "{\"version\": 1, \"fil"));
    }
    const std::string leftBehind =
        entriesOf(copiedContainer) + " | Originals:" + entriesOf(copiedContainer / "Originals");
    testing::InteractiveProcess host({(test::buildDirectory() / "tests" / "import_host").string(),
                                      copy.string(), seed.sessionID.string(), "--delete"},
                                     log);
    const auto listed = host.readLine(60s);
    ASSERT_TRUE(listed && listed->starts_with("listed ")) << when << ": see " << log;
    long long listedBytes = -1;
    long long photoBytes = -2;
    ASSERT_EQ(std::sscanf(listed->c_str(), "listed %lld photos %lld", &listedBytes, &photoBytes), 2);
    if (!damagedJournal) {
      EXPECT_EQ(listedBytes, photoBytes)
          << when << ": Originals holds more than its photos; left:" << leftBehind;
    }
    const auto outcome = host.readLine(60s);
    if (outcome != "deleted") ++refusedDeletes;
    if (outcome == "deleted" && damagedJournal) ++damagedDeletes;
    EXPECT_EQ(outcome, "deleted") << when << (damagedJournal ? ", journal damaged" : "")
                                  << ": Delete Shooting… after the restart; left:" << leftBehind;
    host.stop(SIGKILL);
    EXPECT_FALSE(fs::exists(copiedContainer)) << when;
    // In the Trash, whole, to be restored from there.
    const fs::path trashed = trash / "files" / copiedContainer.filename();
    EXPECT_TRUE(fs::exists(trashed / "shooting.json")) << when;
    EXPECT_TRUE(fs::exists(trash / "info" / (copiedContainer.filename().string() + ".trashinfo"))) << when;
    fs::remove_all(trash);
  };

  const int loops = testing::killLoops(kDefaultKills);
  for (int loop = 0; loop < loops; ++loop) {
    addFiles();
    if (HasFatalFailure()) return;
    const KillPoint& point = kKillPoints[static_cast<std::size_t>(loop) % std::size(kKillPoints)];
    const int n = 1 + (loop / static_cast<int>(std::size(kKillPoints))) % 5;
    const std::string when = fmt::format("kill {} ({}, {})", loop, point.label, point.imported.value_or(n));
    std::vector<std::string> killAt;
    if (point.operation) killAt = {point.operation, point.pathPart, std::to_string(n)};
    HostRun run(library.path(), seed.sessionID, source, log, killAt);
    ASSERT_TRUE(run.ready() || point.operation) << when << ": see " << log;
    bool died = !run.ready();
    std::size_t seen = 0;
    while (!died) {
      if (point.imported && seen >= *point.imported) break;
      const auto line = run.readLine(60s);
      if (!line) {
        died = true;  // it killed itself (or never got far enough: then the import ended first)
        break;
      }
      if (line->starts_with("imported ")) {
        reported.insert(line->substr(9));
        ++seen;
      }
      if (line->starts_with("done ")) break;
    }
    killedInside += point.operation && died ? 1 : 0;
    run.kill();
    const auto installed = visibleOriginals(originals);
    installedAtKills += installed.size();
    checkDeleteAfterRestart(when, false);
    if (HasFatalFailure()) return;
    checkDeleteAfterRestart(when, true);
    if (HasFatalFailure()) return;
    checkRestart(when, installed);
    if (HasFatalFailure()) return;
  }

  // A last run imports the card again and ends by itself: every file on it is a photo, once.
  {
    HostRun run(library.path(), seed.sessionID, source, log, {});
    ASSERT_TRUE(run.ready());
    std::optional<std::string> line;
    while ((line = run.readLine(120s)) && !line->starts_with("done ")) {
      if (line->starts_with("imported ")) reported.insert(line->substr(9));
    }
    ASSERT_TRUE(line) << "the last import did not end";
    run.kill();
  }
  checkRestart("after the last run", visibleOriginals(originals));
  const auto disk = test::readShootingFile(container / "shooting.json");
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->photos.size(), sent.size());

  std::cout << fmt::format(
      "kills: {} ({} at a point of the host's own), files on the card: {}, originals seen at the kills: {}, "
      "orphaned after a restart: {}, finished copies lost: {}, deletes refused after a restart: {}, "
      "deletes with a damaged journal: {} of {}\n",
      loops, killedInside, sent.size(), installedAtKills, orphaned, lost, refusedDeletes, damagedDeletes,
      loops);
}

// The aimed kill of the install-before-record gap: the batch's journal written and naming its staging
// copies, the host killed as it installs the first of them. The next start records the batch by
// renaming those copies into place, and the Delete made in that start moves the shooting to the Trash
// at once, with nothing of the stopped run left in it (its marker used to stay, for one more start).
TEST(ImportEndToEndCrash, AnImportKilledAfterItsJournalIsDeletedAtTheFirstStartAfterIt) {
  test::XdgSandbox sandbox;
  test::TempDir library;
  const auto seed = test::makeShooting("Studio", 3'000);
  const fs::path container = test::placeShooting(library.path(), seed);
  const fs::path originals = container / "Originals";
  const fs::path source = sandbox.root() / "Card";
  fs::create_directories(source);
  const fs::path log = sandbox.root() / "host.log";
  for (std::size_t i = 0; i < kNewFilesPerRun; ++i) {
    ASSERT_TRUE(
        FileSystem::writeAtomically(source / fmt::format("IMG_{:04}.JPG", i),
                                    test::seededBytes((200 << 10) + i, static_cast<std::uint32_t>(i + 1))));
  }
  {
    // The first rename into Originals is the journal's, the second the first install.
    HostRun run(library.path(), seed.sessionID, source, log, {"rename", "/Originals/", "2"});
    while (run.readLine(60s)) {
    }
    run.kill();
  }
  std::size_t staged = 0;
  for (const auto& entry : fs::directory_iterator(originals))
    staged += entry.path().filename().string().starts_with(".importing-") ? 1 : 0;
  ASSERT_TRUE(fs::exists(originals / ".kelmora-intake.json")) << "left:" << entriesOf(originals);
  ASSERT_GT(staged, 0u) << "the journal names staging copies; left:" << entriesOf(originals);

  testing::InteractiveProcess host({(test::buildDirectory() / "tests" / "import_host").string(),
                                    library.path().string(), seed.sessionID.string(), "--delete"},
                                   log);
  const auto listed = host.readLine(60s);
  ASSERT_TRUE(listed && listed->starts_with("listed ")) << "see " << log;
  long long listedBytes = -1;
  long long photoBytes = -2;
  ASSERT_EQ(std::sscanf(listed->c_str(), "listed %lld photos %lld", &listedBytes, &photoBytes), 2);
  EXPECT_GT(photoBytes, 0) << "the start recorded the batch";
  EXPECT_EQ(listedBytes, photoBytes);
  EXPECT_EQ(host.readLine(60s), "deleted");
  host.stop(SIGKILL);
  EXPECT_FALSE(fs::exists(container));
  const fs::path trash = sandbox.dataHome() / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files" / container.filename() / "shooting.json"));
  EXPECT_FALSE(fs::exists(trash / "files" / container.filename() / "Originals" / ".kelmora-importing"));
}

}  // namespace
}  // namespace kelmora

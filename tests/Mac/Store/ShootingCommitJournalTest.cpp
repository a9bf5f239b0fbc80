// Guards the commit journal of a large shooting under way: a photo answered "received" while its
// record was not yet rewritten must be in the shooting after a crash (what the disk holds then) and
// after the record is written; a line that failed must not outlive its commit; a journal that cannot be
// read, or that a written record already holds, must change nothing; a record beside a journal it could
// neither mark nor end must not count as saved; and the record must follow once the photos stop, or at
// once for a change of another kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Records run to megabytes: a difference is shown where it begins.
::testing::AssertionResult sameText(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
  const std::size_t from = at < 80 ? 0 : at - 80;
  return ::testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size() << ", from byte " << from << ":\n"
         << a.substr(from, 240) << "\n"
         << b.substr(from, 240);
}

struct CommitJournalTest : ::testing::Test {
  test::TempDir dir{"kelmora-commit-journal"};
  UUID sessionID;

  // A shooting under way whose record (some 5 MB) is well past the size from which commits go through
  // the journal.
  LiveShootingSession placeLargeShooting(const fs::path& root) {
    auto shooting = fixture::plainShooting(4'000);
    shooting.state = LiveShootingLifecycle::active;
    sessionID = shooting.sessionID;
    test::placeShooting(root, shooting);
    fs::create_directories(root / "staging");
    return shooting;
  }
  // A store whose records wait behind their journal until the test writes them (a drain, a change of
  // another kind), and whose failed writes are not tried again on their own: between its steps a test
  // may take longer than the writer's quiet second or the first retry's wait, more so under a
  // sanitizer, and what it looks at must not be written meanwhile.
  static LiveShootingStore::Locations heldRecords(const fs::path& root) {
    LiveShootingStore::Locations locations{root, std::nullopt};
    locations.commitJournalQuiet = std::chrono::hours(1);
    locations.commitJournalLongest = std::chrono::hours(1);
    locations.unsavedRetryFirstDelay = std::chrono::hours(1);
    locations.unsavedRetryLongestDelay = std::chrono::hours(1);
    return locations;
  }
  // Runs `look` in a child process and returns what it found ("" when all is well). A test that forks
  // its runs keeps its own process free of threads this way: a child forked from a process with
  // threads can inherit a lock whose holder it does not have.
  static std::string inChild(const std::function<std::string()>& look) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
      ::close(fds[0]);
      const std::string found = look();
      const bool sent = ::write(fds[1], found.data(), found.size()) == static_cast<ssize_t>(found.size());
      _exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string found;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) found.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      found += " (the look ended with status " + std::to_string(status) + ")";
    return found;
  }
  fs::path container(const fs::path& root) const { return root / "Shootings" / sessionID.string(); }
  fs::path journal(const fs::path& root) const { return container(root) / ShootingCommitJournal::kFileName; }
  std::string recordText(const fs::path& root) const {
    return test::readText(container(root) / "shooting.json");
  }
  // What a store opened on this disk would hold: the record with its journal replayed.
  std::string replayedText(const fs::path& root) const {
    auto session = test::readShootingFile(container(root) / "shooting.json");
    EXPECT_TRUE(session);
    if (!session) return {};
    (void)ShootingCommitJournal::replay(*session, container(root), true);
    return *ShootingStorageEngine::encode(*session);
  }
  bool committed(LiveShootingStore& store, const std::string& identity) {
    auto outcome =
        store.intake().commitOriginal(test::phonePhotoRequest(dir / "staging", sessionID, identity));
    if (outcome) {
      EXPECT_EQ(outcome->kind, ShootingIntake::CommitOutcome::Kind::received);
    }
    return outcome.has_value();
  }
};

// The disk as a crash leaves it is copied aside before the store writes the record: a store opened on
// that copy has every answered photo, rewrites the record with them and ends the journal.
TEST_F(CommitJournalTest, AnsweredCommitsAreInTheShootingAfterACrashAndInTheRecordOnceItIsWritten) {
  placeLargeShooting(dir.path());
  LiveShootingStore store(heldRecords(dir.path()));
  // The first write of a run is whole; it is the record the journal's lines extend.
  ASSERT_TRUE(committed(store, "IMG_0"));
  EXPECT_FALSE(fs::exists(journal(dir.path())));
  const std::string written = recordText(dir.path());
  EXPECT_EQ(written, *ShootingStorageEngine::encode(*store.session(sessionID)));

  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(committed(store, "IMG_" + std::to_string(i)));
    EXPECT_EQ(recordText(dir.path()), written) << i;
    EXPECT_TRUE(sameText(replayedText(dir.path()), *ShootingStorageEngine::encode(*store.session(sessionID))))
        << i;
  }
  const fs::path crashed = dir / "crashed";
  fs::create_directories(crashed);
  fs::copy(dir.path() / "Shootings", crashed / "Shootings", fs::copy_options::recursive);

  store.flushWrites();
  const std::string held = *ShootingStorageEngine::encode(*store.session(sessionID));
  EXPECT_EQ(recordText(dir.path()), held);
  EXPECT_FALSE(fs::exists(journal(dir.path())));

  LiveShootingStore reopened(LiveShootingStore::Locations{crashed, std::nullopt});
  ASSERT_TRUE(reopened.session(sessionID));
  EXPECT_EQ(*ShootingStorageEngine::encode(*reopened.session(sessionID)), held);
  EXPECT_EQ(recordText(crashed), held);
  EXPECT_FALSE(fs::exists(journal(crashed)));
}

// A line that cannot be made durable is no answer: the commit goes through a whole write instead, and
// when that fails too the commit is refused and its line is gone from the journal.
TEST_F(CommitJournalTest, AFailedLineFallsBackToAWholeWriteAndARefusedCommitLeavesNoLine) {
  const std::vector<FileFault> lineFaults{
      {FileOperation::write, ENOSPC, ShootingCommitJournal::kFileName.data(), 0, 1},
      {FileOperation::fsync, EIO, ShootingCommitJournal::kFileName.data(), 0, 1},
  };
  for (const auto& lineFault : lineFaults) {
    SCOPED_TRACE(static_cast<int>(lineFault.operation));
    const fs::path root = dir / std::to_string(static_cast<int>(lineFault.operation));
    placeLargeShooting(root);
    LiveShootingStore store(heldRecords(root));
    const auto commit = [&](const std::string& identity) {
      auto outcome =
          store.intake().commitOriginal(test::phonePhotoRequest(root / "staging", sessionID, identity));
      return outcome.has_value();
    };
    ASSERT_TRUE(commit("IMG_0"));
    ASSERT_TRUE(commit("IMG_1"));
    {
      test::ScopedFileFault failing(lineFault);
      ASSERT_TRUE(commit("IMG_2"));
    }
    EXPECT_EQ(recordText(root), *ShootingStorageEngine::encode(*store.session(sessionID)));
    EXPECT_FALSE(fs::exists(journal(root)));

    ASSERT_TRUE(commit("IMG_3"));
    // The refused commit comes a second later, so that the shooting's time, which goes back with it,
    // differs from the one it would keep.
    const Date third = store.session(sessionID)->updatedAt;
    while (Date::now().wholeSeconds() <= third) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      test::ScopedFileFault failing(lineFault);
      test::ScopedFileFault recordFails({FileOperation::rename, EIO, "shooting.json", 0, 1});
      EXPECT_FALSE(commit("IMG_4"));
    }
    const std::string refused = LiveShootingPhotoIdentity::photoID(sessionID, "phone", "IMG_4");
    EXPECT_EQ(test::readText(journal(root)).find(refused), std::string::npos);
    EXPECT_TRUE(sameText(replayedText(root), *ShootingStorageEngine::encode(*store.session(sessionID))));
    EXPECT_EQ(store.session(sessionID)->photos.find(refused), nullptr);
    // The refused commit went into the write that owed IMG_3's record: that record is still to be written.
    EXPECT_TRUE(store.unsaved().unsavedSessions().contains(sessionID));
  }
}

// Replaying takes the lines that reached the disk whole, the head of the last one, and changes nothing
// when the record already holds every line; of a journal with a line it cannot read it takes the lines it
// can, and keeps the journal aside.
TEST_F(CommitJournalTest, AReplayTakesTheWholeLinesAndNothingFromAJournalItCannotReadOrAlreadyHolds) {
  const fs::path folder = dir / "container";
  fs::create_directories(folder);
  LiveShootingSession record = fixture::plainShooting(3);
  record.state = LiveShootingLifecycle::active;
  record.updatedAt = fixture::at(-60);
  const auto withPhoto = [](LiveShootingSession session, unsigned index, double seconds) {
    auto photo = fixture::photo(index, std::nullopt);
    photo.sessionID = session.sessionID;
    session.photos.push_back(photo);
    ShootingPhotoVersionEngine::ensureOriginalVersion(photo, session);
    session.updatedAt = fixture::at(seconds);
    return session;
  };
  LiveShootingSession first = withPhoto(record, 10, -30);
  LiveShootingSession second = withPhoto(first, 11, -20);
  const LiveShootingSession third = withPhoto(second, 12, -10);
  const auto lineOf = [](LiveShootingSession session, unsigned index) {
    return *ShootingCommitJournal::lineOf(session, std::vector{fixture::photo(index, std::nullopt).photoID});
  };
  const std::string lines = lineOf(first, 10) + "\n" + lineOf(second, 11) + "\n";
  const auto replayed = [&](LiveShootingSession session, const std::string& journalText) {
    EXPECT_TRUE(FileSystem::writeAtomically(folder / ShootingCommitJournal::kFileName, journalText));
    (void)ShootingCommitJournal::replay(session, folder, true);
    return session;
  };

  // The third line was cut off by the crash: its commit was never answered.
  const std::string cut = lineOf(third, 12);
  EXPECT_EQ(replayed(record, lines + cut.substr(0, cut.size() / 2)), second);
  // A record written after the lines holds them: its own head stands.
  LiveShootingSession newer = second;
  newer.name = "Renamed after the lines";
  EXPECT_EQ(replayed(newer, lines), newer);
  // A whole line that does not decode: the others are taken, and the journal is kept aside as it was.
  const std::string damaged = lineOf(first, 10) + "\n{\"sessionID\":\n" + lineOf(second, 11) + "\n";
  EXPECT_EQ(replayed(record, damaged), second);
  EXPECT_FALSE(fs::exists(folder / ShootingCommitJournal::kFileName));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names.begin()->starts_with(std::string(ShootingCommitJournal::kFileName) + ".unreadable-"));
  EXPECT_EQ(test::readText(folder / *names.begin()), damaged);
}

// A record written whole over the journal's lines is named in the journal first. A start that finds the
// journal beside that very record takes nothing of the lines it holds (a photo deleted since stays
// deleted, a name given since stands), only the photos of lines it was written without, and everything
// when the record on disk is not the one named (the process stopped before its rename).
TEST_F(CommitJournalTest, AJournalBesideTheRecordItNamesTakesOnlyWhatThatRecordLacks) {
  const fs::path folder = dir / "container";
  fs::create_directories(folder);
  LiveShootingSession record = fixture::plainShooting(3);
  record.state = LiveShootingLifecycle::active;
  const auto withPhoto = [](LiveShootingSession session, unsigned index) {
    auto photo = fixture::photo(index, std::nullopt);
    photo.sessionID = session.sessionID;
    session.photos.push_back(photo);
    ShootingPhotoVersionEngine::ensureOriginalVersion(photo, session);
    return session;
  };
  const LiveShootingSession first = withPhoto(record, 10);
  const LiveShootingSession second = withPhoto(first, 11);
  const auto lineOf = [](LiveShootingSession session) {
    const std::string added = session.photos.back().photoID;
    return *ShootingCommitJournal::lineOf(session, std::vector{added}) + "\n";
  };
  const std::string lines = lineOf(first) + lineOf(second);
  // What the run held when it wrote the record whole: photo 10 deleted, the shooting renamed.
  LiveShootingSession changed = second;
  std::erase_if(changed.photos.vector(),
                [&](const auto& photo) { return photo.photoID == first.photos.back().photoID; });
  changed.removePhotoEntries(first.photos.back().photoID);
  changed.name = "Renamed over the lines";
  // What a run that could not read the journal wrote: its own name, without the lines' photos.
  LiveShootingSession unread = record;
  unread.photoVersionsMigrationVersion = second.photoVersionsMigrationVersion;
  unread.name = "Renamed without the lines";
  const std::string changedText = *ShootingStorageEngine::encode(changed);
  const std::string unreadText = *ShootingStorageEngine::encode(unread);

  struct Case {
    const char* what;
    const std::string* markedText;
    bool holdsLines;
    const LiveShootingSession* onDisk;
    LiveShootingSession expected;
  };
  const std::vector<Case> cases{
      {"the named record is on disk", &changedText, true, &changed, changed},
      {"the rename did not happen", &changedText, true, &record, second},
      {"a record without the lines is on disk", &unreadText, false, &unread,
       [&] {
         LiveShootingSession taken = second;
         taken.name = unread.name;
         taken.updatedAt = unread.updatedAt;
         return taken;
       }()},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    const std::string onDiskText = *ShootingStorageEngine::encode(*testCase.onDisk);
    ASSERT_TRUE(FileSystem::writeAtomically(folder / "shooting.json", onDiskText));
    ASSERT_TRUE(FileSystem::writeAtomically(folder / ShootingCommitJournal::kFileName, lines));
    ASSERT_TRUE(ShootingCommitJournal::markRecord(folder, *testCase.markedText, testCase.holdsLines));
    LiveShootingSession session = *testCase.onDisk;
    (void)ShootingCommitJournal::replay(session, folder, true);
    EXPECT_TRUE(
        sameText(*ShootingStorageEngine::encode(session), *ShootingStorageEngine::encode(testCase.expected)));
  }
}

// A journal this run did not write ends with the run's first whole write: when the start could not write
// the replayed record or could not end the journal after writing it (the run may change the replayed
// photos meanwhile), and when the record was taken in without it (here a start that could not read it),
// where its photos join under the run's own newer head.
TEST_F(CommitJournalTest, AJournalThisRunDidNotWriteJoinsTheRecordAtItsFirstWrite) {
  LiveShootingSession shooting = placeLargeShooting(dir.path());
  const auto journalOf = [&](LiveShootingSession record, unsigned index) {
    auto photo = fixture::photo(index, std::nullopt);
    photo.sessionID = sessionID;
    record.photos.push_back(photo);
    ShootingPhotoVersionEngine::ensureOriginalVersion(photo, record);
    return std::pair{photo.photoID,
                     *ShootingCommitJournal::lineOf(record, std::vector{photo.photoID}) + "\n"};
  };
  const auto [lost, line] = journalOf(shooting, 9'000);
  const char* const journalName = ShootingCommitJournal::kFileName.data();
  const std::vector<std::pair<const char*, std::vector<FileFault>>> startFailures{
      {"the replayed record is refused", {{FileOperation::rename, EIO, "shooting.json", 0, 1}}},
      // The journal's first open is the replay's read; the second would empty what cannot be removed.
      {"the journal can be neither removed nor emptied",
       {{FileOperation::unlink, EIO, journalName, 0, 1}, {FileOperation::open, EIO, journalName, 1, 1}}},
  };
  std::optional<LiveShootingStore> store;
  for (const auto& [what, faults] : startFailures) {
    SCOPED_TRACE(what);
    store.reset();
    ASSERT_TRUE(FileSystem::writeAtomically(journal(dir.path()), line));
    {
      std::list<test::ScopedFileFault> failing;
      for (const FileFault& fault : faults) failing.emplace_back(fault);
      store.emplace(LiveShootingStore::Locations{dir.path(), std::nullopt});
    }
    ASSERT_NE(store->session(sessionID)->photos.find(lost), nullptr);
    ASSERT_TRUE(fs::exists(journal(dir.path())));
    // The replayed photo is deleted in this run before any write: the journal must not bring it back.
    auto without = *store->session(sessionID);
    std::erase_if(without.photos.vector(), [&](const auto& photo) { return photo.photoID == lost; });
    without.removePhotoEntries(lost);
    ASSERT_TRUE(store->save(without));
    EXPECT_FALSE(fs::exists(journal(dir.path())));
    EXPECT_EQ(store->session(sessionID)->photos.find(lost), nullptr);
    EXPECT_TRUE(sameText(recordText(dir.path()), *ShootingStorageEngine::encode(*store->session(sessionID))));
  }

  // A start that could not read the journal takes the record in without its photo.
  store.reset();
  const auto [found, foundLine] =
      journalOf(*test::readShootingFile(container(dir.path()) / "shooting.json"), 9'001);
  ASSERT_TRUE(FileSystem::writeAtomically(journal(dir.path()), foundLine));
  {
    test::ScopedFileFault unreadable(
        {FileOperation::open, EIO, ShootingCommitJournal::kFileName.data(), 0, 1});
    store.emplace(LiveShootingStore::Locations{dir.path(), std::nullopt});
  }
  ASSERT_EQ(store->session(sessionID)->photos.find(found), nullptr);
  ASSERT_TRUE(fs::exists(journal(dir.path())));
  auto renamed = *store->session(sessionID);
  renamed.name = "Renamed in this run";
  ASSERT_TRUE(store->save(renamed));
  EXPECT_FALSE(fs::exists(journal(dir.path())));
  const auto held = *store->session(sessionID);
  EXPECT_NE(held.photos.find(found), nullptr);
  EXPECT_EQ(held.name, "Renamed in this run");
  EXPECT_TRUE(sameText(recordText(dir.path()), *ShootingStorageEngine::encode(held)));
  store.reset();
  LiveShootingStore reopened(LiveShootingStore::Locations{dir.path(), std::nullopt});
  EXPECT_TRUE(sameText(*ShootingStorageEngine::encode(*reopened.session(sessionID)),
                       *ShootingStorageEngine::encode(held)));
}

// The record follows on its own once the photos stop coming, and at once for a change of another kind;
// a shooting that ended (which a transfer or a copy reads from disk) takes its commits as whole writes.
TEST_F(CommitJournalTest, TheRecordFollowsOnceThePhotosStopOrAtOnceForAnotherChange) {
  placeLargeShooting(dir.path());
  LiveShootingStore::Locations locations{dir.path(), std::nullopt};
  locations.writesBehind = true;
  LiveShootingStore store(locations);
  ASSERT_TRUE(committed(store, "IMG_0"));
  ASSERT_TRUE(committed(store, "IMG_1"));
  ASSERT_TRUE(fs::exists(journal(dir.path())));
  // No test clock reaches the writer's queue: this waits for the real quiet time and the write after it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::exists(journal(dir.path())) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(journal(dir.path())));
  EXPECT_EQ(recordText(dir.path()), *ShootingStorageEngine::encode(*store.session(sessionID)));

  ASSERT_TRUE(committed(store, "IMG_2"));
  ASSERT_TRUE(fs::exists(journal(dir.path())));
  auto renamed = *store.session(sessionID);
  renamed.name = "Renamed while its photos were in the journal";
  ASSERT_TRUE(store.save(renamed));
  EXPECT_FALSE(fs::exists(journal(dir.path())));
  EXPECT_EQ(recordText(dir.path()), *ShootingStorageEngine::encode(*store.session(sessionID)));

  auto ended = *store.session(sessionID);
  ended.state = LiveShootingLifecycle::ended;
  ASSERT_TRUE(store.save(ended));
  auto dormant = test::phonePhotoRequest(dir / "staging", sessionID, "IMG_3");
  dormant.allowDormant = true;
  ASSERT_TRUE(store.intake().commitOriginal(dormant));
  EXPECT_FALSE(fs::exists(journal(dir.path())));
  EXPECT_EQ(recordText(dir.path()), *ShootingStorageEngine::encode(*store.session(sessionID)));
}

// A process killed while phones' photos come in: every photo it answered is in the shooting at the next
// start, whether its line was the journal's last or the record had been written since.
TEST_F(CommitJournalTest, AProcessKilledWhileCommittingKeepsEveryPhotoItAnswered) {
  placeLargeShooting(dir.path());
  for (int killAfter : {1, 2, 5, 13, 34}) {
    SCOPED_TRACE(killAfter);
    const std::string run = "RUN" + std::to_string(killAfter) + "_";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
      for (int i = 0;; ++i) {
        if (!store.intake().commitOriginal(
                test::phonePhotoRequest(dir / "staging", sessionID, run + std::to_string(i))))
          _exit(3);
        if (::write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
      }
    }
    ::close(fds[1]);
    int answered = -1;
    int value = 0;
    for (int seen = 0; seen < killAfter && ::read(fds[0], &value, sizeof value) == sizeof value; ++seen) {
      answered = value;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(fds[0], &value, sizeof value) == sizeof value) answered = value;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;

    EXPECT_EQ(inChild([&] {
                LiveShootingStore reopened(LiveShootingStore::Locations{dir.path(), std::nullopt});
                const auto held = *reopened.session(sessionID);
                std::string found;
                for (int i = 0; i <= answered; ++i) {
                  if (held.photos.find(LiveShootingPhotoIdentity::photoID(
                          sessionID, "phone", run + std::to_string(i))) == nullptr)
                    found += "answered photo " + std::to_string(i) + " is missing; ";
                }
                if (recordText(dir.path()) != *ShootingStorageEngine::encode(held))
                  found += "the record on disk is not the shooting; ";
                if (fs::exists(journal(dir.path()))) found += "the journal is still there; ";
                return found;
              }),
              "")
        << answered + 1 << " photos answered";
  }
}

// The two ways a journal outlives the record written after it: the process stops between the record's
// rename and the journal's removal, and a run cannot read the journal at all. Either way the next start
// keeps what that run changed: a photo it deleted, the name it gave.
TEST_F(CommitJournalTest, AJournalThatOutlivesTheNextRecordLeavesWhatThatRunChanged) {
  placeLargeShooting(dir.path());
  const std::string deletedID = LiveShootingPhotoIdentity::photoID(sessionID, "phone", "IMG_1");
  const std::string keptID = LiveShootingPhotoIdentity::photoID(sessionID, "phone", "IMG_2");
  {
    SCOPED_TRACE("stopped before the journal went");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LiveShootingStore store(heldRecords(dir.path()));
      for (const char* identity : {"IMG_0", "IMG_1", "IMG_2"}) {
        if (!store.intake().commitOriginal(test::phonePhotoRequest(dir / "staging", sessionID, identity)))
          _exit(3);
      }
      if (!fs::exists(journal(dir.path()))) _exit(4);
      auto changed = *store.session(sessionID);
      std::erase_if(changed.photos.vector(), [&](const auto& photo) { return photo.photoID == deletedID; });
      changed.removePhotoEntries(deletedID);
      changed.name = "Renamed after the burst";
      test::ScopedFileFault stops(
          {FileOperation::unlink, 0, ShootingCommitJournal::kFileName.data(), 0, 1, [] { _exit(0); }});
      (void)store.save(changed);
      _exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_TRUE(fs::exists(journal(dir.path())));

    LiveShootingStore reopened(LiveShootingStore::Locations{dir.path(), std::nullopt});
    const auto held = *reopened.session(sessionID);
    EXPECT_EQ(held.name, "Renamed after the burst");
    EXPECT_EQ(held.photos.find(deletedID), nullptr);
    EXPECT_NE(held.photos.find(keptID), nullptr);
    EXPECT_FALSE(fs::exists(journal(dir.path())));
  }
  {
    SCOPED_TRACE("a journal no read of this run could take");
    const auto extended = [&] {
      auto record = *test::readShootingFile(container(dir.path()) / "shooting.json");
      auto photo = fixture::photo(9'000, std::nullopt);
      photo.sessionID = sessionID;
      record.photos.push_back(photo);
      ShootingPhotoVersionEngine::ensureOriginalVersion(photo, record);
      return std::pair{photo.photoID, *ShootingCommitJournal::lineOf(record, std::vector{photo.photoID})};
    }();
    ASSERT_TRUE(FileSystem::writeAtomically(journal(dir.path()), extended.second + "\n"));
    {
      test::ScopedFileFault unreadable({FileOperation::read, EIO, ShootingCommitJournal::kFileName.data()});
      LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
      auto renamed = *store.session(sessionID);
      ASSERT_EQ(renamed.photos.find(extended.first), nullptr);
      renamed.name = "Renamed while the journal could not be read";
      ASSERT_TRUE(store.save(renamed));
      ASSERT_TRUE(fs::exists(journal(dir.path())));
    }
    LiveShootingStore reopened(LiveShootingStore::Locations{dir.path(), std::nullopt});
    const auto held = *reopened.session(sessionID);
    EXPECT_EQ(held.name, "Renamed while the journal could not be read");
    EXPECT_NE(held.photos.find(extended.first), nullptr);
    EXPECT_EQ(held.photos.find(deletedID), nullptr);
    EXPECT_FALSE(fs::exists(journal(dir.path())));
  }
}

// A whole write over the journal whose mark cannot be appended, while the journal can be neither removed
// nor emptied (a disk refusing that file), leaves a journal that a start would put over the new record.
// The record stands and its commits stay answered, but the shooting is unsaved until a write that marks
// or ends the journal; the retry of unsaved shootings is that write.
TEST_F(CommitJournalTest, ARecordBesideAJournalItCouldNotMarkOrEndStaysUnsavedUntilALaterWriteCan) {
  placeLargeShooting(dir.path());
  std::string held;
  {
    LiveShootingStore store(heldRecords(dir.path()));
    for (const char* identity : {"IMG_0", "IMG_1", "IMG_2"}) ASSERT_TRUE(committed(store, identity));
    ASSERT_TRUE(fs::exists(journal(dir.path())));
    auto renamed = *store.session(sessionID);
    renamed.name = "Renamed while the journal was refused";
    {
      test::ScopedFileFault noOpen({FileOperation::open, EIO, ShootingCommitJournal::kFileName.data()});
      test::ScopedFileFault noUnlink({FileOperation::unlink, EIO, ShootingCommitJournal::kFileName.data()});
      ASSERT_TRUE(store.save(renamed));
      EXPECT_EQ(test::readShootingFile(container(dir.path()) / "shooting.json")->name, renamed.name);
      ASSERT_TRUE(fs::exists(journal(dir.path())));
      EXPECT_TRUE(store.unsaved().unsavedSessions().contains(sessionID))
          << "a start now would give the shooting its name of before";
      EXPECT_EQ(store.unsaved().retryUnsaved(), std::set<UUID>{sessionID}) << "the file is still refused";
    }
    EXPECT_TRUE(store.unsaved().retryUnsaved().empty());
    EXPECT_FALSE(fs::exists(journal(dir.path())));
    held = *ShootingStorageEngine::encode(*store.session(sessionID));
  }
  LiveShootingStore reopened(LiveShootingStore::Locations{dir.path(), std::nullopt});
  ASSERT_TRUE(reopened.session(sessionID));
  EXPECT_TRUE(sameText(*ShootingStorageEngine::encode(*reopened.session(sessionID)), held));
}

}  // namespace
}  // namespace kelmora

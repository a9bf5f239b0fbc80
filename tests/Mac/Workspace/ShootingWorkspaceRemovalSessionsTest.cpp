// Guards the deletion of finished sessions' files against losing or keeping the wrong files: a file a
// kept session shares, two files whose names differ only in case (one left on disk while both are
// flagged), a ledger path outside the session's folder (unless the bookmark of the folder the photo was
// moved to reaches it), a refused Trash that still removes the session,
// progress or folder access that misses the main thread or is given back twice, and trashing off the
// main queue that waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Mac/Foundation/L.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "tests/Mac/Workspace/RemovalTestModel.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct SessionDeletionTest : ::testing::Test {
  test::RemovalTestModel model;
  std::shared_ptr<ShootingWorkspaceRemoval> removal = ShootingWorkspaceRemoval::make(model.host());
  fs::path folder = model.sandbox.root() / "Pictures" / "Shoot";
  fs::path file(const std::string& name) {
    auto path = folder / name;
    test::writeFile(path, name);
    return path;
  }
  bool inFolder(const std::string& name) const { return fs::exists(folder / name); }
};

TEST_F(SessionDeletionTest, TrashesOnlyFilesNoKeptSessionSharesAndTellsCaseApart) {
  const auto upper = file("IMG.JPG");
  const auto lower = file("img.jpg");
  const auto shared = file("shared.jpg");
  const auto alreadyDeleted = file("deleted.jpg");
  const auto doomed = model.addSession("dest", folder,
                                       {{"u", upper},
                                        {"l", lower},
                                        {"u2", folder / "." / "IMG.JPG"},  // the same file, another form
                                        {"s", shared},
                                        {"d", alreadyDeleted},
                                        {"gone", folder / "missing.jpg"}});
  const auto kept = model.addSession("dest", folder, {{"s", shared}});
  model.flags["d"].userDeleted = true;

  const auto plan = removal->makeFileDeletionPlan({doomed});
  EXPECT_EQ(plan.eligibleSessionIDs, std::set<UUID>{doomed});
  ASSERT_EQ(plan.files.size(), 5u);
  const auto& upperEntry = plan.files[0];  // "IMG.JPG" sorts before the lower-case names
  EXPECT_EQ(upperEntry.path, upper.string());
  EXPECT_EQ(upperEntry.identities, (std::set<std::string>{"u", "u2"}));

  const auto result = removal->deleteSessionFiles(model.sessions[0]);
  EXPECT_EQ(result.trashed, 2);  // IMG.JPG and img.jpg, each once
  EXPECT_EQ(result.missing, 1);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(result.retained, 1);
  EXPECT_TRUE(result.sessionRemoved);
  EXPECT_EQ(result.removedSessionIDs, std::set<UUID>{doomed});
  EXPECT_FALSE(inFolder("IMG.JPG"));
  EXPECT_FALSE(inFolder("img.jpg"));
  EXPECT_TRUE(inFolder("shared.jpg"));
  EXPECT_TRUE(inFolder("deleted.jpg"));  // already trashed from the workspace: left alone, not counted
  EXPECT_EQ(test::trashedNames(model.sandbox), (std::set<std::string>{"IMG.JPG", "img.jpg"}));

  EXPECT_TRUE(model.flags["u"].userDeleted);
  EXPECT_TRUE(model.flags["l"].userDeleted);
  EXPECT_FALSE(model.flags["s"].userDeleted);
  ASSERT_EQ(model.sessions.size(), 1u);
  EXPECT_EQ(model.sessions[0].sessionID, kept);
  EXPECT_EQ(model.releasesRun, 1);
}

TEST_F(SessionDeletionTest, AnIdentityAKeptSessionAlsoReceivedIsNotFlagged) {
  const auto a = file("a.jpg");
  model.addSession("dest", folder, {{"same", a}});
  model.addSession("other", model.sandbox.root() / "Elsewhere",
                   {{"same", model.sandbox.root() / "Elsewhere/a.jpg"}});
  const auto result = removal->deleteSessionFiles(model.sessions[0]);
  EXPECT_EQ(result.trashed, 1);
  EXPECT_FALSE(model.flags.contains("same"));
}

TEST_F(SessionDeletionTest, ARefusedTrashKeepsTheSessionAndDropsTheShownSessionsAbsentFiles) {
  const auto a = file("a.jpg");
  const auto b = file("b.jpg");
  const auto id = model.addSession("dest", folder, {{"a", a}, {"b", b}});
  model.completed = id;
  model.addItem("a", a);
  model.addItem("b", b);
  {
    test::ScopedFileFault refused({FileOperation::rename, EACCES, "b.jpg"});
    const auto result = removal->deleteSessionFiles(model.sessions[0]);
    EXPECT_EQ(result.trashed, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(result.sessionRemoved);
    EXPECT_TRUE(result.removedSessionIDs.empty());
  }
  EXPECT_TRUE(inFolder("b.jpg"));
  EXPECT_EQ(model.sessions.size(), 1u);
  EXPECT_FALSE(model.flags.contains("a"));  // the session stays, so nothing is flagged
  EXPECT_EQ(model.ids(), std::vector<std::string>{"b"});
  EXPECT_EQ(model.dismissed, 0);
}

TEST_F(SessionDeletionTest, LedgerPathsOutsideTheHeldFolderAreNeverTrashed) {
  const auto outside = model.sandbox.root() / "Pictures" / "Shoot-other" / "keep.jpg";
  test::writeFile(outside);
  const auto escape = folder / ".." / "Shoot-other" / "keep2.jpg";
  test::writeFile(escape);
  const auto inside = file("in.jpg");
  fs::create_directory_symlink(outside.parent_path(), folder / "link");
  const auto id = model.addSession(
      "dest", folder, {{"o", outside}, {"e", escape}, {"l", folder / "link" / "keep.jpg"}, {"i", inside}});
  model.completed = id;
  const auto result = removal->deleteSessionFiles(model.sessions[0]);
  EXPECT_EQ(result.trashed, 1);
  EXPECT_EQ(result.failed, 3);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(escape));
  EXPECT_FALSE(inFolder("in.jpg"));
  EXPECT_EQ(model.sessions.size(), 1u);
}

// A photo moved out of the destination folder carries the bookmark of its new folder in its review
// record: the deletion holds that folder and trashes the file there, and only there.
TEST_F(SessionDeletionTest, AMovedFileIsTrashedInsideTheFolderItsBookmarkReaches) {
  const auto moved = model.sandbox.root() / "Pictures" / "Moved";
  const auto a = moved / "a.jpg";
  const auto b = model.sandbox.root() / "Pictures" / "Other" / "b.jpg";
  test::writeFile(a);
  test::writeFile(b);
  const auto bookmark = FolderBookmark::create(moved);
  ASSERT_TRUE(bookmark);
  model.addSession("dest", folder, {{"a", a}, {"b", b}});
  model.flags["a"].movedBookmark = *bookmark;
  model.flags["b"].movedBookmark = *bookmark;  // a bookmark of another folder than the file's

  const auto plan = removal->makeFileDeletionPlan({model.sessions[0].sessionID});
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].bookmark, bookmark);
  const auto result = removal->deleteSessionFiles(model.sessions[0]);
  EXPECT_EQ(result.trashed, 1);
  EXPECT_EQ(result.failed, 1);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_EQ(test::trashedNames(model.sandbox), std::set<std::string>{"a.jpg"});
}

TEST_F(SessionDeletionTest, WithoutTheDestinationFolderNothingIsTrashed) {
  const auto a = file("a.jpg");
  model.addSession("dest", folder, {{"a", a}});
  model.destinations.clear();  // the folder cannot be reached now
  const auto result = removal->deleteSessionFiles(model.sessions[0]);
  EXPECT_EQ(result.failed, 1);
  EXPECT_TRUE(inFolder("a.jpg"));
}

TEST_F(SessionDeletionTest, ARunningSessionIsBlocked) {
  const auto a = file("a.jpg");
  const auto id = model.addSession("dest", folder, {{"a", a}});
  model.runningSessions.insert(id);
  EXPECT_EQ(removal->deleteSessionFiles(model.sessions[0]), ShootingSessionDeletionResult::blockedResult());
  EXPECT_TRUE(inFolder("a.jpg"));
  EXPECT_EQ(model.releasesRun, 0);
}

// The overview runs the three steps on a worker; the main queue keeps running meanwhile.
TEST_F(SessionDeletionTest, ABackgroundRunReportsProgressOnTheMainQueueInOrder) {
  const auto a = file("a.jpg");
  const auto b = file("b.jpg");
  const auto first = model.addSession("dest", folder, {{"a", a}});
  const auto second = model.addSession("dest", folder, {{"b", b}, {"c", folder / "gone.jpg"}});
  model.completed = first;

  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  std::atomic<bool> done = false;
  ShootingSessionDeletionResult result;
  std::thread worker([&] {
    const auto plan = removal->makeFileDeletionPlan({first, second});
    const auto releases = removal->acquireDestinationReleases(plan.eligibleSessionIDs);
    result = removal->executeFileDeletionPlan(plan, [&](std::int64_t n, std::int64_t total) {
      EXPECT_TRUE(DispatchQueue::main().isCurrent());
      reports.emplace_back(n, total);
    });
    for (const auto& release : releases) release();
    for (const auto& release : releases) release();  // a second call gives nothing back twice
    done = true;
  });
  ASSERT_TRUE(test::runMainUntil([&] { return done.load() && reports.size() == 4; }));
  worker.join();
  EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(result.trashed, 2);
  EXPECT_EQ(result.missing, 1);
  EXPECT_TRUE(result.sessionRemoved);
  EXPECT_EQ(model.dismissed, 1);
  EXPECT_EQ(model.releasesRun, 1);  // both sessions share one destination, held once
  EXPECT_EQ(model.accessOffMain, 0) << "folder access taken or given back off the main thread";
  EXPECT_TRUE(model.sessions.empty());
}

// One table over the plan's shape: which files a deletion touches, and that each held folder is given
// back exactly once whatever the files did.
TEST_F(SessionDeletionTest, PlanTable) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> doomed;  // identity, file name (created unless "gone")
    std::vector<std::pair<std::string, std::string>> kept;
    int files, trashed, missing, retained;
    bool removed;
  };
  const Row rows[] = {
      {"shared with a kept session", {{"a", "a.jpg"}, {"s", "s.jpg"}}, {{"k", "s.jpg"}}, 2, 1, 0, 1, true},
      {"names differing only in case", {{"u", "IMG.JPG"}, {"l", "img.jpg"}}, {}, 2, 2, 0, 0, true},
      {"every file already gone", {{"x", "gone-1.jpg"}, {"y", "gone-2.jpg"}}, {}, 2, 0, 2, 0, true},
  };
  for (const Row& row : rows) {
    test::RemovalTestModel world;
    auto deleting = ShootingWorkspaceRemoval::make(world.host());
    const fs::path into = world.sandbox.root() / "Pictures" / "Shoot";
    auto received = [&](const auto& list) {
      std::vector<std::pair<std::string, fs::path>> out;
      for (const auto& [identity, name] : list) {
        if (!std::string(name).starts_with("gone")) test::writeFile(into / name, name);
        out.emplace_back(identity, into / name);
      }
      return out;
    };
    world.addSession("dest", into, received(row.doomed));
    if (!row.kept.empty()) world.addSession("dest", into, received(row.kept));
    const auto plan = deleting->makeFileDeletionPlan({world.sessions[0].sessionID});
    EXPECT_EQ(static_cast<int>(plan.files.size()), row.files) << row.name;
    const auto result = deleting->deleteSessionFiles(world.sessions[0]);
    EXPECT_EQ(result.trashed, row.trashed) << row.name;
    EXPECT_EQ(result.missing, row.missing) << row.name;
    EXPECT_EQ(result.retained, row.retained) << row.name;
    EXPECT_EQ(result.failed, 0) << row.name;
    EXPECT_EQ(result.sessionRemoved, row.removed) << row.name;
    EXPECT_EQ(world.releasesRun, 1) << row.name << ": the folder is given back once";
  }
}

// A run on a worker takes and gives back its folders on the main thread, waiting for it; the trashing
// in between never waits for the main queue, so a main thread blocked while the files are done cannot
// stop it, and what the run tells the main queue arrives once the queue turns again.
TEST_F(SessionDeletionTest, ARunOffTheMainQueueHoldsItsFoldersOnTheMainThreadAndTrashesWithoutIt) {
  const auto a = file("a.jpg");
  const auto id = model.addSession("dest", folder, {{"a", a}});
  model.completed = id;
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool proceed = false;
  bool executed = false;
  std::atomic<bool> done = false;
  ShootingSessionDeletionResult result;
  std::vector<std::int64_t> reports;
  std::thread worker([&] {
    const auto plan = removal->makeFileDeletionPlan({id});
    const auto releases = removal->acquireDestinationReleases(plan.eligibleSessionIDs);
    {
      // Held until the test has looked: a worker left to run on would post the release while the main
      // queue is still turning for the hold, and the folders would be given back before the look.
      std::unique_lock guard(lock);
      held = true;
      changed.wait(guard, [&] { return proceed; });
    }
    auto outcome =
        removal->executeFileDeletionPlan(plan, [&](std::int64_t n, std::int64_t) { reports.push_back(n); });
    {
      std::lock_guard guard(lock);
      result = outcome;
      executed = true;
      changed.notify_all();
    }
    removal->releaseDestinationAccess(releases);
    done = true;
  });
  ASSERT_TRUE(test::runMainUntil([&] {
    std::lock_guard guard(lock);
    return held;
  }));
  EXPECT_EQ(model.releasesRun, 0);
  bool executedWithoutTheMainQueue = false;
  {
    std::unique_lock guard(lock);
    proceed = true;
    changed.notify_all();
    executedWithoutTheMainQueue = changed.wait_for(guard, std::chrono::seconds(20), [&] { return executed; });
  }
  ASSERT_TRUE(test::runMainUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(executedWithoutTheMainQueue) << "the trashing waited for the main queue";
  EXPECT_EQ(model.accessOffMain, 0) << "folder access taken or given back off the main thread";
  EXPECT_EQ(result.trashed, 1);
  EXPECT_EQ(model.releasesRun, 1);
  EXPECT_TRUE(model.sessions.empty());
  ASSERT_TRUE(test::runMainUntil([&] { return model.dismissed == 1 && reports.size() == 2; }));
  EXPECT_EQ(reports, (std::vector<std::int64_t>{0, 1}));
}

}  // namespace
}  // namespace kelmora

// Guards the history journal against losing a record the phone was told about (a line not synced, a
// line cut off by a kill, a line glued to a torn one), putting back a file that is not where it went,
// taking an answered file for a resend, and growing without bound.

#include "Mac/Receiver/ReceivedHistoryJournal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Journal = ReceivedHistoryJournal;

class ReceivedHistoryJournalTest : public ::testing::Test {
 protected:
  test::TempDir dir{"journal"};
  fs::path file = dir / "data" / "received-history.journal";

  // A saved file of `content` and the entry that names it.
  Journal::Entry saved(const std::string& name, const std::string& content, std::string device = "PHONE") {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    Journal::Entry entry;
    entry.record.deviceID = std::move(device);
    entry.record.filename = name;
    entry.record.finalPath = path.string();
    entry.record.fileSize = content.size();
    entry.record.receivedAt = Date::now();
    entry.sourceFilename = "phone-" + name;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    return entry;
  }

  std::vector<std::string> recoveredNames() {
    std::vector<std::string> names;
    for (const auto& entry : Journal(file).recover().entries) names.push_back(entry.record.filename);
    return names;
  }
};

TEST_F(ReceivedHistoryJournalTest, AnotherRunFindsTheEntriesWhoseFilesAreInPlaceAndWhichWereAnswered) {
  const auto a = saved("a.jpg", "aaa");
  const auto b = saved("b.jpg", "bbbb");
  const auto moved = saved("moved.jpg", "m");
  const auto replaced = saved("replaced.jpg", "rr");
  {
    Journal journal(file);
    journal.recover();
    for (const auto& entry : {a, b, moved, replaced}) ASSERT_TRUE(journal.append(entry));
    journal.noteAnswered(a.record.id);
    EXPECT_EQ(journal.resendCandidates("PHONE", "phone-a.jpg", 3).size(), 0u) << "answered";
    ASSERT_EQ(journal.resendCandidates("PHONE", "phone-b.jpg", 4).size(), 1u);
    EXPECT_EQ(journal.resendCandidates("PHONE", "phone-b.jpg", 5).size(), 0u) << "another size";
    EXPECT_EQ(journal.resendCandidates("OTHER", "phone-b.jpg", 4).size(), 0u) << "another phone";
  }  // killed: nothing else is written
  fs::rename(dir / "moved.jpg", dir / "away.jpg");
  fs::rename(dir / "replaced.jpg", dir / "kept.jpg");  // (its inode stays taken)
  std::ofstream(dir / "replaced.jpg") << "rr";         // same name and size, another file

  Journal next(file);
  const auto recovered = next.recover();
  ASSERT_EQ(recovered.entries.size(), 2u);
  EXPECT_EQ(recovered.entries[0].record.id, a.record.id);
  EXPECT_EQ(recovered.entries[0].record.finalPath, a.record.finalPath);
  EXPECT_EQ(recovered.entries[0].sourceFilename, "phone-a.jpg");
  EXPECT_EQ(recovered.entries[1].record.id, b.record.id);
  EXPECT_EQ(recovered.dropped, 2u);
  EXPECT_EQ(next.resendCandidates("PHONE", "phone-a.jpg", 3).size(), 0u) << "its answer left";
  const auto candidates = next.resendCandidates("PHONE", "phone-b.jpg", 4);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].id, b.record.id);
  EXPECT_EQ(candidates[0].path, dir / "b.jpg");
}

TEST_F(ReceivedHistoryJournalTest, ALineCutOffByAKillIsIgnoredAndLaterLinesStillCount) {
  const auto a = saved("a.jpg", "aaa");
  const auto b = saved("b.jpg", "bbb");
  {
    Journal journal(file);
    journal.recover();
    ASSERT_TRUE(journal.append(a));
  }
  std::ofstream(file, std::ios::app) << R"({"entry":{"record":{"deviceID":"PH)";
  {
    Journal journal(file);
    EXPECT_EQ(journal.recover().entries.size(), 1u);
    ASSERT_TRUE(journal.append(b));
  }
  EXPECT_EQ(recoveredNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(ReceivedHistoryJournalTest, AnEntryThatCouldNotBeSyncedIsRefusedAndNeverACandidate) {
  const auto a = saved("a.jpg", "aaa");
  Journal journal(file);
  journal.recover();
  {
    test::ScopedFileFault full({FileOperation::fsync, ENOSPC, "received-history.journal"});
    auto appended = journal.append(a);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error(), FileSystemError::noSpace);
  }
  EXPECT_TRUE(journal.resendCandidates("PHONE", "phone-a.jpg", 3).empty());
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "received-history.journal"});
    EXPECT_FALSE(journal.append(saved("b.jpg", "bbb")));
  }
  ASSERT_TRUE(journal.append(saved("c.jpg", "ccc")));
  EXPECT_EQ(journal.entry(a.record.id), std::nullopt);
}

// Appends of many answer queues at once share syncs; none is lost or glued to another.
TEST_F(ReceivedHistoryJournalTest, AppendsFromManyThreadsAreAllKept) {
  std::vector<Journal::Entry> entries;
  for (int i = 0; i < 64; ++i) entries.push_back(saved("f" + std::to_string(i) + ".jpg", "x"));
  {
    Journal journal(file);
    journal.recover();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < 64; i += 8) EXPECT_TRUE(journal.append(entries[static_cast<std::size_t>(i)]));
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(Journal(file).recover().entries.size(), 64u);
}

// Entries answered and recorded go once the history holding them is on disk; unanswered ones wait for
// their resend, the newest hundred of each phone.
TEST_F(ReceivedHistoryJournalTest, ForgettingKeepsOnlyWhatStillMattersAndClearDropsAll) {
  Journal journal(file);
  journal.recover();
  std::vector<Journal::Entry> phone;
  for (int i = 0; i < 103; ++i) {
    phone.push_back(saved("p" + std::to_string(i) + ".jpg", "p"));
    ASSERT_TRUE(journal.append(phone.back()));
  }
  const auto other = saved("o.jpg", "o", "OTHER");
  ASSERT_TRUE(journal.append(other));
  journal.noteAnswered(phone[0].record.id);
  journal.noteRecorded(phone[0].record.id);
  journal.noteAnswered(phone[1].record.id);  // not yet in the history
  EXPECT_EQ(journal.settled(), std::vector<UUID>{phone[0].record.id});
  ASSERT_TRUE(journal.forget(journal.settled()));

  const auto names = recoveredNames();
  EXPECT_EQ(names.size(), 102u);  // p1 (answered, unrecorded), the newest hundred unanswered, o
  EXPECT_EQ(names.front(), "p1.jpg");
  EXPECT_EQ(std::count(names.begin(), names.end(), "p2.jpg"), 0) << "the oldest unanswered beyond a hundred";
  EXPECT_EQ(names.back(), "o.jpg");

  journal.clear();
  EXPECT_TRUE(recoveredNames().empty());
}

}  // namespace
}  // namespace kelmora

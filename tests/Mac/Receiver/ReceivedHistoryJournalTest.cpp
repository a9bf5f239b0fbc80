// Guards the history journal against losing a record the phone was told about (a line not synced, a
// line cut off by a kill, a line glued to a torn one), putting back a file that is not where it went,
// losing a resend's candidate when it is rewritten short, and growing without bound.

#include "Mac/Receiver/ReceivedHistoryJournal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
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

TEST_F(ReceivedHistoryJournalTest, AnotherRunFindsTheEntriesWhoseFilesAreInPlace) {
  const auto a = saved("a.jpg", "aaa");
  const auto b = saved("b.jpg", "bbbb");
  const auto moved = saved("moved.jpg", "m");
  const auto replaced = saved("replaced.jpg", "rr");
  {
    Journal journal(file);
    journal.recover();
    for (const auto& entry : {a, b, moved, replaced}) ASSERT_TRUE(journal.append(entry));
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

// The data disk fills part way through an append: the half line written is cut back (a rewrite would
// need the free space there is not) and never joins the next record once there is room. When even
// cutting back fails, the next record starts a line of its own, and the reader loses the fragment alone.
TEST_F(ReceivedHistoryJournalTest, AnAppendTheDiskCutShortNeverTakesTheNextRecordWithIt) {
  const std::string fragment = R"({"entry":{"record":{"deviceID":"PHONE","filename":"lost.j)";
  for (const bool cutBackFails : {false, true}) {
    SCOPED_TRACE(cutBackFails ? "cutting back fails too" : "cut back");
    fs::remove(file);
    const auto a = saved("a.jpg", "aaa");
    const auto b = saved("b.jpg", "bbbb");
    {
      Journal journal(file);
      journal.recover();
      ASSERT_TRUE(journal.append(saved("first.jpg", "f")));
      const auto sizeBefore = fs::file_size(file);
      std::optional<test::ScopedFileFault> stuck;
      if (cutBackFails) stuck.emplace(FileFault{FileOperation::truncate, EIO, "received-history.journal"});
      {
        // The disk takes the start of the line, then is full for every write.
        bool torn = false;
        test::ScopedFileFault full({FileOperation::write, ENOSPC, "received-history.journal", 0, -1, [&] {
                                      if (!std::exchange(torn, true))
                                        std::ofstream(file, std::ios::app) << fragment;
                                    }});
        const auto appended = journal.append(a);
        ASSERT_FALSE(appended);
        EXPECT_EQ(appended.error(), FileSystemError::noSpace);
        EXPECT_EQ(fs::file_size(file), cutBackFails ? sizeBefore + fragment.size() : sizeBefore);
      }
      // Room again.
      ASSERT_TRUE(journal.append(b));
      EXPECT_EQ(journal.entry(a.record.id), std::nullopt);
    }
    EXPECT_EQ(recoveredNames(), (std::vector<std::string>{"first.jpg", "b.jpg"}));
  }
}

// A journal an older run left with a record glued to a fragment still gives that record.
TEST_F(ReceivedHistoryJournalTest, ARecordGluedToAFragmentIsStillRead) {
  const auto a = saved("a.jpg", "aaa");
  const auto b = saved("b.jpg", "bbb");
  {
    Journal journal(file);
    journal.recover();
    ASSERT_TRUE(journal.append(a));
  }
  std::ofstream(file, std::ios::app) << R"({"entry":{"record":{"deviceID":"PH)";
  {
    // The older run appended straight after the fragment.
    Journal journal(dir / "other.journal");
    journal.recover();
    ASSERT_TRUE(journal.append(b));
  }
  std::ofstream(file, std::ios::app) << FileSystem::readTextFile(dir / "other.journal", 1 << 20).value();
  EXPECT_EQ(recoveredNames(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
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

// Entries go once the history holding their records is on disk, but the newest of each phone stay to
// tell its resends; an old entry that never got its record goes once its file is not in place.
TEST_F(ReceivedHistoryJournalTest, ForgettingKeepsEachPhonesNewestForItsResendsAndClearDropsAll) {
  constexpr std::size_t kept = Journal::resendCandidatesPerDevice;
  Journal journal(file);
  journal.recover();
  std::vector<Journal::Entry> phone;
  for (std::size_t i = 0; i < kept + 6; ++i) {
    phone.push_back(saved("p" + std::to_string(i) + ".jpg", "p"));
    ASSERT_TRUE(journal.append(phone.back()));
  }
  const auto other = saved("o.jpg", "o", "OTHER");
  ASSERT_TRUE(journal.append(other));
  for (std::size_t i = 0; i < phone.size(); ++i) {
    if (i != 1 && i != 2) journal.noteRecorded(phone[i].record.id);  // p1, p2: no record yet
  }
  journal.noteRecorded(other.record.id);
  fs::remove(phone[2].record.finalPath);  // its install failed
  const std::vector<UUID> settled{phone[0].record.id, phone[3].record.id, phone[4].record.id,
                                  phone[5].record.id};
  EXPECT_EQ(journal.settled(), settled);
  EXPECT_EQ(journal.settledCount(), settled.size());
  ASSERT_TRUE(journal.forget(journal.settled()));
  EXPECT_EQ(journal.settledCount(), 0u);

  const auto names = recoveredNames();
  ASSERT_EQ(names.size(), kept + 2);  // p1, the newest of the phone, o
  EXPECT_EQ(names.front(), "p1.jpg");
  EXPECT_EQ(names[1], "p6.jpg");
  EXPECT_EQ(names.back(), "o.jpg");
  const auto candidates = journal.resendCandidates("PHONE", "phone-p6.jpg", 1);
  ASSERT_EQ(candidates.size(), 1u) << "answered or not, a recorded entry among the newest tells a resend";
  EXPECT_EQ(candidates[0].id, phone[6].record.id);

  journal.clear();
  EXPECT_TRUE(recoveredNames().empty());
}

}  // namespace
}  // namespace kelmora

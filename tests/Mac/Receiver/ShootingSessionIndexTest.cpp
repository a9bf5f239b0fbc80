// Guards the session history against losing what users gave it (a damaged file or one bad record
// wiping titles and sessions, a rename or completion that overwrites the first end date or a label),
// against bringing deleted sessions back, and against a one-time migration that builds wrong records
// or runs twice.

#include "Mac/Receiver/ShootingSessionIndex.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Receiver/ShootingSessionDeletionResult.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The base is 2023-11-14T22:13:20Z, the same instant the snapshot files below give as text, so
// at(0) equals their start date.
Date at(double seconds) {
  return Date::fromSecondsSince1970(1700000000 + seconds);
}

// Only the last byte is set, so the same number gives the same identifier and numbers from 0 to
// 255 stay distinct; 256 would wrap round to 0.
UUID id(int n) {
  UUID::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  return UUID(bytes);
}

// The fields not set here, such as the subfolder, keep their defaults. Tests use that to check
// that a message without a value does not erase a stored one.
ShootingSessionWire wire(int n) {
  ShootingSessionWire w;
  w.sessionID = id(n);
  w.startedAt = at(n);
  w.sourceDeviceID = "P-1";
  w.sourceDisplayName = "Anna";
  w.destinationMacID = "M-1";
  w.destinationID = "D-1";
  w.state = ShootingSessionState::active;
  return w;
}

// googletest builds a new fixture for each test, so directory, ledger and deletions start out
// empty and nothing carries over between tests.
class ShootingSessionIndexTest : public ::testing::Test {
 protected:
  // Each call builds a new index on the same directory and so stands for a restart. The callbacks
  // read the fixture's members when they are called, so a test can change the ledger or the
  // deletions between two opens.
  std::shared_ptr<ShootingSessionIndex> open() {
    ShootingSessionIndex::Options options;
    options.directory = dir.path();
    options.ledgerRecords = [this] { return ledger; };
    options.isDeleted = [this](const UUID& u) { return deleted.contains(u); };
    return ShootingSessionIndex::make(std::move(options));
  }
  // A missing or unreadable file gives an empty string, so a comparison with expected text fails
  // plainly instead of throwing.
  std::string fileText() { return FileSystem::readTextFile(dir / "shooting-sessions.json").value_or(""); }
  // Finds the copies the index leaves behind when it replaces a file it could not fully read; they
  // are recognised by a marker in their name.
  std::vector<fs::path> keptAside() {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().find(".unreadable-") != std::string::npos) found.push_back(e.path());
    }
    return found;
  }

  test::TempDir dir;
  std::vector<ShootingTransferRecord> ledger;
  std::set<UUID> deleted;
};

TEST_F(ShootingSessionIndexTest, FirstStartWritesAnEmptyMigratedIndex) {
  auto index = open();
  // The exact text can be compared because nlohmann::json writes object keys in sorted order. A
  // ledger source that returns no rows still counts as a finished migration, unlike having no
  // source at all.
  EXPECT_EQ(fileText(), R"({"migrationCompleted":true,"sessions":[],"version":1})");
  EXPECT_TRUE(index->sessions()->empty());
}

TEST_F(ShootingSessionIndexTest, StartCompleteRenameAndRemoveFollowTheirRules) {
  auto index = open();
  auto started = wire(1);
  started.subfolder = "Wedding";
  index->noteStarted(started, "Pictures");
  auto again = wire(1);
  again.sourceDisplayName = "";
  again.destinationID = "D-2";
  index->noteStarted(again, "");  // empty values keep what is there; the subfolder stays too
  // This is a copy, so later changes to the index do not reach it; it has to be fetched again
  // after the completions below.
  auto record = index->records().at(0);
  EXPECT_EQ(record.sourceDisplayName, "Anna");
  EXPECT_EQ(record.destinationID, "D-2");
  EXPECT_EQ(record.destinationDisplay, "Pictures");
  EXPECT_EQ(record.subfolder, "Wedding");
  EXPECT_FALSE(record.completed);

  index->noteCompleted(wire(1), at(100), "", 5);
  // A repeated completion keeps the end date but may still supply a label: the empty text of the
  // first call left "Pictures" in place, and "Event" now replaces it.
  index->noteCompleted(wire(1), at(200), "Event", 6);
  record = index->records().at(0);
  EXPECT_EQ(record.endedAt, at(100));  // the first completion time wins
  EXPECT_EQ(record.destinationDisplay, "Event");
  EXPECT_TRUE(record.completed);

  auto late = wire(1);
  // The different device identifier and label would show in the record if a late start message
  // still got through.
  late.sourceDeviceID = "P-9";
  index->noteStarted(late, "Other");  // a completed record is no longer touched
  EXPECT_EQ(index->records().at(0), record);

  index->noteCompleted(wire(2), at(300), "Folder", 1);  // unknown: created completed
  EXPECT_EQ(index->records().at(1).endedAt, at(300));
  EXPECT_FALSE(index->records().at(1).displayName.has_value());

  index->rename(id(1), "  Anna's wedding \n");
  EXPECT_EQ(index->records().at(0).displayName, "Anna's wedding");
  // A blank name leaves the record without a name, whereas a blank destination label, two lines
  // on, is ignored and the old label stays.
  index->rename(id(2), " ");
  EXPECT_FALSE(index->records().at(1).displayName.has_value());
  index->updateDestinationDisplay(id(2), "  ");
  EXPECT_EQ(index->records().at(1).destinationDisplay, "Folder");
  index->updateDestinationDisplay(id(2), " Studio ");
  EXPECT_EQ(index->records().at(1).destinationDisplay, "Studio");

  // Everything survives a restart, in order; the published list matches.
  EXPECT_EQ(open()->records(), index->records());
  // No queue has been run since the changes, so a change made on this thread has to be visible in
  // the published list right away.
  EXPECT_EQ(*index->sessions(), index->records());

  // Removing unknown identifiers does not write.
  fs::remove(dir / "shooting-sessions.json");
  index->remove({id(7)});
  index->remove({});
  index->rename(id(7), "x");
  EXPECT_FALSE(fs::exists(dir / "shooting-sessions.json"));
  // Removing a known record saves the whole list from memory, so the second session is back on
  // disk although the file had been deleted.
  index->remove({id(1)});
  ASSERT_EQ(open()->records().size(), 1u);
  EXPECT_EQ(open()->records().at(0).sessionID, id(2));
}

TEST_F(ShootingSessionIndexTest, DeletedSessionsAreNotBroughtBack) {
  // The index asks its callback about an identifier before it takes a session in, so a start
  // message that arrives after the deletion creates no record.
  deleted.insert(id(3));
  auto index = open();
  index->noteStarted(wire(3), "Pictures");
  EXPECT_TRUE(index->records().empty());
}

TEST_F(ShootingSessionIndexTest, CustomTitleIsTheTrimmedName) {
  ShootingSessionRecord record;
  EXPECT_FALSE(record.customTitle().has_value());
  // A name of nothing but blanks counts as no title. The record may hold such text as it is;
  // trimming happens when the title is read.
  record.displayName = " ";
  EXPECT_FALSE(record.customTitle().has_value());
  record.displayName = "\tParty ";
  EXPECT_EQ(record.customTitle(), "Party");
}

// The path also goes into the destination identifier, so a rebuilt record shows which of its rows
// was used as the reference: "/p/Early/a.jpg" gives "D-/p/Early/a.jpg". Dates that are not passed
// stay unset.
ShootingTransferRecord ledgerRow(int session, std::optional<double> transferred,
                                 std::optional<double> created, std::string path,
                                 ShootingPhotoTransferState status) {
  ShootingTransferRecord row;
  row.sessionID = id(session);
  row.sourcePhotoIdentity = path;
  if (transferred) row.transferredAt = at(*transferred);
  if (created) row.sourceCreationDate = at(*created);
  row.destinationMacID = "M-" + std::to_string(session);
  row.destinationID = "D-" + path;
  row.destinationPath = path;
  row.status = status;
  return row;
}

TEST_F(ShootingSessionIndexTest, MigrationRebuildsOlderSessionsOnce) {
  using S = ShootingPhotoTransferState;
  ledger = {
      // Session 1: transfer dates; the latest received record with a path is the reference.
      ledgerRow(1, 30, 1, "/p/Early/a.jpg", S::received),
      ledgerRow(1, 10, 2, "/p/Late/b.jpg", S::received),
      ledgerRow(1, 50, 3, "", S::received),
      ledgerRow(1, 60, 4, "/p/Failed/c.jpg", S::failed),
      // Session 2: only creation dates.
      ledgerRow(2, std::nullopt, 9, "/p/Two/a.jpg", S::received),
      ledgerRow(2, std::nullopt, 7, "/p/Two/b.jpg", S::received),
      // Session 3: no dates at all.
      ledgerRow(3, std::nullopt, std::nullopt, "/p/Three/a.jpg", S::received),
      // Session 4: the running USB session.
      ledgerRow(4, 5, 5, "/p/Four/a.jpg", S::received),
  };
  // The snapshot says session 4 is not completed. Its ledger row alone would be enough for a
  // finished record, so the migration has to leave the session out while it is still running.
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "usb-shooting-session.json",
                                          json{{"sessionID", id(4).string()},
                                               {"startedAt", "2023-11-14T22:13:20Z"},
                                               {"sourceDeviceID", "P-4"},
                                               {"sourceDisplayName", "Bob"},
                                               {"destinationMacID", ""},
                                               {"destinationID", "D-4"},
                                               {"completed", false},
                                               {"files", {"a.jpg"}}}
                                              .dump()));
  auto records = open()->records();
  // Sessions 1 and 2 remain. Session 3 is dropped because nothing gives it a start date, session 4
  // because it is running.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sessionID, id(1));
  // Start and end are the earliest and latest transfer dates, 10 and 60, whatever the row's
  // status: the 60 comes from the failed transfer. Creation dates are not used once there are
  // transfer dates.
  EXPECT_EQ(records[0].startedAt, at(10));
  EXPECT_EQ(records[0].endedAt, at(60));
  // Of the four rows, the one at 60 failed and the one at 50 has no path. That leaves 30 and 10,
  // and the later one supplies the identifier and, through its folder name, the label "Early".
  EXPECT_EQ(records[0].destinationID, "D-/p/Early/a.jpg");
  EXPECT_EQ(records[0].destinationDisplay, "Early");
  EXPECT_EQ(records[0].sourceDeviceID, "");
  EXPECT_TRUE(records[0].completed);
  EXPECT_EQ(records[1].sessionID, id(2));
  // With creation dates alone the earliest, 7, becomes the start. The end stays open, because a
  // creation date does not tell when a transfer finished.
  EXPECT_EQ(records[1].startedAt, at(7));
  EXPECT_FALSE(records[1].endedAt.has_value());

  // Done once: a later ledger or snapshot changes nothing.
  ledger.push_back(ledgerRow(5, 1, 1, "/p/Five/a.jpg", S::received));
  EXPECT_EQ(open()->records(), records);
}

TEST_F(ShootingSessionIndexTest, WithoutALedgerTheMigrationStaysPendingUntilOneArrivesAndThenRunsOnce) {
  using S = ShootingPhotoTransferState;
  ledger = {ledgerRow(1, 10, 1, "/p/Old/a.jpg", S::received),
            ledgerRow(2, 20, 2, "/p/Live/a.jpg", S::received)};
  // Leaves the ledger callback unset, which is not the same as one that returns no rows: the
  // migration stays open and opening the index writes no file.
  auto withoutLedger = [this] {
    ShootingSessionIndex::Options options;
    options.directory = dir.path();
    return ShootingSessionIndex::make(std::move(options));
  };
  auto index = withoutLedger();
  EXPECT_TRUE(index->records().empty());
  EXPECT_FALSE(fs::exists(dir / "shooting-sessions.json"));
  index->noteStarted(wire(2), "Live");  // a session the ledger knows too
  // Saving a live session must not mark the migration as done, or the older sessions in the ledger
  // would never be taken over.
  EXPECT_EQ(json::parse(fileText())["migrationCompleted"], false);

  // A later start without a ledger still finds it pending.
  index = withoutLedger();
  ASSERT_EQ(index->records().size(), 1u);
  EXPECT_EQ(json::parse(fileText())["migrationCompleted"], false);

  int asked = 0;
  // Setting the source runs the pending migration at once: the records read next already include
  // the ledger's older session.
  index->setLedgerSource([&] {
    ++asked;
    return ledger;
  });
  auto records = index->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sessionID, id(2));
  // The ledger's row for session 2 would have produced a completed record. Keeping the index's own
  // one leaves the live session open.
  EXPECT_FALSE(records[0].completed);  // the index's own record is not replaced by the ledger's
  EXPECT_EQ(records[1].sessionID, id(1));
  EXPECT_EQ(records[1].destinationDisplay, "Old");
  EXPECT_TRUE(records[1].completed);
  const auto written = json::parse(fileText());
  EXPECT_EQ(written["migrationCompleted"], true);
  EXPECT_EQ(written["sessions"].size(), 2u);
  EXPECT_EQ(asked, 1);

  ledger.push_back(ledgerRow(3, 30, 3, "/p/New/a.jpg", S::received));
  index->setLedgerSource([&] {
    ++asked;
    return ledger;
  });
  // The second source is not even asked, so the finished migration is remembered within the
  // running index as well as in the file.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(index->records(), records);
  EXPECT_EQ(withoutLedger()->records(), records);
  EXPECT_EQ(open()->records(), records);
}

TEST_F(ShootingSessionIndexTest, LegacyLedgerAndSnapshotFilesMigrate) {
  // Both files are written as JSON text, and the ledger is read through its real class, so the
  // test covers the stored format and not just records built in memory.
  const json row = {{"sessionID", id(6).string()},
                    {"sourcePhotoIdentity", "file:img_1.heic|s:10"},
                    {"sourceFilename", "IMG_1.HEIC"},
                    {"destinationMacID", "M-6"},
                    {"destinationID", "D-6"},
                    {"destinationPath", "/p/Studio/IMG_1.HEIC"},
                    {"transferredAt", "2023-11-14T22:20:00Z"},
                    {"status", "received"},
                    {"transport", "imageCaptureUSB"},
                    {"retryCount", 0}};
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting-transfer-ledger.json", json::array({row}).dump()));
  const json hint = {{"sessionID", id(6).string()}, {"startedAt", "2023-11-14T22:13:20Z"},
                     {"sourceDeviceID", "P-6"},     {"sourceDisplayName", "Cleo"},
                     {"destinationMacID", "M-6"},   {"destinationID", "D-6"},
                     {"filenamePrefix", "Studio_"}, {"completed", true},
                     {"filenames", {"img_1.heic"}}};
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "usb-shooting-session.json", hint.dump()));
  ShootingTransferLedger file(
      {dir / "shooting-transfer-ledger.json", [](const std::string&) { return false; }});
  ShootingSessionIndex::Options options;
  options.directory = dir.path();
  // The callback holds a reference to the ledger object, which therefore has to outlive the index.
  // Here the index is a temporary that is gone at the end of the next statement.
  options.ledgerRecords = [&file] { return file.allRecords(); };
  const auto records = ShootingSessionIndex::make(std::move(options))->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sessionID, id(6));
  // The start comes from the snapshot and the end from the ledger row. Without the snapshot the
  // session would begin at its one transfer, 22:20:00.
  EXPECT_EQ(records[0].startedAt, Date::parseISO8601("2023-11-14T22:13:20Z"));
  EXPECT_EQ(records[0].endedAt, Date::parseISO8601("2023-11-14T22:20:00Z"));
  EXPECT_EQ(records[0].sourceDisplayName, "Cleo");
  EXPECT_EQ(records[0].filenamePrefix, "Studio_");
  EXPECT_EQ(records[0].destinationDisplay, "Studio");
  EXPECT_TRUE(records[0].completed);
}

TEST_F(ShootingSessionIndexTest, CompletedSnapshotOverridesItsGroupOrStandsAlone) {
  using S = ShootingPhotoTransferState;
  const json hint = {{"sessionID", id(4).string()}, {"startedAt", "2023-11-14T22:13:20Z"},
                     {"sourceDeviceID", "P-4"},     {"sourceDisplayName", "Bob"},
                     {"destinationMacID", ""},      {"destinationID", "D-hint"},
                     {"subfolder", "Shoot"},        {"completed", true}};
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "usb-shooting-session.json", hint.dump()));
  ledger = {ledgerRow(4, 5, 5, "/p/Four/a.jpg", S::received)};
  {
    auto records = open()->records();
    ASSERT_EQ(records.size(), 1u);
    // The snapshot's start, equal to at(0), replaces the at(5) that the ledger row would give.
    EXPECT_EQ(records[0].startedAt, Date::parseISO8601("2023-11-14T22:13:20Z"));
    EXPECT_EQ(records[0].sourceDisplayName, "Bob");
    EXPECT_EQ(records[0].destinationMacID, "M-4");  // an empty hint text does not override
    EXPECT_EQ(records[0].destinationID, "D-hint");
    EXPECT_EQ(records[0].subfolder, "Shoot");
    // The label still comes from the folder in the ledger's path, not from the snapshot's
    // subfolder "Shoot".
    EXPECT_EQ(records[0].destinationDisplay, "Four");
  }
  // The index file records that the migration is done, so it has to go for the migration to run
  // again. The snapshot stays in place and is now the one source.
  fs::remove(dir / "shooting-sessions.json");
  ledger.clear();
  auto records = open()->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sessionID, id(4));
  // Without a ledger row there is neither a path to take a label from nor a transfer date to serve
  // as the end, yet the session still counts as completed.
  EXPECT_EQ(records[0].destinationDisplay, "");
  EXPECT_FALSE(records[0].endedAt.has_value());
  EXPECT_TRUE(records[0].completed);
}

TEST_F(ShootingSessionIndexTest, DamagedFileIsKeptAsideAndBadRecordsCostOnlyThemselves) {
  ASSERT_TRUE(
      FileSystem::writeAtomically(dir / "shooting-sessions.json", std::string_view("{\"sessions\": [")));
  // Opening is enough: the damaged file is moved aside and a new empty index written without any
  // further call.
  open();
  ASSERT_EQ(keptAside().size(), 1u);
  EXPECT_EQ(FileSystem::readTextFile(keptAside()[0]).value(), "{\"sessions\": [");
  EXPECT_EQ(fileText(), R"({"migrationCompleted":true,"sessions":[],"version":1})");
  // Clears the first copy so that the counts below start from zero again.
  fs::remove(keptAside()[0]);

  auto index = open();
  index->noteStarted(wire(1), "A");
  index->noteStarted(wire(2), "B");
  index->rename(id(2), "Keep me");
  auto file = json::parse(fileText());
  // The file remains valid JSON and just the first record lacks a required field, so the second
  // one has to load with its title.
  file["sessions"][0].erase("destinationDisplay");  // one record no longer decodes
  ASSERT_TRUE(FileSystem::writeAtomically(dir / "shooting-sessions.json", file.dump()));

  auto reloaded = open();
  ASSERT_EQ(reloaded->records().size(), 1u);
  EXPECT_EQ(reloaded->records()[0].customTitle(), "Keep me");
  // Reading alone leaves the file as it is. The copy is due at the first save, because that save
  // would drop the record that could not be decoded.
  EXPECT_TRUE(keptAside().empty());  // nothing written yet
  reloaded->noteStarted(wire(3), "C");
  ASSERT_EQ(keptAside().size(), 1u);  // the file with the bad record survives beside the new one
  EXPECT_EQ(json::parse(FileSystem::readTextFile(keptAside()[0]).value()), file);
  // The two records are the second session, which survived, and the third, added after the reload.
  EXPECT_EQ(open()->records().size(), 2u);
}

TEST_F(ShootingSessionIndexTest, ChangesFromOtherThreadsArePublishedOnTheMainQueue) {
  auto index = open();
  std::thread worker([&] {
    for (int n = 1; n <= 20; ++n) index->noteStarted(wire(n), "F");
  });
  worker.join();
  // Changes from another thread reach the published list through the main queue, so the list can
  // lag behind the records until that queue runs, even after the worker has been joined.
  EXPECT_TRUE(test::runMainUntil([&] { return index->sessions()->size() == 20; }));
  // Runs whatever is still queued before comparing, so that an older snapshot delivered late would
  // be caught replacing the newest one.
  MainQueue::runUntilIdle();
  EXPECT_EQ(*index->sessions(), index->records());  // the newest snapshot is the one that stays
  EXPECT_EQ(open()->records().size(), 20u);
}

TEST(ShootingSessionDeletionResult, SummaryNamesOnlyWhatNeedsSaying) {
  const struct {
    std::int64_t trashed, missing, failed, retained;
    // Decides whether a result without problems is reported: 3 moved files give no text when it is
    // false and one line when it is true. With nothing counted there is no text either way.
    bool reportClean;
    std::optional<std::string> expected;
  } cases[] = {
      {3, 0, 0, 0, false, std::nullopt},
      {3, 0, 0, 0, true, "3 files moved to the Trash."},
      {0, 2, 0, 0, false, "2 files no longer existed."},
      {2, 0, 1, 0, false, "2 files moved to the Trash.\n1 file could not be moved to the Trash."},
      {1, 1, 0, 4, false, "1 file moved to the Trash.\n4 files were kept.\n1 file no longer existed."},
      {0, 0, 0, 0, true, std::nullopt},
  };
  // The expected texts fix the order of the lines as well: in the fifth case the missing file
  // comes last, after the kept ones, although its count is the second field.
  for (const auto& c : cases) {
    ShootingSessionDeletionResult result{c.trashed, c.missing, c.failed, c.retained, true, false, {}};
    EXPECT_EQ(result.summary(c.reportClean), c.expected) << c.trashed << c.missing << c.failed << c.retained;
  }
  // A blocked deletion has no summary even when clean results are asked for, so callers have to
  // look at the blocked flag to notice it.
  EXPECT_EQ(ShootingSessionDeletionResult::blockedResult().summary(true), std::nullopt);
  EXPECT_TRUE(ShootingSessionDeletionResult::blockedResult().blocked);
}

}  // namespace
}  // namespace kelmora

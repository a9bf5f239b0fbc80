// Guards the one record of which photos are already here: a claim must be granted, denied or answered
// "already received" by the key's row, a receipt must survive a restart, and a ledger file with one row
// it cannot read must lose only that row, never every receipt beside it.
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using Kind = ShootingTransferLedger::ClaimResult::Kind;
using State = ShootingPhotoTransferState;
using test::ScopedFileFault;

const UUID kSession = *UUID::parse("6F1C7E0A-8D2B-4F3E-9A51-0B2C3D4E5F60");

// A file that cannot be opened reads as an empty string, so a comparison with "" holds for an
// empty file and for an absent one alike.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks at the folder itself, not below it, and throws if the folder does not exist. The order of
// entries is unspecified, so callers check the count before they use the first.
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
      out.push_back(entry.path());
  }
  return out;
}

// Identity, Mac and destination form the key under which the ledger finds a row. Mac and session
// are fixed here, so two claims meet when identity and destination agree; the defaults match those
// of row().
ShootingTransferLedger::Claim claimOf(std::string identity, ShootingTransport transport,
                                      std::string destination = "dest") {
  ShootingTransferLedger::Claim c;
  c.sessionID = kSession;
  c.identity = std::move(identity);
  c.destinationMacID = "mac";
  c.destinationID = std::move(destination);
  c.transport = transport;
  c.sourceFilename = "IMG_0001.JPG";
  c.sourceFileSize = 1234;
  return c;
}

// Transport, dates and retry count keep the record's defaults. A row passed to markReceived may
// say transferring, as the ledger sets the received status itself.
ShootingTransferRecord row(std::string identity, State status, std::string path = {}) {
  ShootingTransferRecord r;
  r.sessionID = kSession;
  r.sourcePhotoIdentity = std::move(identity);
  r.destinationMacID = "mac";
  r.destinationID = "dest";
  r.destinationPath = std::move(path);
  r.status = status;
  return r;
}

class ShootingTransferLedgerTest : public ::testing::Test {
 protected:
  // Receipts are delivered through the main queue, which is shared by the whole process. Draining
  // it here keeps a leftover delivery from running during the next test.
  ~ShootingTransferLedgerTest() override { MainQueue::runUntilIdle(); }
  std::filesystem::path file() const { return dir_ / "Kelmora" / "shooting-transfer-ledger.json"; }
  // Opening a ledger again stands for a restart: it knows just what is on disk. The deletion check
  // captures this and looks into the set at the time of the call, so the fixture must outlive the
  // ledger.
  std::unique_ptr<ShootingTransferLedger> open() {
    return std::make_unique<ShootingTransferLedger>(ShootingTransferLedger::Options{
        file(), [this](const std::string& id) { return deleted.contains(id); },
        ShootingTransferLedger::kMaxTransientRows});
  }
  // Must run before open(), since the ledger reads its file when it is constructed.
  void seed(const nlohmann::json& rows) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << rows.dump();
  }

  test::TempDir dir_{"transfer-ledger"};
  std::set<std::string> deleted;
};

TEST_F(ShootingTransferLedgerTest, AClaimBecomesOneReceivedRowThatSurvivesARestartAndReachesEveryObserver) {
  auto ledger = open();
  std::vector<std::string> first, second;
  auto a = ledger->onReceiptPersisted(
      [&](const ShootingTransferRecord& r) { first.push_back(r.destinationPath); });
  auto b = ledger->onReceiptPersisted(
      [&](const ShootingTransferRecord& r) { second.push_back(r.destinationPath); });

  EXPECT_EQ(ledger->claim(claimOf("cam:1", ShootingTransport::imageCaptureUSB)).kind, Kind::granted);
  auto rows = ledger->records(kSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, State::transferring);
  EXPECT_TRUE(rows[0].destinationPath.empty());
  EXPECT_EQ(rows[0].sourceFileSize, 1234);

  // The receipt is the claimed row with path and time filled in; its status still says
  // transferring, and markReceived turns it into received.
  auto receipt = rows[0];
  receipt.destinationPath = "/photos/IMG_0001.JPG";
  receipt.transferredAt = Date::fromSecondsSince1970(1'700'000'000);
  ledger->markReceived(receipt);
  EXPECT_TRUE(first.empty());  // delivered on the main queue, never inside the call
  MainQueue::runUntilIdle();
  EXPECT_EQ(first, std::vector<std::string>{"/photos/IMG_0001.JPG"});
  EXPECT_EQ(second, first);

  // The first ledger is still alive, so what the second one finds must have reached the disk and
  // not just memory.
  auto reopened = open();
  rows = reopened->records(kSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, State::received);
  EXPECT_EQ(rows[0].transferredAt, receipt.transferredAt);
  EXPECT_TRUE(reopened->alreadyReceived("cam:1", "mac", "dest"));
  EXPECT_EQ(reopened->sourceIdentity("/photos/IMG_0001.JPG"), "cam:1");
  // The other transport asks for a photo that is already here. The answer must leave the row as it
  // is, or a received photo would fall back to transferring.
  EXPECT_EQ(reopened->claim(claimOf("cam:1", ShootingTransport::foreground)).kind, Kind::alreadyReceived);
  EXPECT_EQ(reopened->records(kSession)[0].status, State::received);

  b.cancel();
  reopened.reset();
  // There was no claim for cam:2, so a receipt may create its own row. With b cancelled, the first
  // list grows to two and the second stays at one.
  ledger->markReceived(row("cam:2", State::transferring, "/photos/2.JPG"));
  MainQueue::runUntilIdle();
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
}

TEST_F(ShootingTransferLedgerTest, ClaimsFollowTheRowOfTheirKey) {
  using T = ShootingTransport;
  // Each case runs an optional earlier claim, then an optional step on the ledger, then the claim
  // whose answer is checked. An empty function tests false and is skipped.
  struct Case {
    const char* name;
    std::optional<ShootingTransferLedger::Claim> earlier;
    std::function<void(ShootingTransferLedger&)> between;
    ShootingTransferLedger::Claim claim;
    ShootingTransferLedger::ClaimResult expected;
  };
  const Case cases[] = {
      {"no row",
       std::nullopt,
       {},
       claimOf("p", T::foreground),
       ShootingTransferLedger::ClaimResult::granted()},
      {"same transport takes over",
       claimOf("p", T::foreground),
       {},
       claimOf("p", T::foreground),
       ShootingTransferLedger::ClaimResult::granted()},
      {"usb against a network claim",
       claimOf("p", T::foreground),
       {},
       claimOf("p", T::imageCaptureUSB),
       ShootingTransferLedger::ClaimResult::denied("foreground")},
      {"network against a usb claim",
       claimOf("p", T::imageCaptureUSB),
       {},
       claimOf("p", T::foreground),
       ShootingTransferLedger::ClaimResult::denied("imageCaptureUSB")},
      {"failed row", claimOf("p", T::imageCaptureUSB),
       [](auto& l) { l.failClaim("p", "mac", "dest", "verify"); }, claimOf("p", T::foreground),
       ShootingTransferLedger::ClaimResult::granted()},
      {"other destination",
       claimOf("p", T::imageCaptureUSB),
       {},
       claimOf("p", T::foreground, "other"),
       ShootingTransferLedger::ClaimResult::granted()},
      {"deleted by the user",
       std::nullopt,
       {},
       claimOf("gone", T::foreground),
       ShootingTransferLedger::ClaimResult::alreadyReceived()},
  };
  deleted = {"gone"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The ledger of the previous case is gone by now, so its folder can be removed and each case
    // starts without rows.
    std::filesystem::remove_all(file().parent_path());
    auto ledger = open();
    if (c.earlier) ledger->claim(*c.earlier);
    if (c.between) c.between(*ledger);
    // Compares the whole result, so a denial must also name the transport that holds the row.
    EXPECT_EQ(ledger->claim(c.claim), c.expected);
  }
  // Opened on what the "gone" case left behind: no row at all. The answer therefore comes from the
  // deletion check alone, and a deleted photo is not fetched again.
  auto ledger = open();
  EXPECT_TRUE(ledger->alreadyReceived("gone", "mac", "dest"));
  EXPECT_TRUE(ledger->records(kSession).empty());

  // A claim taken over starts afresh.
  ledger.reset();
  std::filesystem::remove_all(file().parent_path());
  ledger = open();
  auto retried = row("p", State::transferring);
  retried.retryCount = 3;
  retried.error = "timeout";
  retried.transport = T::foreground;
  ledger->markReceived(retried);
  ledger->failClaim("p", "mac", "dest", "late");  // a received row stays received
  EXPECT_EQ(ledger->records(kSession)[0].status, State::received);
  // Neither call touches the error here: the receipt keeps the "timeout" it came with, and the
  // late failure does not replace it.
  EXPECT_EQ(ledger->records(kSession)[0].error, "timeout");
}

TEST_F(ShootingTransferLedgerTest, AReclaimResetsRetriesAndError) {
  auto ledger = open();
  ledger->claim(claimOf("p", ShootingTransport::foreground));
  ledger->failClaim("p", "mac", "dest", "checksum");
  EXPECT_EQ(ledger->records(kSession)[0].error, "checksum");
  ledger->claim(claimOf("p", ShootingTransport::foreground));
  const auto rows = ledger->records(kSession);
  // The failed row is used again instead of a second one being added, so the key stays unique.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, State::transferring);
  EXPECT_EQ(rows[0].retryCount, 0);
  EXPECT_FALSE(rows[0].error);
}

// The cap of 4000 counts rows that are not received, failed ones included; receipts do not count
// towards it and are not dropped for it.
TEST_F(ShootingTransferLedgerTest, BeyondFourThousandClaimsTheOldestClaimGoesAndReceiptsStay) {
  nlohmann::json rows = nlohmann::json::array();
  rows.push_back(nlohmann::json(row("received-0", State::received, "/r0")));
  for (int i = 0; i < 4000; ++i) {
    rows.push_back(nlohmann::json(row("claim-" + std::to_string(i), State::failed)));
    // Puts a receipt right behind the oldest claim, so the test also covers removing a row from
    // between two receipts.
    if (i == 0) rows.push_back(nlohmann::json(row("received-1", State::received, "/r1")));
  }
  seed(rows);
  auto ledger = open();
  ledger->claim(claimOf("claim-new", ShootingTransport::foreground));
  const auto all = open()->allRecords();
  // The file held 4000 claims and two receipts. The new claim is number 4001, so claim-0 goes,
  // which leaves 4000 + 2 rows and moves received-1 up to index 1.
  ASSERT_EQ(all.size(), 4002u);
  EXPECT_EQ(all[0].sourcePhotoIdentity, "received-0");
  EXPECT_EQ(all[1].sourcePhotoIdentity, "received-1");
  EXPECT_EQ(all[2].sourcePhotoIdentity, "claim-1");
  EXPECT_EQ(all.back().sourcePhotoIdentity, "claim-new");
}

TEST_F(ShootingTransferLedgerTest, ARowItCannotReadCostsOnlyThatRowAndTheFileIsKeptAside) {
  nlohmann::json rows = nlohmann::json::array();
  rows.push_back(nlohmann::json(row("kept", State::received, "/kept.JPG")));
  auto future = nlohmann::json(row("newer", State::received, "/newer.JPG"));
  // A status name this reader does not know, as another writer of the file might use. Such a row
  // is skipped instead of being given a guessed status.
  future["status"] = "verifying";
  rows.push_back(future);
  rows.push_back(nlohmann::json(row("also-kept", State::received, "/also.JPG")));
  seed(rows);
  const std::string original = readText(file());

  auto ledger = open();
  EXPECT_EQ(ledger->allRecords().size(), 2u);
  EXPECT_TRUE(ledger->alreadyReceived("kept", "mac", "dest"));
  EXPECT_TRUE(ledger->alreadyReceived("also-kept", "mac", "dest"));
  {
    // Makes the rename to the kept-aside name fail. Opening did not move the file; that is tried
    // at the first write, and as it fails the ledger must leave the old file byte for byte, for it
    // still holds the row that was not loaded.
    ScopedFileFault refuse({FileOperation::rename, EIO, ".unreadable-"});
    ledger->claim(claimOf("p", ShootingTransport::foreground));
    EXPECT_EQ(readText(file()), original);  // not kept aside, so not replaced
  }
  ledger->claim(claimOf("q", ShootingTransport::foreground));
  const auto aside = keptAside(file().parent_path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readText(aside[0]), original);
  // Two loaded rows plus p and q. The claim for p could not be saved while the rename failed, but
  // it stayed in memory and went out with the next one.
  EXPECT_EQ(open()->allRecords().size(), 4u);
}

TEST_F(ShootingTransferLedgerTest, AHandWrittenFileLoadsTheRowsItCanAndIsKeptAsideOnlyWhenItLostSome) {
  const auto good = nlohmann::json(row("good", State::received, "/good.JPG")).dump();
  auto noStatus = nlohmann::json(row("bare", State::received, "/bare.JPG"));
  noStatus.erase("status");
  auto badTransport = nlohmann::json(row("usb3", State::received, "/usb3.JPG"));
  badTransport["transport"] = "thunderbolt";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> loaded;
    bool keptAside;
  };
  // The last field is true whenever the text held something that did not become a row. The same
  // key twice counts as well: the first copy loads, the second is dropped, and the file is kept
  // aside.
  const Case cases[] = {
      {"valid", "[" + good + "]", {"good"}, false},
      {"empty array", "[]", {}, false},
      {"not JSON", "[{\"sessionID\":", {}, true},
      {"an object, not an array", "{\"rows\":[" + good + "]}", {}, true},
      {"a number among rows", "[1," + good + "]", {"good"}, true},
      {"a row without status", "[" + noStatus.dump() + "," + good + "]", {"good"}, true},
      {"an unknown transport", "[" + good + "," + badTransport.dump() + "]", {"good"}, true},
      {"the same key twice", "[" + good + "," + good + "]", {"good"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file().parent_path());
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << c.text;
    auto ledger = open();
    std::vector<std::string> loaded;
    for (const auto& r : ledger->allRecords()) loaded.push_back(r.sourcePhotoIdentity);
    EXPECT_EQ(loaded, c.loaded);
    // Loading alone does not show whether the file is kept aside; this claim brings on the write
    // before which that happens.
    ledger->claim(claimOf("next", ShootingTransport::imageCaptureUSB));
    const auto aside = keptAside(file().parent_path());
    ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
    if (c.keptAside) {
      EXPECT_EQ(readText(aside[0]), c.text);
    }
    // The rows that loaded plus "next". For "[1,good]" that makes 1 + 1 = 2, and for text that is
    // not JSON just the new claim.
    EXPECT_EQ(open()->allRecords().size(), c.loaded.size() + 1);
  }
}

TEST_F(ShootingTransferLedgerTest, AFileWithFourThousandAndOnePendingRowsLoadsWithoutTheOldest) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 4001; ++i) {
    rows.push_back(nlohmann::json(row("pending-" + std::to_string(i), State::transferring)));
    if (i == 2000) rows.push_back(nlohmann::json(row("received", State::received, "/r")));
  }
  seed(rows);
  auto all = open()->allRecords();
  ASSERT_EQ(all.size(), 4001u);
  EXPECT_EQ(all.front().sourcePhotoIdentity, "pending-1");
  // With pending-0 dropped, pending-1 stands at index 0 and pending-2000 at 1999, so the receipt
  // that was written after it lands at 2000. Trimming keeps the order of the file.
  EXPECT_EQ(all[2000].sourcePhotoIdentity, "received");
  EXPECT_EQ(all.back().sourcePhotoIdentity, "pending-4000");

  auto ledger = open();
  ledger->claim(claimOf("pending-new", ShootingTransport::foreground));
  all = open()->allRecords();
  ASSERT_EQ(all.size(), 4001u);
  // The new claim goes over the cap again and pushes out pending-1, the oldest one left. The total
  // stays at 4000 claims plus one receipt.
  EXPECT_EQ(all.front().sourcePhotoIdentity, "pending-2");
  EXPECT_EQ(all.back().sourcePhotoIdentity, "pending-new");
  EXPECT_TRUE(keptAside(file().parent_path()).empty());  // dropping over the cap loses no receipt
}

TEST_F(ShootingTransferLedgerTest, AFileThatCannotBeReadIsKeptAsideAndAFailedWriteKeepsTheRows) {
  seed(nlohmann::json::array({nlohmann::json(row("kept", State::received, "/kept.JPG"))}));
  std::unique_ptr<ShootingTransferLedger> ledger;
  {
    // The read fails while the ledger is being constructed. It starts without rows, but must not
    // take the file for an empty one and write over it.
    ScopedFileFault unreadable({FileOperation::read, EIO, "shooting-transfer-ledger.json"});
    ledger = open();
  }
  EXPECT_TRUE(ledger->allRecords().empty());
  {
    // Lets the rename that keeps the old file aside go through and fails the write that follows,
    // as on a full disk.
    ScopedFileFault full({FileOperation::write, ENOSPC, "shooting-transfer-ledger"});
    ledger->claim(claimOf("p", ShootingTransport::foreground));
  }
  const auto aside = keptAside(file().parent_path());
  ASSERT_EQ(aside.size(), 1u);
  // The receipt that could not be read is still in the file kept aside.
  EXPECT_NE(readText(aside[0]).find("\"kept\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file()));  // the failed write left no half file
  ledger->claim(claimOf("q", ShootingTransport::foreground));
  // These are p and q. The row "kept" is not among them, as it lives on in the file kept aside and
  // is not merged back.
  EXPECT_EQ(open()->allRecords().size(), 2u);  // the claim whose write failed is written with the next
}

// A claim must be on disk before its photo is moved into place, yet it writes one line of the claims
// journal, not the whole file; the next write of the file takes it in. A line the file already holds
// (the journal not emptied before a crash) is never replayed over it, and a line cut short costs only
// itself.
TEST_F(ShootingTransferLedgerTest, AClaimIsJournaledAndTheNextWriteOfTheFileTakesItIn) {
  const auto journal = std::filesystem::path(file().string() + ".claims");
  int fileWrites = 0;
  // Error 0 injects no failure; the hook just counts renames onto the ledger file, which is how a
  // full write puts the new content in place.
  ScopedFileFault counted(
      {FileOperation::rename, 0, "shooting-transfer-ledger.json", 0, -1, [&] { ++fileWrites; }});
  auto ledger = open();
  ASSERT_EQ(ledger->claim(claimOf("cam:1", ShootingTransport::imageCaptureUSB)).kind, Kind::granted);
  EXPECT_EQ(fileWrites, 0);
  {
    // No write of the file has been counted, so this row can come from nowhere but the journal.
    const auto rows = open()->allRecords();  // as a restart after a kill finds it
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, State::transferring);
    EXPECT_EQ(rows[0].transport, ShootingTransport::imageCaptureUSB);
  }
  // Saved before the failure is recorded, because that write of the whole file empties the
  // journal.
  const std::string beforeFailure = readText(journal);
  ledger->failClaim("cam:1", "mac", "dest", "verify");
  EXPECT_EQ(fileWrites, 1);
  EXPECT_EQ(readText(journal), "");
  // The journal as a crash right after the file's write would have left it.
  std::ofstream(journal) << beforeFailure << "\n{\"file\":\"cut";
  ledger.reset();
  ledger = open();
  // The first journal line names the file as it was before the last write, so it no longer
  // applies; replaying it would turn the failed row back to transferring. The second line breaks
  // off inside a string and is skipped.
  ASSERT_EQ(ledger->allRecords().size(), 1u);
  EXPECT_EQ(ledger->allRecords()[0].status, State::failed)
      << "a line the file already took in is not replayed";

  ASSERT_EQ(ledger->claim(claimOf("cam:2", ShootingTransport::foreground)).kind, Kind::granted);
  {
    // The line as the format's description has it, for readers other than this one: the ledger file it
    // follows as inode, modification time and size, and the claim row.
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // Inode, then seconds and nanoseconds of the modification time, then size. The nanoseconds are
    // not padded: inode 7, 12 s and 5 ns, 300 bytes give "7:12.5:300". A reader has to build the
    // same text or no line will match.
    const std::string identity = std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) +
                                 "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
                                 std::to_string(info.st_size);
    // Lines that do not parse or follow an older file are skipped, as every reader skips them.
    std::vector<nlohmann::json> lines;
    std::istringstream text(readText(journal));
    for (std::string line; std::getline(text, line);) {
      // With exceptions turned off, a line that does not parse comes back as a discarded value.
      // The cut line above had no line break at its end, so a claim appended straight onto it
      // would be lost here and the count below would be 0.
      auto parsed = nlohmann::json::parse(line, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object() && parsed.value("file", "") == identity)
        lines.push_back(std::move(parsed));
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0]["file"], identity);
    EXPECT_EQ(lines[0]["row"]["sourcePhotoIdentity"], "cam:2");
    EXPECT_EQ(lines[0]["row"]["status"], "transferring");
    EXPECT_EQ(lines[0]["row"]["transport"], "foreground");
  }
  // A receipt writes the whole file. That write must carry the journaled claim for cam:2 as well,
  // because the journal is emptied afterwards.
  ledger->markReceived(row("cam:1", State::transferring, "/1.JPG"));
  const auto rows = open()->allRecords();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].status, State::received);
  EXPECT_EQ(rows[1].sourcePhotoIdentity, "cam:2");
  EXPECT_EQ(rows[1].status, State::transferring);
  EXPECT_EQ(readText(journal), "");
}

TEST_F(ShootingTransferLedgerTest, SourceIdentityAndReviewOrder) {
  auto ledger = open();
  ledger->claim(claimOf("claimed", ShootingTransport::foreground));
  auto first = row("first", State::received, "/same.JPG");
  auto second = row("second", State::received, "/same.JPG");
  second.destinationID = "other";
  ledger->markReceived(first);
  ledger->markReceived(second);
  // Two destinations may hold a receipt for the same path; the earlier row answers.
  EXPECT_EQ(ledger->sourceIdentity("/same.JPG"), "first");
  EXPECT_FALSE(ledger->sourceIdentity(""));  // the claimed row has no path and is not received

  // Hours after a fixed base, so at(10.05) is three minutes later than at(10).
  auto at = [](double hours) { return Date::fromSecondsSince1970(1'700'000'000 + hours * 3600); };
  auto a = row("A", State::received, "/a");
  a.transferredAt = at(10.05);
  a.sourceCreationDate = at(9);
  auto b = row("B", State::received, "/b");
  auto c = row("C", State::received, "/c");
  c.sourceCreationDate = at(10);
  auto d = row("D", State::received, "/d");
  d.transferredAt = at(10.05);
  auto unsaved = row("E", State::received, "");
  auto claimed = row("F", State::transferring, "/f");
  std::vector<std::string> order;
  for (const auto& r : ShootingTransferLedger::reviewOrdered({a, b, unsaved, c, claimed, d})) {
    order.push_back(r.sourcePhotoIdentity);
  }
  // B has neither date and comes first. C has no transfer date and sorts by its creation at 10; A
  // sorts by its transfer at 10.05, as its creation at 9 would put it before C. D ties with A and
  // stays behind it. E has no path and F is not received, so both are left out.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A", "D"}));
}

// Callers on several threads share writes; each call must still return only once its own change is in
// the file, and no change may be lost to a write that was already in flight when it was made.
TEST_F(ShootingTransferLedgerTest, ConcurrentCallersEachReturnWithTheirChangeOnDisk) {
  auto ledger = open();
  constexpr int kThreads = 6, kPhotos = 15;
  // Each thread appends to its own list, so no lock is needed; the lists are read after the
  // threads have ended. Expectations are checked there, too, so that a failure names its thread.
  std::vector<std::string> late[kThreads];
  {
    // The vector's destructor joins the threads, so the enclosing block does not end before every
    // one has finished.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPhotos; ++i) {
          const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
          // Even threads claim over the network, odd ones over USB. The ids contain the thread
          // number, so no two threads compete for a photo and a refusal counts as an error.
          const auto transport = t % 2 ? ShootingTransport::imageCaptureUSB : ShootingTransport::foreground;
          if (ledger->claim(claimOf(id, transport)).kind != Kind::granted) late[t].push_back(id + " refused");
          // Picks i = 4, 9 and 14, so each thread fails three photos and receives twelve.
          if (i % 5 == 4) {
            ledger->failClaim(id, "mac", "dest", "cable pulled");
          } else {
            ledger->markReceived(row(id, State::transferring, "/" + id + ".JPG"));
          }
          // Other threads may be replacing the file at this moment. The parser throws on half a
          // file, and an exception leaving a thread ends the process, so the file has to change as
          // a whole.
          const auto written = nlohmann::json::parse(readText(file()));
          // Looks for the path and not just the identity, because a row from the claim alone would
          // have the identity without the path. operator[] on a const json value needs the key to
          // exist, so rows without a path must still write the field.
          const bool received = std::any_of(written.begin(), written.end(), [&](const auto& r) {
            return r["sourcePhotoIdentity"] == id && r["destinationPath"] == "/" + id + ".JPG";
          });
          const bool failed = std::any_of(written.begin(), written.end(), [&](const auto& r) {
            return r["sourcePhotoIdentity"] == id && r["status"] == "failed";
          });
          if (!received && !failed) late[t].push_back(id);
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(late[t], std::vector<std::string>{}) << "thread " << t;

  const auto rows = open()->allRecords();
  // 6 threads with 15 photos make 90 rows; a change lost between two writes would show as a
  // missing row or a wrong status.
  ASSERT_EQ(rows.size(), std::size_t{kThreads * kPhotos});
  for (const auto& r : rows) {
    // The last digit is enough to tell: of the numbers 0 to 14, just 4, 9 and 14 end in 4 or 9,
    // the same ones that were failed above.
    const bool shouldFail = r.sourcePhotoIdentity.back() == '4' || r.sourcePhotoIdentity.back() == '9';
    EXPECT_EQ(r.status, shouldFail ? State::failed : State::received) << r.sourcePhotoIdentity;
    if (shouldFail) {
      EXPECT_EQ(r.error, "cable pulled");
    }
  }
}

}  // namespace
}  // namespace kelmora

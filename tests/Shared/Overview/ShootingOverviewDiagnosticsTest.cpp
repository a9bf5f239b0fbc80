// Guards against the overview diagnostics giving a verdict from the wrong source (the first matching
// row must win), reporting the wrong count, or writing a log line that a crafted name can split.

#include "Shared/Overview/ShootingOverviewDiagnostics.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Checks how gathered facts about one shooting become a diagnosis: whether it is visible, why,
// from which source, with which photo count, and whether it can be opened. Tests start from a bare
// fact, switch on single fields and pass the result to diagnose, which also fills in the log line.
// The sources are ranked, so several cases set more than one to show which wins. The remaining
// tests check that the log line stays on one line and that origins survive a round trip through
// their raw values.
const UUID kID = *UUID::parse("11111111-2222-3333-4444-555555555555");

// Has only an ID and a name, so each case shows exactly the fields its verdict depends on. Used
// unchanged, it is the "nothing" case.
ShootingOverviewFact fact() {
  ShootingOverviewFact f;
  f.sessionID = kID;
  f.displayName = "Shoot";
  return f;
}

TEST(ShootingOverviewDiagnostics, VerdictTable) {
  struct Case {
    const char* what;
    ShootingOverviewFact fact;
    bool visible;
    std::string reason, source;
    std::int64_t count;
    std::string countSource;
    bool openable;
  };
  // A visible row needs the active store, an existing container and the active library as origin
  // together. The cases copied from it change one field each.
  auto listed = fact();
  listed.inActiveStore = true;
  listed.libraryContainerExists = true;
  listed.storeOrigin = ShootingStoreOrigin::activeLibraryContainer;
  listed.storePhotoCount = 12;
  auto blocked = listed;
  blocked.historyOpenBlocked = true;
  // With both counts set, 9 from the library wins over 12 from the store, while both are reported
  // as "libraryPhotos".
  auto libraryCount = listed;
  libraryCount.libraryPhotoCount = 9;
  auto legacy = listed;
  legacy.storeOrigin = ShootingStoreOrigin::legacyFallback;
  auto noContainer = listed;
  noContainer.libraryContainerExists = false;
  // Ledger and USB data are set too, yet the source must be "index" and the count 0, because the
  // index ranks above both and supplies no count.
  auto index = fact();
  index.indexRecord = true;
  index.ledgerRecordCount = 4;
  index.usbSnapshot = true;
  index.libraryContainerExists = true;  // without the store it falls through
  auto tombstoned = index;
  tombstoned.tombstoned = true;
  // Three records but two received: the count shown is the received number, and the USB snapshot
  // is outranked.
  auto ledger = fact();
  ledger.ledgerRecordCount = 3;
  ledger.ledgerReceivedCount = 2;
  ledger.usbSnapshot = true;
  // USB and the legacy file are both present, and USB is the one reported.
  auto usb = fact();
  usb.usbSnapshot = true;
  usb.legacySessionJSON = true;
  auto legacyFile = fact();
  legacyFile.legacySessionJSON = true;
  auto other = fact();
  other.otherLibraryPath = "/media/disk/Lib";
  // Without a known count the other library still names its count source and shows 0; here the 30
  // is passed through.
  auto otherCounted = other;
  otherCounted.otherLibraryPhotoCount = 30;
  const std::string missing = "no active-library shooting container";
  const Case cases[] = {
      {"listed", listed, true, "valid shooting.json in the active library", "library", 12, "libraryPhotos",
       true},
      {"blocked", blocked, true, "valid shooting.json in the active library", "library", 12, "libraryPhotos",
       false},
      {"library count first", libraryCount, true, "valid shooting.json in the active library", "library", 9,
       "libraryPhotos", true},
      {"legacy origin", legacy, false, missing, "legacy", 0, "none", false},
      {"no container", noContainer, false, missing, "store", 0, "none", false},
      {"index first", index, false, missing, "index", 0, "none", false},
      {"tombstoned index", tombstoned, false, "index record is tombstoned", "index", 0, "none", false},
      {"ledger", ledger, false, "ledger rows do not create an overview row", "ledger", 2, "ledgerReceived",
       false},
      {"usb", usb, false, "usb snapshot does not create an overview row", "usb", 0, "none", false},
      {"legacy file", legacyFile, false, missing, "legacy", 0, "none", false},
      {"other library", other, false, "container is in another known library", "otherLibrary", 0,
       "otherLibraryPhotos", false},
      {"other library counted", otherCounted, false, "container is in another known library", "otherLibrary",
       30, "otherLibraryPhotos", false},
      {"nothing", fact(), false, "no overview source", "none", 0, "none", false},
  };
  for (const Case& c : cases) {
    const ShootingOverviewDiagnosis d = ShootingOverviewDiagnostics::diagnose(c.fact);
    EXPECT_EQ(d.visible, c.visible) << c.what;
    EXPECT_EQ(d.reasonVisible, c.reason) << c.what;
    EXPECT_EQ(d.source, c.source) << c.what;
    EXPECT_EQ(d.displayedPhotoCount, c.count) << c.what;
    EXPECT_EQ(d.photoCountSource, c.countSource) << c.what;
    EXPECT_EQ(d.openable, c.openable) << c.what;
    // The stored line must equal one built afresh from the diagnosis, so the two ways of getting
    // it cannot drift apart.
    EXPECT_EQ(d.logLine, ShootingOverviewDiagnostics::logLine(d)) << c.what;
  }
}

TEST(ShootingOverviewDiagnostics, LogLineKeepsToOneLine) {
  auto f = fact();
  // Each line break, separator or tab becomes one space and runs are not merged: \r and U+2028
  // together leave two spaces before "forged". An existing space after U+0085 likewise makes two.
  f.displayName = "Two\nlines\r\u2028forged SHOOTING\u0085 x\tend";
  f.ledgerRecordCount = 3;
  f.ledgerReceivedCount = 2;
  EXPECT_EQ(
      ShootingOverviewDiagnostics::diagnose(f).logLine,
      "SHOOTING OVERVIEW id=11111111-2222-3333-4444-555555555555 name=Two lines  forged SHOOTING  x end "
      "photos=2 photoSource=ledgerReceived source=ledger libraryContainer=false index=false ledgerRecords=3 "
      "ledgerReceived=2 legacy=false usb=false tombstoned=false openable=false");
  // Ordinary spaces and non-ASCII letters must pass through unchanged, so the cleaning cannot
  // simply strip everything outside ASCII.
  f.displayName = "Mit Leerzeichen · Ü";
  EXPECT_NE(ShootingOverviewDiagnostics::diagnose(f).logLine.find("name=Mit Leerzeichen · Ü photos="),
            std::string::npos);
}

TEST(ShootingOverviewDiagnostics, OriginRawValues) {
  for (auto origin : {ShootingStoreOrigin::none, ShootingStoreOrigin::activeLibraryContainer,
                      ShootingStoreOrigin::legacyFallback, ShootingStoreOrigin::externalFolder,
                      ShootingStoreOrigin::accessSnapshot}) {
    EXPECT_EQ(shootingStoreOriginFromRaw(rawValue(origin)), origin);
  }
  // Raw values are matched with letter case, and an unknown one gives no origin instead of falling
  // back to the none value.
  EXPECT_EQ(shootingStoreOriginFromRaw("None"), std::nullopt);
}

}  // namespace
}  // namespace kelmora

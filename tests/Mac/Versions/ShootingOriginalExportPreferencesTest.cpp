// Guards the remembered export settings: a damaged or partial record must give the defaults whole
// (never half of it), a start of 0 must count as 1, and the record must read back as it was saved.
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"

#include <gtest/gtest.h>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace E = ShootingOriginalExport;
namespace Prefs = ShootingOriginalExportPreferences;

// Puts raw bytes under the key load() reads, without going through save(), so the text need not be
// a valid record.
void storeText(const std::string& text) {
  Defaults::standard()->setData(Prefs::storedKey.name, Defaults::Bytes(text.begin(), text.end()));
}

TEST(ShootingOriginalExportPreferences, DamagedRecordsGiveTheDefaultsWhole) {
  test::XdgSandbox sandbox;
  EXPECT_EQ(Prefs::load(), Prefs::Stored{});
  // The first row is not JSON at all. The others each have one bad or absent field among readable
  // ones: width 4, no attributeIDsBySession, separator ".", an ID that is not a UUID. A loader
  // that kept the readable part would not equal Stored{}.
  const char* damaged[] = {
      "not json",
      R"({"separator":"_","numberWidth":4,"startNumber":1,"attributeIDsBySession":{},"folderPathHint":"/x"})",
      R"({"separator":"_","numberWidth":2,"startNumber":1,"folderPathHint":"/x"})",
      R"({"separator":".","numberWidth":2,"startNumber":1,"attributeIDsBySession":{}})",
      R"({"separator":"_","numberWidth":2,"startNumber":1,"attributeIDsBySession":{"A":["no-uuid"]}})",
  };
  for (const char* text : damaged) {
    storeText(text);
    EXPECT_EQ(Prefs::load(), Prefs::Stored{}) << text;
  }
}

TEST(ShootingOriginalExportPreferences, ARecordReadsBackAndNamesItsShooting) {
  test::XdgSandbox sandbox;
  test::TempDir folder{"export-prefs"};
  const UUID shooting = UUID::random();
  LiveShootingAttribute a;
  a.attributeID = UUID::random();
  a.displayName = "Client";
  Prefs::Stored stored;
  stored.separator = E::Separator::space;
  stored.numberWidth = E::NumberWidth::two;
  // Saved and read back as 0, as the comparison with stored shows; it becomes 1 only in
  // configuration().
  stored.startNumber = 0;
  // The second ID belongs to no attribute handed to configuration() below. The record keeps both,
  // while the configuration keeps just the first.
  stored.attributeIDsBySession[shooting.string()] = {a.attributeID, UUID::random()};
  stored.folderBookmark = std::vector<std::uint8_t>{1, 2, 3};
  stored.folderPathHint = folder.path().string();
  Prefs::save(stored);
  EXPECT_EQ(Prefs::load(), stored);

  const E::Configuration configuration = Prefs::configuration(shooting, {a}, stored);
  EXPECT_EQ(configuration.attributeIDsInOrder, std::vector<UUID>{a.attributeID})
      << "gone attributes drop out";
  EXPECT_EQ(configuration.startNumber, 1);
  EXPECT_EQ(configuration.separator, E::Separator::space);

  auto access = Prefs::restoreFolderAccess(stored);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->displayPath(), folder.path().string());
  // The bookmark bytes stay as they were, so this shows that with these bytes the access depends
  // on the path hint.
  stored.folderPathHint = "";
  EXPECT_FALSE(Prefs::restoreFolderAccess(stored));
}

}  // namespace
}  // namespace kelmora

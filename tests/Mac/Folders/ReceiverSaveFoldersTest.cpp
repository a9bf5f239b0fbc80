// Guards the receiver's folder decision: a device must always get a folder to write into, its own
// fallback folder must stay inside the product folder whatever name or ID the phone claims, and stored
// folder settings must not be lost to one bad entry; a save folder on an unplugged disk must send files
// to the fallback (never onto the bare mount point) and come back when the disk does.

#include "Mac/Folders/ReceiverSaveFolders.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/MountNamespace.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Tests which folder received files go to, using real folders in a temporary directory. A test
// often writes settings as stored text and then calls make, which builds a new object over the
// same defaults and so stands for a restart. ensureDeviceFolders records a preferred and a
// fallback folder for a device; directoriesForDevice then settles on the preferred folder, the
// device's fallback or the product folder. The last two tests belong together: the parent runs the
// child in a mount namespace, where a disk can be mounted and taken away.
class ReceiverSaveFoldersTest : public ::testing::Test {
 protected:
  test::TempDir dir{"folders"};
  // Neither this folder nor its parent is created here, so the first-start test can tell that
  // constructing the object makes them.
  fs::path root = dir / "Pictures" / "Kelmora";
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("test", dir / "defaults.json", Defaults::Options{std::nullopt});

  // Tests that change the stored text call this again afterwards, so the new object loads the text
  // just written.
  std::unique_ptr<ReceiverSaveFolders> make() {
    return std::make_unique<ReceiverSaveFolders>(defaults, ReceiverSaveFolders::Options{root, {}});
  }
};

TEST_F(ReceiverSaveFoldersTest, FirstStartUsesAndRecordsTheProductFolder) {
  auto folders = make();
  EXPECT_TRUE(fs::is_directory(root));
  // The path is saved at construction, before anyone has chosen a folder.
  EXPECT_EQ(defaults->string("saveDirectory"), root.string());
  const auto resolved = folders->resolveDefault();
  EXPECT_EQ(resolved, (ResolvedSaveFolder{root, false, std::nullopt}));
  // No device ID asks about the default folder.
  const auto info = folders->saveDirectoryInfo(std::nullopt);
  EXPECT_EQ(info.configuredPath, root.string());
  EXPECT_FALSE(info.usingFallback);
  EXPECT_EQ(info.message, std::nullopt);
}

TEST_F(ReceiverSaveFoldersTest, StoredPathsFromOldInstallationsAreMapped) {
  defaults->setString("saveDirectory", "/Users/p/Library/Containers/x/Data/Pictures/Kelmora");
  make();
  // Constructing the object was enough: the container path is replaced in the defaults too, unlike
  // the renamed folder in the next case.
  EXPECT_EQ(defaults->string("saveDirectory"), root.string());

  const fs::path legacy = dir / "Pictures" / "Ambervane" / "Shoot";
  // Only the folder with today's name exists; the stored path with the old name points at nothing,
  // so the answer below must come from mapping the name.
  fs::create_directories(dir / "Pictures" / "Kelmora" / "Shoot");
  defaults->setString("saveDirectory", legacy.string());
  auto folders = make();
  EXPECT_EQ(folders->saveDirectory(), dir / "Pictures" / "Kelmora" / "Shoot");
  EXPECT_EQ(defaults->string("saveDirectory"), legacy.string());  // not written back until chosen again
}

// A device's paths from the older product: a fallback inside an old container moves home under the
// paired name, and the old product folder's name elsewhere in either path becomes today's, its bookmark
// kept. Settings no rule matches are not written.
TEST_F(ReceiverSaveFoldersTest, EarlierDeviceFolderPathsAreRewrittenOnceAndKeepTheirBookmarks) {
  // Card has the old name in both paths, twice in the fallback, and a bookmark. Home has it only
  // in the preferred path, Boxed lies inside a container, and Plain matches no rule.
  const std::string stored =
      R"({"Card":{"preferredPath":"/media/p/Card/Pictures/Ambervane/Studio","fallbackPath":)"
      R"("/media/p/Card/Pictures/Ambervane/Studio/Pictures/Ambervane","fallbackBookmark":"AQID"},)"
      R"("Home":{"preferredPath":"/home/p/Pictures/Ambervane","fallbackPath":"/b"},)"
      R"("Boxed":{"preferredPath":"/a","fallbackPath":"/Users/p/Library/Containers/x/Data/Pictures/Ambervane/Old"},)"
      R"("Plain":{"preferredPath":"/a","fallbackPath":"/b"}})";
  defaults->setData("deviceFolders", Defaults::Bytes(stored.begin(), stored.end()));
  auto folders = make();
  // The count is of devices, not of replacements: Card, Home and Boxed make 3, although Card alone
  // has three occurrences of the old name.
  EXPECT_EQ(folders->migrateLegacyContainerFallbacksIfNeeded({{"Boxed", "Anna"}}), 3);

  auto reread = make();
  const auto card = reread->settings("Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->preferredPath, "/media/p/Card/Pictures/Kelmora/Studio");
  EXPECT_EQ(card->fallbackPath, "/media/p/Card/Pictures/Kelmora/Studio/Pictures/Kelmora")
      << "every occurrence";
  EXPECT_EQ(card->fallbackBookmark, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(reread->settings("Home")->preferredPath, "/home/p/Pictures/Kelmora");
  EXPECT_EQ(reread->settings("Home")->fallbackPath, "/b");
  // This path matches both rules, since it is in a container and contains the old name. The
  // container rule must win, or the path would stay inside the container with only the name
  // changed. The paired name Anna and the device ID form the new folder name.
  EXPECT_EQ(reread->settings("Boxed")->fallbackPath, (root / "Anna-Boxed").string());
  EXPECT_EQ(reread->settings("Plain")->fallbackPath, "/b");

  // Taken after the first run, so equal bytes below show that a second run changes nothing in
  // storage.
  const auto written = defaults->data("deviceFolders");
  EXPECT_EQ(reread->migrateLegacyContainerFallbacksIfNeeded(), 0);
  EXPECT_EQ(defaults->data("deviceFolders"), written) << "nothing left to rewrite, nothing written";
}

TEST_F(ReceiverSaveFoldersTest, PerDeviceFallbackNameIsOneSafeComponent) {
  struct Case {
    std::string name;
    std::string id;
    std::string expected;
  };
  // Separators, colons and control characters become "_", and the ID is cut to eight characters:
  // "/../../x" is exactly eight and gives "_.._.._x". An empty name or ".." falls back to iPhone.
  // The long name is cut to 246 so that 246 + 1 + 8 makes 255 bytes, the usual limit for one file
  // name on Linux.
  const std::vector<Case> cases = {
      {"A/B:C", "12345678-ABCD", "A_B_C-12345678"},
      {"", "12345678-ABCD", "iPhone-12345678"},
      {"Studio iPhone", "3F2A", "Studio iPhone-3F2A"},
      {"..", "/../../x", "iPhone-_.._.._x"},
      {"Cam", "\n\x01\x02", "Cam-___"},
      {std::string(300, 'n'), "12345678", std::string(246, 'n') + "-12345678"},
  };
  auto folders = make();
  for (const auto& c : cases) {
    EXPECT_EQ(ReceiverSaveFolders::perDeviceFallbackName(c.name, c.id), c.expected) << c.name;
    // If a separator survived in the name, the parent would be some folder below the root, or
    // outside it, instead of the root itself.
    EXPECT_EQ(folders->perDeviceFallbackFolder(c.name, c.id).parent_path(), root) << c.name;
  }
}

TEST_F(ReceiverSaveFoldersTest, NewDeviceSharesTheDefaultFolderUntilItCannotBeWritten) {
  auto folders = make();
  const auto settings = folders->ensureDeviceFolders("12345678-ABCD", "A/B:C");
  EXPECT_EQ(settings.preferredPath, root.string());
  EXPECT_EQ(settings.fallbackPath, (root / "A_B_C-12345678").string());
  EXPECT_FALSE(fs::exists(root / "A_B_C-12345678"));  // made only when needed
  // The second call brings another name but gets the first settings back. A renamed phone
  // therefore keeps its folder, and repeated calls are harmless to stored choices.
  EXPECT_EQ(folders->ensureDeviceFolders("12345678-ABCD", "Other"), settings);

  const auto used = folders->directoriesForDevice("12345678-ABCD");
  EXPECT_EQ(used.resolved, (ResolvedSaveFolder{root, false, std::nullopt}));

  // Settings survive a restart; a record that does not decode is skipped, the others stay.
  auto stored = defaults->data("deviceFolders");
  ASSERT_TRUE(stored);
  std::string text(stored->begin(), stored->end());
  // Inserting before the last character puts the new member inside the closing brace. The leading
  // comma relies on the device already being in the object. The number 7 stands where a path
  // string belongs, so this one entry fails to decode while the JSON as a whole stays valid.
  text.insert(text.size() - 1, R"(,"broken":{"preferredPath":7})");
  defaults->setData("deviceFolders", Defaults::Bytes(text.begin(), text.end()));
  EXPECT_EQ(make()->settings("12345678-ABCD"), settings);
  EXPECT_EQ(make()->settings("broken"), std::nullopt);
}

TEST_F(ReceiverSaveFoldersTest, UnwritablePreferredFolderFallsBackToTheDevicesOwnFolderThenTheRoot) {
  auto folders = make();
  const fs::path volume = dir / "Volume" / "Shoot";
  fs::create_directories(volume);
  // The device's folder lies on a volume that is then unmounted.
  const std::string stored = R"({"ID":{"preferredPath":")" + volume.string() + R"(","fallbackPath":")" +
                             (root / "Cam-ID").string() + R"("}})";
  defaults->setData("deviceFolders", Defaults::Bytes(stored.begin(), stored.end()));
  folders = make();
  // Removed after the object was built, so the lookup has to notice that a folder present at the
  // start has since gone.
  fs::remove_all(dir / "Volume");
  const auto used = folders->directoriesForDevice("ID");
  EXPECT_EQ(used.preferred, volume);
  EXPECT_TRUE(used.resolved.usedFallback);
  EXPECT_EQ(used.resolved.url, root / "Cam-ID");
  // Nothing had made the fallback before this lookup; it is created on first need, and the flag
  // reports that.
  EXPECT_TRUE(used.createdPerDeviceFallback);
  // The message names the folder that was wanted first and the one used instead second.
  EXPECT_EQ(used.resolved.message,
            "mac.folder.fallback_composed: " + volume.string() + ", " + (root / "Cam-ID").string());
  const auto info = folders->saveDirectoryInfo("ID");
  EXPECT_TRUE(info.usingFallback);
  EXPECT_EQ(info.effectivePath, (root / "Cam-ID").string());

  // A fallback that is a file cannot be written either: the product folder itself takes the files.
  std::string json = R"({"ID":{"preferredPath":")" + volume.string() + R"(","fallbackPath":")" +
                     (dir / "file").string() + R"("}})";
  // A file at the fallback path means no folder can be created there, which leaves only the last
  // choice, the root.
  std::ofstream(dir / "file") << "x";
  defaults->setData("deviceFolders", Defaults::Bytes(json.begin(), json.end()));
  folders = make();
  EXPECT_EQ(folders->directoriesForDevice("ID").resolved.url, root);
}

TEST_F(ReceiverSaveFoldersTest, UnreadableSettingsAreKeptAsideBeforeTheyAreReplaced) {
  defaults->setData("deviceFolders", Defaults::Bytes{'[', 'x'});
  auto folders = make();
  EXPECT_TRUE(folders->deviceFolders().empty());
  folders->ensureDeviceFolders("ID", "Cam");
  // The old bytes have to survive under a second key once ensureDeviceFolders has saved new
  // settings over the first.
  EXPECT_EQ(defaults->data("deviceFolders.unreadable"), (Defaults::Bytes{'[', 'x'}));
  folders->removeDevice("ID");
  // Asks a new object, so the removal must have reached the stored settings and not only memory.
  EXPECT_EQ(make()->settings("ID"), std::nullopt);
}

TEST_F(ReceiverSaveFoldersTest, ChosenFolderBecomesTheDefaultAndOldContainerFallbacksMoveHome) {
  auto folders = make();
  const fs::path chosen = dir / "Chosen";
  // Not there: taken all the same, and files go to the fallback, saying why, until it can be written.
  folders->adoptSaveDirectory(chosen);
  EXPECT_EQ(folders->saveDirectory(), chosen);
  EXPECT_EQ(defaults->string("saveDirectory"), chosen.string());
  // Without a device there is no fallback of its own, so files go straight to the product folder.
  const auto waiting = folders->directoriesForDevice(std::nullopt);
  EXPECT_EQ(waiting.preferred, chosen);
  EXPECT_EQ(waiting.resolved.url, root);
  EXPECT_TRUE(waiting.resolved.usedFallback);
  EXPECT_TRUE(waiting.resolved.message.has_value());
  fs::create_directories(chosen);
  // Adopted again now that the folder exists; the bookmark is checked only after this call.
  folders->adoptSaveDirectory(chosen);
  EXPECT_EQ(defaults->string("saveDirectory"), chosen.string());
  EXPECT_TRUE(defaults->data("saveDirectoryBookmark"));
  EXPECT_EQ(folders->directoriesForDevice(std::nullopt).resolved.url, chosen);
  EXPECT_EQ(make()->directoriesForDevice(std::nullopt).resolved.url, chosen) << "kept across a start";

  const std::string legacy = "/Users/p/Library/Containers/x/Data/Pictures/Kelmora/Cam-ID";
  const std::string stored = R"({"ID":{"preferredPath":")" + chosen.string() + R"(","fallbackPath":")" +
                             legacy + R"("},"Other":{"preferredPath":"/a","fallbackPath":"/b"}})";
  defaults->setData("deviceFolders", Defaults::Bytes(stored.begin(), stored.end()));
  folders = make();
  // The device is already recorded, so this leaves its container path alone; the migration below
  // is what moves it.
  folders->ensureDeviceFolders("ID", "Cam");
  // No paired names are passed this time, yet the folder is still called Cam-ID under the root.
  // "Other" matches no rule and is not counted.
  EXPECT_EQ(folders->migrateLegacyContainerFallbacksIfNeeded(), 1);
  EXPECT_EQ(make()->settings("ID")->fallbackPath, (root / "Cam-ID").string());
  EXPECT_EQ(make()->settings("Other")->fallbackPath, "/b");
  EXPECT_EQ(folders->migrateLegacyContainerFallbacksIfNeeded(), 0);
}

TEST_F(ReceiverSaveFoldersTest, RowsNameEveryPairedDeviceAndTellWhereItsFilesGo) {
  auto folders = make();
  folders->ensureDeviceFolders("B-ID", "bea");
  const std::string stored = R"({"B-ID":{"preferredPath":")" + (dir / "gone").string() +
                             R"(","fallbackPath":")" + (root / "bea-B-ID").string() + R"("}})";
  // Overwrites the settings just made for B-ID with a preferred folder that does not exist, so its
  // row must show the fallback in use.
  defaults->setData("deviceFolders", Defaults::Bytes(stored.begin(), stored.end()));
  folders = make();
  const auto rows =
      folders->pairedDeviceFolderRows({{"A-ID", "Anna"}, {"B-ID", "bea"}, {"C-ID", "192.168.1.4"}});
  ASSERT_EQ(rows.size(), 3u);
  // A-ID has no stored settings. Its row shows the folders it would get: the default as preferred,
  // and a fallback named after it.
  EXPECT_EQ(rows[0], (PairedDeviceFolderRow{"A-ID", "Anna", root.string(), (root / "Anna-A-ID").string(),
                                            root.string(), false, std::nullopt}));
  EXPECT_EQ(rows[1].name, "bea");
  EXPECT_TRUE(rows[1].usingFallbackNow);
  EXPECT_EQ(rows[1].effectivePath, (root / "bea-B-ID").string());
  EXPECT_EQ(rows[1].preferredAccessNote, "mac.folder.unavailable");
  EXPECT_EQ(rows[2].name, "iPhone");  // an address is no name
}

// Runs inside the mount namespace the test below makes; on its own it does nothing.
TEST_F(ReceiverSaveFoldersTest, ASaveFolderOnAnUnpluggedDiskComesBack_Child) {
  if (!test::inMountNamespaceChild()) GTEST_SKIP() << "runs only in the namespace of its parent test";
  const fs::path point = dir / "media" / "Card";
  fs::create_directories(point);
  // For a tmpfs the source is only a label. It is used again for the second mount below, so the
  // disk comes back under the same name, and the process ID keeps it distinct between runs.
  const std::string source = "kelmora-save-" + std::to_string(::getpid());
  // Mounting can be refused even inside the namespace. That is a limit of the machine, so the
  // reason is handed to the parent and the test skips instead of failing.
  if (::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr) != 0) {
    test::skipInChild(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
    GTEST_SKIP();
  }
  const fs::path chosen = point / "Phone";
  // Made on the mounted disk, so unmounting takes it away while the bare mount point stays behind.
  fs::create_directories(chosen);
  auto folders = make();
  folders->adoptSaveDirectory(chosen);
  folders->ensureDeviceFolders("ID", "Cam");
  // Starting from the chosen folder matters: otherwise the fallback seen after the unmount would
  // prove nothing.
  ASSERT_EQ(folders->resolveDefault().url, chosen);
  ASSERT_EQ(folders->directoriesForDevice("ID").resolved.url, chosen);

  // An unmount fails as busy while files on the disk are held open, so this also checks that the
  // folders object keeps none open there.
  ASSERT_EQ(::umount(point.c_str()), 0);
  // Tests change the disk first, then refresh, then ask.
  folders->refreshAll();
  const auto away = folders->resolveDefault();
  EXPECT_TRUE(away.usedFallback);
  EXPECT_EQ(away.url, root);
  const auto device = folders->directoriesForDevice("ID");
  EXPECT_TRUE(device.resolved.usedFallback);
  // A device goes to its own fallback folder, whereas the default above goes to the root itself.
  EXPECT_EQ(device.resolved.url, root / "Cam-ID");
  EXPECT_FALSE(fs::exists(chosen)) << "a folder was made on the root disk under the mount point";
  // A restart while the disk is away keeps the folder chosen.
  folders = make();
  // The fallback is used without replacing the choice; had it been saved instead, the disk could
  // not be picked up again later.
  EXPECT_EQ(folders->saveDirectory(), chosen);
  EXPECT_TRUE(folders->resolveDefault().usedFallback);

  // Plugged in again (the disk holds its folder): files go there again, for the device too.
  ASSERT_EQ(::mount(source.c_str(), point.c_str(), "tmpfs", 0, nullptr), 0);
  // A new tmpfs starts empty, so the folder is made again to play the part of the disk's contents,
  // before the refresh looks for it.
  fs::create_directories(chosen);
  folders->refreshAll();
  // The whole value is compared, so the fallback flag and its message must be cleared along with
  // the path.
  EXPECT_EQ(folders->resolveDefault(), (ResolvedSaveFolder{chosen, false, std::nullopt}));
  EXPECT_EQ(folders->directoriesForDevice("ID").resolved.url, chosen);
  // A mount point cannot be removed while something is mounted on it, so this comes before the
  // temporary directory is cleaned up.
  ASSERT_EQ(::umount(point.c_str()), 0);
}

TEST_F(ReceiverSaveFoldersTest, ASaveFolderOnAnUnpluggedDiskComesBack) {
  // The child is named by text, so renaming it means changing this string too.
  const auto run =
      test::runInMountNamespace("ReceiverSaveFoldersTest.ASaveFolderOnAnUnpluggedDiskComesBack_Child");
  // Checked before the status, so a machine that cannot mount reports a skip with its reason
  // instead of a result.
  if (run.skipReason) GTEST_SKIP() << *run.skipReason;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kelmora

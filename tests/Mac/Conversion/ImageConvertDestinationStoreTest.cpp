// Guards against a stored destination that reads as usable when its folder is gone, or a bad stored value
// that breaks the start of a conversion.
#include "Mac/Conversion/ImageConvertDestinationStore.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace ImageConvertDestinationStore;
using Availability = SecurityScopedFolderAccess::Availability;

// Each test gets a fresh temporary folder and a Defaults file inside it, so stored values don't
// leak between tests. `dir` must stay declared above `defaults`, whose path is built from it,
// because members are constructed in declaration order.
class ImageConvertDestinationStoreTest : public ::testing::Test {
 protected:
  // Plants raw bytes under the store's own key without going through save(), so a test can store
  // malformed text.
  void put(Kind kind, const std::string& text) {
    defaults.setData(key(kind), Defaults::Bytes(text.begin(), text.end()));
  }
  test::TempDir dir;
  Defaults defaults{"test", dir / "defaults.json", Defaults::Options{std::nullopt}};
};

TEST_F(ImageConvertDestinationStoreTest, NothingOrGarbageStoredIsNoDestination) {
  EXPECT_EQ(load(defaults, Kind::standalone), Stored{});
  EXPECT_FALSE(restoreFolderAccess(defaults, Kind::standalone));
  // In turn: text that is not JSON, JSON that is not an object, a hint of the wrong type, and a
  // bookmark that is not base64.
  for (const char* bad : {"not json", "[1]", R"({"folderPathHint": 5})", R"({"folderBookmark": "%%%"})"}) {
    put(Kind::standalone, bad);
    EXPECT_EQ(load(defaults, Kind::standalone), Stored{}) << bad;
  }
  put(Kind::standalone, R"({"folderPathHint": "", "folderBookmark": "AAE="})");
  EXPECT_FALSE(restoreFolderAccess(defaults, Kind::standalone));
}

TEST_F(ImageConvertDestinationStoreTest, SavesAndRestoresByPathWithAvailability) {
  std::filesystem::create_directory(dir / "out");
  SecurityScopedFolderAccess access((dir / "out").string(), std::nullopt);
  EXPECT_EQ(access.availability(), Availability::available);
  save(defaults, Kind::standalone, access);
  // The two kinds have separate keys, so saving one must leave the other unset.
  EXPECT_FALSE(defaults.contains(key(Kind::shooting)));
  auto raw = defaults.data(key(Kind::standalone));
  auto j = nlohmann::json::parse(raw->begin(), raw->end());
  EXPECT_FALSE(j.contains("folderBookmark"));
  EXPECT_EQ(j["folderPathHint"], (dir / "out").string());

  auto restored = restoreFolderAccess(defaults, Kind::standalone);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->urlForWriting(), dir / "out");

  // With the folder gone the stored path still yields an access object, but one that gives no URL
  // to write to.
  std::filesystem::remove(dir / "out");
  restored = restoreFolderAccess(defaults, Kind::standalone);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->availability(), Availability::temporarilyUnavailable);
  EXPECT_EQ(restored->statusText(), "mac.folder.unavailable");
  EXPECT_FALSE(restored->urlForWriting());

  // A regular file is refused as a destination, and the refusal changes the state to
  // needsReselection.
  std::ofstream(dir / "file").put('x');
  EXPECT_FALSE(restored->adoptUserSelected(dir / "file"));
  EXPECT_EQ(restored->availability(), Availability::needsReselection);
}

}  // namespace
}  // namespace kelmora

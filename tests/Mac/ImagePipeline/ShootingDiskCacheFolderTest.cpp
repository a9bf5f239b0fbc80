// Guards against image caches that grow without bound and fill the user's volume, prune the entries
// just used, split a preview from its meta file, delete files the cache did not name (or what a link
// points to), or write while the volume is nearly full.
#include "Mac/ImagePipeline/ShootingDiskCacheFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void fill(const fs::path& file, std::size_t bytes, fs::file_time_type used) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(FileSystem::writeAtomically(file, std::string(bytes, 'x')));
  fs::last_write_time(file, used);
}

TEST(ShootingDiskCacheFolder, PastTheBudgetTheLeastRecentlyUsedGoDownToNinetyPercentAndHitsStay) {
  test::TempDir temp("kelmora-diskcache");
  const fs::path root = temp.path() / "cache";
  ShootingDiskCacheFolder folder([root] { return root; }, 10'000);
  const auto old = fs::file_time_type::clock::now() - 1h;
  const fs::path shoot = root / "LIB" / "SHOOT";
  // Ten entries of 900 bytes, oldest first; entry 1 has a 100-byte meta file beside its preview.
  for (int i = 0; i < 10; ++i)
    fill(shoot / (testing::ImageFixtures::numbered("a", i, "_1_2_3.jpg")), 900, old + i * 1s);
  fill(shoot / "a1_1_2_3.meta", 100, old + 1s);
  // Not the cache's: a foreign file, and a link named like an entry whose target lies outside.
  fill(shoot / "notes.txt", 5000, old);
  fill(temp.path() / "outside.jpg", 3000, old);
  fs::create_symlink(temp.path() / "outside.jpg", shoot / "b0_1_2_3.jpg");
  EXPECT_EQ(folder.totalBytes(), 9100u);

  // The oldest entry is used again, then one more is written.
  ASSERT_TRUE(folder.noteHit(shoot / "a0_1_2_3.jpg"));
  fill(shoot / "a10_1_2_3.jpg", 1500, fs::file_time_type::clock::now());
  folder.noteWritten(shoot / "a10_1_2_3.jpg");

  EXPECT_LE(folder.totalBytes(), 9000u);
  std::uint64_t onDisk = 0;
  for (const auto& entry : fs::directory_iterator(shoot)) {
    if (entry.is_regular_file() && !entry.is_symlink() && entry.path().filename() != "notes.txt") {
      onDisk += entry.file_size();
    }
  }
  EXPECT_EQ(folder.totalBytes(), onDisk);
  EXPECT_TRUE(fs::exists(shoot / "a0_1_2_3.jpg")) << "the entry just hit was pruned";
  EXPECT_TRUE(fs::exists(shoot / "a10_1_2_3.jpg"));
  // 10,600 bytes: the two oldest entries (one with its meta file) go, down to 8,700.
  for (const char* gone : {"a1_1_2_3.jpg", "a1_1_2_3.meta", "a2_1_2_3.jpg"}) {
    EXPECT_FALSE(fs::exists(shoot / gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(shoot / "a3_1_2_3.jpg"));
  EXPECT_TRUE(fs::exists(shoot / "notes.txt"));
  EXPECT_TRUE(fs::is_symlink(shoot / "b0_1_2_3.jpg"));
  EXPECT_TRUE(fs::exists(temp.path() / "outside.jpg"));
}

TEST(ShootingDiskCacheFolder, RemovalsKeepTheRunningTotal) {
  test::TempDir temp("kelmora-diskcache");
  const fs::path root = temp.path() / "cache";
  ShootingDiskCacheFolder folder([root] { return root; }, 1'000'000);
  const auto now = fs::file_time_type::clock::now();
  fill(root / "L" / "S1" / "a1_1.jpg", 100, now);
  fill(root / "L" / "S1" / "a1_1.meta", 10, now);
  fill(root / "L" / "S1" / "a11_1.jpg", 200, now);
  fill(root / "L" / "S2" / "a1_1.jpg", 400, now);
  EXPECT_EQ(folder.totalBytes(), 710u);
  folder.removeMatching(root / "L" / "S1", "a1_");
  EXPECT_EQ(folder.totalBytes(), 600u);
  EXPECT_TRUE(fs::exists(root / "L" / "S1" / "a11_1.jpg"));
  folder.removeTree(root / "L" / "S2");
  EXPECT_EQ(folder.totalBytes(), 200u);
}

TEST(ShootingDiskCacheFolder, WritesNothingWhileTheVolumeIsNearlyFull) {
  std::optional<std::uint64_t> free;
  ShootingDiskCacheFolder folder([] { return fs::path("/nonexistent/cache"); }, 1000,
                                 [&free](const fs::path&) { return free; });
  const std::uint64_t floor = ShootingDiskCacheTunables::kMinimumFreeBytes;
  for (const auto& [space, allowed] : std::vector<std::pair<std::optional<std::uint64_t>, bool>>{
           {floor - 1, false}, {0, false}, {floor, true}, {std::nullopt, true}}) {
    free = space;
    EXPECT_EQ(folder.mayWrite(), allowed) << space.value_or(0);
  }
  // The real query answers for a path that does not exist yet from its nearest existing folder.
  EXPECT_TRUE(ShootingDiskCacheFolder::availableBytes("/tmp/kelmora-no-such-folder/below"));
}

TEST(ShootingDiskCacheFolder, EntryNamesAndPhotoPrefixes) {
  EXPECT_EQ(ShootingDiskCacheFolder::photoPrefix(""), "811c9dc5_");
  EXPECT_EQ(ShootingDiskCacheFolder::photoPrefix("abc"), "1a47e90b_");
  for (const char* name : {"1a47e90b_12_1001_7.jpg", "f_1.meta"})
    EXPECT_TRUE(ShootingDiskCacheFolder::isEntryName(name));
  for (const char* name :
       {"notes.jpg", "_1.jpg", "1A47E90B_1.jpg", "123456789_1.jpg", "a_1.png", ".a_1.jpg.partial"}) {
    EXPECT_FALSE(ShootingDiskCacheFolder::isEntryName(name)) << name;
  }
}

}  // namespace
}  // namespace kelmora

// Guards the cheap repeated write of shooting.json: skipping the old file's crop check must never skip
// the one-time crop backup when someone else put an older file there after our last write.
#include <gtest/gtest.h>

#include <fstream>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(ShootingStorageEngineWrite, AnOlderFilePutThereAfterOurWriteIsStillBackedUp) {
  const std::string legacy = test::readText("tests/Fixtures/Store/legacy-crop-shooting.json");
  ASSERT_FALSE(legacy.empty());
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> putOlderFile;
  };
  const Case cases[] = {
      {"replaced", [&](const fs::path& file) { ASSERT_TRUE(FileSystem::writeAtomically(file, legacy)); }},
      {"rewritten in place", [&](const fs::path& file) { std::ofstream(file, std::ios::trunc) << legacy; }},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto session = test::makeShooting("ours", 1'700'000'000);
    const auto text = *ShootingStorageEngine::encode(session);
    ASSERT_TRUE(ShootingStorageEngine::writeEncodedShooting(text, dir.path()));
    ASSERT_TRUE(ShootingStorageEngine::writeEncodedShooting(text, dir.path()));  // our own file: no backup
    EXPECT_FALSE(fs::exists(dir / ShootingStorageEngine::kLegacyCropBackup)) << c.name;

    c.putOlderFile(dir / ShootingStorageEngine::kShootingFile);
    ASSERT_TRUE(ShootingStorageEngine::writeEncodedShooting(text, dir.path()));
    EXPECT_EQ(test::readText(dir / ShootingStorageEngine::kLegacyCropBackup), legacy) << c.name;
    EXPECT_EQ(test::readText(dir / ShootingStorageEngine::kShootingFile), text) << c.name;
  }
}

}  // namespace
}  // namespace kelmora

// Guards presets.json on disk: an undecodable file is moved aside instead of being overwritten by the
// next save, and saved presets read back.
#include "Mac/Presets/ShootingPresetFileStorage.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(ShootingPresetFileStorage, RoundTripAndKeepAside) {
  test::TempDir dir;
  const auto path = dir / "ShootingPresets" / "presets.json";
  EXPECT_TRUE(ShootingPresetFileStorage::load(path).presets.empty());
  EXPECT_FALSE(ShootingPresetFileStorage::load(path).keptAside);

  ShootingPreset preset;
  preset.presetID = UUID::random();
  preset.name = "Studio";
  preset.createdAt = Date::fromSecondsSince1970(1700000000.5);
  preset.updatedAt = preset.createdAt;
  ASSERT_TRUE(ShootingPresetFileStorage::save(path, {preset}));
  EXPECT_EQ(ShootingPresetFileStorage::load(path).presets, std::vector<ShootingPreset>{preset});

  std::ofstream(path) << R"({"version":1,"presets":[{"name":"broken"}]})";
  const auto load = ShootingPresetFileStorage::load(path);
  EXPECT_TRUE(load.presets.empty());
  ASSERT_TRUE(load.keptAside);
  std::ifstream aside(*load.keptAside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}),
            R"({"version":1,"presets":[{"name":"broken"}]})");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A file that cannot be read at all is kept aside too; when even that fails it stays, flagged.
  ASSERT_TRUE(ShootingPresetFileStorage::save(path, {preset}));
  {
    test::ScopedFileFault unreadable({FileOperation::read, EIO, "presets.json"});
    const auto failed = ShootingPresetFileStorage::load(path);
    EXPECT_TRUE(failed.presets.empty());
    EXPECT_TRUE(failed.keptAside);
    EXPECT_FALSE(failed.unreadableInPlace);
  }
  ASSERT_TRUE(ShootingPresetFileStorage::save(path, {preset}));
  {
    test::ScopedFileFault unreadable({FileOperation::read, EIO, "presets.json"});
    test::ScopedFileFault unmovable({FileOperation::rename, EIO, "presets.json"});
    const auto stuck = ShootingPresetFileStorage::load(path);
    EXPECT_FALSE(stuck.keptAside);
    EXPECT_TRUE(stuck.unreadableInPlace);
  }
  EXPECT_EQ(ShootingPresetFileStorage::load(path).presets, std::vector<ShootingPreset>{preset});
}

}  // namespace
}  // namespace kelmora

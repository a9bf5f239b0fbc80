// Guards the start's clean-up of what atomic writes of a killed run left behind: every folder of ours
// it owns is swept, nothing of this run and nothing that is not one of our temporary files is touched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Mac/Foundation/LeftoverTemporaries.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

void plant(const fs::path& path, bool fromAnEarlierRun) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "{";
  if (!fromAnEarlierRun) return;
  const auto earlier = std::chrono::system_clock::to_time_t(FileSystem::processStartTime()) - 5;
  const timespec times[2] = {{earlier, 0}, {earlier, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(LeftoverTemporaries, AnEarlierRunsTemporariesGoFromEveryFolderOfOursAndNothingElse) {
  test::XdgSandbox sandbox;
  const fs::path config = Paths::configDirectory();
  const fs::path data = Paths::dataDirectory();
  const fs::path cache = Paths::cacheDirectory();
  struct Case {
    fs::path path;
    bool earlier;
    bool removed;
  };
  const Case cases[] = {
      {config / ".app.kelmora.json.tmp-0123456789abcdef0", true, true},
      {data / ".catalog.json.tmp-0123456789abcdef0", true, true},
      {data / "Presets" / ".presets.json.tmp-0123456789abcdef1", true, true},
      {cache / "thumbnails" / ".index.json.tmp-0123456789abcdef2", true, true},
      // This run's own write in flight.
      {config / ".app.kelmora.json.tmp-fedcba98765432100", false, false},
      // Not one of ours: no marker, or too deep to be a folder of ours.
      {config / ".app.kelmora.json.swp", true, false},
      {data / "Library" / "Shoot" / ".shooting.json.tmp-0123456789abcdef3", true, false},
  };
  for (const auto& c : cases) plant(c.path, c.earlier);

  EXPECT_EQ(removeLeftoverTemporaries(), 4u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
}

}  // namespace
}  // namespace kelmora

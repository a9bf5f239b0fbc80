// Guards the flag file across a killed program: killed at any write, the file left behind must still be
// a whole flag file (never a torn one the next start would have to set aside), and a normal quit must
// write the mark that was still waiting for its delay.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

std::optional<nlohmann::json> readFlags(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::json::parse(s.str(), nullptr, false);
}

TEST(ShootingPhotoFlagsCrash, AKilledWriterLeavesAWholeFileAndAQuitWritesThePendingMark) {
  test::TempDir data("flags-crash");
  const auto host = (test::buildDirectory() / "tests" / "review_flags_host").string();
  const auto file = data.path() / "Kelmora" / "shooting-photo-flags.json";
  for (int dieAt : {1, 2, 5, 17, 40, 90}) {
    SCOPED_TRACE(dieAt);
    const auto result = testing::runProcess({host, data.path().string(), std::to_string(dieAt)}, 60s);
    EXPECT_EQ(result.exitCode, 128 + 9) << result.output;
    if (!std::filesystem::exists(file)) {
      EXPECT_EQ(dieAt, 1);  // killed in the very first write: nothing was replaced
      continue;
    }
    const auto flags = readFlags(file);
    ASSERT_TRUE(flags && !flags->is_discarded());
    EXPECT_TRUE(flags->contains("photos") && flags->contains("userDeleted") && flags->contains("version"));
  }
  const auto result = testing::runProcess({host, data.path().string(), "0"}, 60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const auto flags = readFlags(file);
  ASSERT_TRUE(flags && !flags->is_discarded());
  EXPECT_TRUE(flags->at("photos").at("last").at("pick").get<bool>());
  EXPECT_TRUE(flags->at("userDeleted").size() >= 80u);
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelmora

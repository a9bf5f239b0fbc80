// Guards against a fuzz target that no longer builds or whose committed seeds (and the crashes once
// found and kept there) break a property again: every target replays its corpus once, in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz/LinkFuzzTargets.hpp"

namespace kelmora {
namespace {

std::filesystem::path corpusRoot() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "fuzz" / "corpus";
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpusReplayTest, EveryTargetReplaysItsSeeds) {
  ASSERT_TRUE(std::filesystem::is_directory(corpusRoot())) << corpusRoot();
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(corpusRoot()))
    folders.insert(entry.path().filename());
  for (const auto& target : fuzz::targets) {
    SCOPED_TRACE(std::string(target.name));
    const auto folder = corpusRoot() / target.name;
    ASSERT_TRUE(folders.erase(std::string(target.name))) << "no seed corpus";
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const auto bytes = readFile(entry.path());
      EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << entry.path();
      ++seeds;
    }
    EXPECT_GT(seeds, 0u);
  }
  EXPECT_TRUE(folders.empty()) << "a corpus folder without a target: " << *folders.begin();
}

}  // namespace
}  // namespace kelmora

// Guards against a depth fuzz target that no longer builds or whose committed seeds (and the crashes
// once found and kept there) break a property again, and against the whole reader misbehaving on
// damaged copies of those seeds: a map or matte whose samples do not fill its size, or one larger
// than a map may be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/ImageIO/DepthFileReader.hpp"
#include "fuzz/DepthFuzzTargets.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

std::filesystem::path depthCorpusRoot() {
  const char* source = std::getenv("KELMORA_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "fuzz" / "corpus-depth";
}

std::vector<std::uint8_t> seedBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectSoundRead(const MacDepthFileRead& read, const std::string& what) {
  if (read.map) {
    EXPECT_LE(std::max(read.map->width, read.map->height), maxDepthPlaneSide) << what;
    EXPECT_EQ(read.map->values.size(), static_cast<std::size_t>(read.map->width) * read.map->height) << what;
  }
  for (const auto* matte : {&read.mattes.portrait, &read.mattes.hair, &read.mattes.skin, &read.mattes.glasses,
                            &read.mattes.teeth}) {
    if (!*matte) continue;
    EXPECT_LE(std::max((*matte)->width, (*matte)->height), maxDepthPlaneSide) << what;
    EXPECT_EQ((*matte)->values.size(), static_cast<std::size_t>((*matte)->width) * (*matte)->height) << what;
  }
}

TEST(DepthFuzzCorpusReplay, EveryTargetReplaysItsSeedsAndTheReaderSurvivesDamagedCopies) {
  ASSERT_TRUE(std::filesystem::is_directory(depthCorpusRoot())) << depthCorpusRoot();
  testing::ImageFixtures files;
  for (const auto& target : fuzz::depthTargets) {
    SCOPED_TRACE(std::string(target.name));
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(depthCorpusRoot() / target.name)) {
      const auto bytes = seedBytes(entry.path());
      EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0) << entry.path();
      ++seeds;
      // Damaged copies: one byte changed at steps through the file, each read whole by the reader.
      const std::size_t step = std::max<std::size_t>(bytes.size() / 48, 1);
      for (std::size_t at = 0; at < bytes.size(); at += step) {
        auto damaged = bytes;
        damaged[at] ^= 0x5A;
        EXPECT_EQ(target.run(damaged.data(), damaged.size()), 0);
        const auto path = files.path("damaged.jpg");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()),
                   static_cast<std::streamsize>(damaged.size()));
        expectSoundRead(MacDepthFileReader::read(path.string()),
                        entry.path().filename().string() + " byte " + std::to_string(at));
      }
    }
    EXPECT_GT(seeds, 0u);
  }
}

}  // namespace
}  // namespace kelmora

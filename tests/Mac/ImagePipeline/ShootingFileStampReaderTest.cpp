// Guards the file stamp that names a photo's file in caches: a stamp that did not change with the file
// would let a cache hand out the pixels of the file's former contents.

#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(ShootingFileStampReaderTest, StampOfAFileChangesWithItsContents) {
  test::TempDir dir{"stamp"};
  EXPECT_EQ(ShootingFileStampReader::read(dir / "missing"), std::nullopt);
  std::ofstream(dir / "f") << "abc";
  const auto stamp = ShootingFileStampReader::read(dir / "f");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 3);
  EXPECT_NE(stamp->inode, 0u);
  std::ofstream(dir / "f", std::ios::app) << "d";
  EXPECT_NE(ShootingFileStampReader::read(dir / "f"), stamp);
}

}  // namespace
}  // namespace kelmora

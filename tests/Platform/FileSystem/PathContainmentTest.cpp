// Guards against removing a file outside the folder it was meant to come from: a sibling folder whose
// name starts with the folder's name, ".." in the path, or a symbolic link leading out.
#include "Platform/FileSystem/PathContainment.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

TEST(PathContainment, DecidesOnRealPathsAndWholeComponents) {
  test::TempDir dir;
  const fs::path root = dir / "foo";
  fs::create_directories(root / "sub");
  fs::create_directories(dir / "foobar");
  fs::create_directories(dir / "outside");
  std::ofstream(root / "a.jpg") << "a";
  std::ofstream(dir / "outside" / "b.jpg") << "b";
  fs::create_directory_symlink(dir / "outside", root / "escape");
  fs::create_symlink(dir / "outside" / "b.jpg", root / "link.jpg");

  struct Case {
    fs::path path;
    bool inside;
  } cases[] = {
      {root / "a.jpg", true},
      {root / "sub" / "missing.jpg", true},  // need not exist
      {root / "sub" / ".." / "a.jpg", true},
      {root / "link.jpg", true},  // the link itself, which is what a trash or remove acts on
      {dir / "foobar" / "a.jpg", false},
      {root / ".." / "outside" / "b.jpg", false},
      {root / "escape" / "b.jpg", false},
      {root, false},
      {root / ".", false},
      {fs::path("relative/a.jpg"), false},
      {fs::path(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathContainment::isInside(root, c.path), c.inside) << c.path;
  EXPECT_FALSE(PathContainment::isInside(dir / "gone", dir / "gone" / "a.jpg"));
}

}  // namespace
}  // namespace kelmora

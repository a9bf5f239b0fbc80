// Guards against writing into the wrong user's folders (ignored XDG variables, a relative value taken
// as a path) and against per-user temporary folders that someone else prepared or can read.

#include "Platform/Paths/Paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/Support/Paths/ScopedEnv.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::XdgSandbox;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(Paths, FollowsTheXdgVariablesAndFallsBackBelowHome) {
  XdgSandbox sandbox;
  EXPECT_EQ(Paths::configDirectory(), sandbox.configHome() / "Kelmora");
  EXPECT_EQ(Paths::dataDirectory(), sandbox.dataHome() / "Kelmora");
  EXPECT_EQ(Paths::cacheDirectory(), sandbox.cacheHome() / "Kelmora");

  ScopedEnv unsetConfig("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv relativeData("XDG_DATA_HOME", "relative/share");
  ScopedEnv emptyCache("XDG_CACHE_HOME", "");
  EXPECT_EQ(Paths::configDirectory(), sandbox.home() / ".config/Kelmora");
  EXPECT_EQ(Paths::dataDirectory(), sandbox.home() / ".local/share/Kelmora");
  EXPECT_EQ(Paths::cacheDirectory(), sandbox.home() / ".cache/Kelmora");
}

TEST(Paths, UserFoldersComeFromXdgUserDirsWithConventionalFallbacks) {
  XdgSandbox sandbox;
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Pictures");
  EXPECT_EQ(Paths::downloadsDirectory(), sandbox.home() / "Downloads");

  fs::create_directories(sandbox.configHome());
  std::ofstream(sandbox.configHome() / "user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_DOWNLOAD_DIR=\"/srv/incoming\"\n";
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Fotos");
  EXPECT_EQ(Paths::downloadsDirectory(), fs::path("/srv/incoming"));

  ScopedEnv noTool("PATH", sandbox.root().native());
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Pictures");
}

TEST(Paths, TemporaryFoldersArePrivateAndUnique) {
  XdgSandbox sandbox;
  auto root = Paths::temporaryRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->parent_path(), sandbox.tmpDir());
  EXPECT_EQ(modeOf(*root), 0700u);

  auto first = Paths::makeTemporaryDirectory("import");
  auto second = Paths::makeTemporaryDirectory("import");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), *root);
  EXPECT_EQ(modeOf(*first), 0700u);
  EXPECT_EQ(Paths::makeTemporaryDirectory("../x").error(), FileSystemError::unsafeName);
}

TEST(Paths, TemporaryRootPreparedBySomeoneElseIsRefused) {
  XdgSandbox sandbox;
  const fs::path root = sandbox.tmpDir() / ("kelmora-" + std::to_string(::geteuid()));

  fs::create_directory(sandbox.root() / "elsewhere");
  fs::create_directory_symlink(sandbox.root() / "elsewhere", root);
  EXPECT_EQ(Paths::temporaryRoot().error(), FileSystemError::permission);
  fs::remove(root);

  fs::create_directory(root);
  ASSERT_EQ(::chown(root.c_str(), ::geteuid() + 4242, ::getegid()), 0);
  EXPECT_EQ(Paths::temporaryRoot().error(), FileSystemError::permission);
  ASSERT_EQ(::chown(root.c_str(), ::geteuid(), ::getegid()), 0);

  ::chmod(root.c_str(), 0755);
  ASSERT_TRUE(Paths::temporaryRoot());
  EXPECT_EQ(modeOf(root), 0700u);
}

TEST(Paths, RuntimeFolderIsPrivateWithOrWithoutXdgRuntimeDir) {
  XdgSandbox sandbox;
  auto runtime = Paths::runtimeDirectory();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(*runtime, sandbox.runtimeDir() / "Kelmora");
  EXPECT_EQ(modeOf(*runtime), 0700u);

  ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  auto fallback = Paths::runtimeDirectory();
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->parent_path(), *Paths::temporaryRoot());
  EXPECT_EQ(modeOf(*fallback), 0700u);
}

}  // namespace
}  // namespace kelmora

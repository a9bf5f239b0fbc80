// Guards against writing into the wrong user's folders (ignored XDG variables, a relative value taken
// as a path, a HOME that a shell splits or globs) and against per-user temporary folders that someone else
// prepared or can read.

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

void writeUserDirs(const fs::path& configHome, const std::string& text) {
  fs::create_directories(configHome);
  std::ofstream(configHome / "user-dirs.dirs") << text;
}

TEST(Paths, UserFoldersComeFromUserDirsWithConventionalFallbacks) {
  XdgSandbox sandbox;
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Pictures");
  EXPECT_EQ(Paths::downloadsDirectory(), sandbox.home() / "Downloads");

  writeUserDirs(sandbox.configHome(),
                "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_DOWNLOAD_DIR=\"/srv/incoming\"\n");
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Fotos");
  EXPECT_EQ(Paths::downloadsDirectory(), fs::path("/srv/incoming"));

  // An edit of the file takes effect at the next call.
  writeUserDirs(sandbox.configHome(), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Bilder");
  EXPECT_EQ(Paths::downloadsDirectory(), sandbox.home() / "Downloads");

  // $XDG_CONFIG_HOME names the folder of the file; a relative one is ignored.
  writeUserDirs(sandbox.root() / "config", "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n");
  {
    ScopedEnv config("XDG_CONFIG_HOME", (sandbox.root() / "config").native());
    EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Elsewhere");
  }
  ScopedEnv relative("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(Paths::picturesDirectory(), sandbox.home() / "Bilder");
}

// The file is read as it is written, never through a shell: only "$HOME/..." or an absolute path names a
// folder, `\` takes the next character as it stands, `#` lines are comments, the last valid line holds,
// and the home folder itself means the folder is disabled.
TEST(Paths, UserDirsEntriesAreTakenAsTheFormatWritesThem) {
  struct Entry {
    const char* what;
    const char* file;
    const char* expectedBelowHome;  // null: the absolute path in `expectedAbsolute`
    const char* expectedAbsolute = nullptr;
  };
  const Entry entries[] = {
      {"relative value", "XDG_PICTURES_DIR=\"Fotos\"\n", "Pictures"},
      {"tilde is no shell here", "XDG_PICTURES_DIR=\"~/Fotos\"\n", "Pictures"},
      {"another variable", "XDG_PICTURES_DIR=\"$HOMEFotos\"\n", "Pictures"},
      {"unquoted", "XDG_PICTURES_DIR=$HOME/Fotos\n", "Pictures"},
      {"unclosed quote", "XDG_PICTURES_DIR=\"$HOME/Fotos\n", "Pictures"},
      {"disabled as the home folder", "XDG_PICTURES_DIR=\"$HOME/\"\n", "Pictures"},
      {"disabled by its absolute path", "XDG_PICTURES_DIR=\"@HOME@\"\n", "Pictures"},
      {"commented out", "#XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "Pictures"},
      {"escapes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" \\$HOME \\\\ Fotos\"\n",
       "My \"Best\" $HOME \\ Fotos"},
      {"the last valid line holds",
       "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\nXDG_PICTURES_DIR=\"B2\"\n", "B"},
      {"a line end of CR LF", "XDG_PICTURES_DIR=\"$HOME/C\"\r\n", "C"},
      {"a glob and a command stay text", "XDG_PICTURES_DIR=\"/srv/p*/$(id)\"\n", nullptr, "/srv/p*/$(id)"},
      {"a longer name is another key", "XDG_PICTURES_DIRS=\"$HOME/D\"\n", "Pictures"},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.what);
    XdgSandbox sandbox;
    std::string file = entry.file;
    if (const auto at = file.find("@HOME@"); at != std::string::npos)
      file.replace(at, 6, sandbox.home().native());
    writeUserDirs(sandbox.configHome(), file);
    const fs::path expected =
        entry.expectedBelowHome ? sandbox.home() / entry.expectedBelowHome : fs::path(entry.expectedAbsolute);
    EXPECT_EQ(Paths::picturesDirectory(), expected);
  }
}

// A shell reading $HOME unquoted splits it at blanks and newlines and expands `*`: the library and the
// receive folder, both inside the Pictures folder, then landed outside the home folder.
TEST(Paths, AnyHomeKeepsTheUserFoldersInsideIt) {
  const char* const homes[] = {"line\nbreak", "tab\there", "two  spaces", "star*", " lead and trail "};
  for (const char* name : homes) {
    XdgSandbox sandbox;
    const fs::path home = sandbox.root() / name;
    fs::create_directories(home);
    // What a glob of the star's home would also match.
    fs::create_directories(sandbox.root() / "star-other/Pictures");
    ScopedEnv setHome("HOME", home.native());
    ScopedEnv defaultConfig("XDG_CONFIG_HOME", std::nullopt);
    for (const bool withFile : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "HOME=" << home << (withFile ? " with" : " without") << " user-dirs.dirs");
      if (withFile) {
        writeUserDirs(home / ".config", "XDG_PICTURES_DIR=\"$HOME/My Fotos\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n");
      }
      EXPECT_EQ(Paths::picturesDirectory(), home / (withFile ? "My Fotos" : "Pictures"));
      EXPECT_EQ(Paths::downloadsDirectory(), home / "Downloads");
    }
  }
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

// Guards against an Open With that misses the user's default application, lists applications that
// cannot open the file's type, lets a file name with spaces, ";" or "$()" reach a shell or split into
// several arguments, or claims to open a file that is gone.

#include "Platform/Workspace/OpenWithApplications.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Platform/Workspace/SystemWorkspace.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Launch = test::FakeApplications::Launch;

// The fake applications are shared by the whole process, because GLib reads the XDG folders once
// and would not notice a second set. Only the folder with the files is new for each test.
class OpenWithApplicationsTest : public ::testing::Test {
 protected:
  test::FakeApplications& apps = test::FakeApplications::shared();
  test::TempDir folder{"kelmora-open-with"};

  void SetUp() override {
    if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
    // The tests assert exact numbers of launches, so each begins its own recording.
    apps.beginRecording();
  }

  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path jpeg(const std::string& name) {
    // The length is given because the bytes contain zeros: 4 for the marker bytes, 2 for the
    // length field, 4 for JFIF and 1 closing zero make 11. Built from the bare literal, the string
    // would end after the first 4.
    return file(name, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11));
  }

  std::vector<std::string> tags(const std::vector<OpenWithApplication>& list) {
    std::vector<std::string> out;
    for (const auto& app : list) out.push_back(app.name);
    return out;
  }
  // A timeout is not reported here; whatever has been recorded is returned. Callers must therefore
  // assert the size before they index the result.
  std::vector<Launch> waitForLaunches(std::size_t count) {
    test::runMainUntil([&] { return apps.launches().size() >= count; });
    return apps.launches();
  }
};

TEST_F(OpenWithApplicationsTest, TypesDefaultsAndApplicationsComeFromTheDatabase) {
  const fs::path photo = jpeg("photo.jpg");
  EXPECT_EQ(OpenWithApplications::contentType(photo), "image/jpeg");
  EXPECT_EQ(OpenWithApplications::contentType(folder.path()), "inode/directory");
  const auto found = OpenWithApplications::applications(photo);
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->defaultApplication);
  EXPECT_EQ(found->defaultApplication->desktopFile, apps.desktopFile("viewer"));
  EXPECT_EQ(found->defaultApplication->desktopID, "kelmora-test-viewer.desktop");
  auto names = tags(found->all);
  // Sorted because the order of the list is not what this test is about. As text, "App 10" comes
  // before "App 9".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"App 10", "App 9", "Viewer"}));

  EXPECT_FALSE(OpenWithApplications::applications(folder.path() / "gone.jpg"));
  EXPECT_FALSE(OpenWithApplications::contentType(folder.path() / "gone.jpg"));
  EXPECT_EQ(OpenWithApplications::application(apps.desktopFile("app9"))->name, "App 9");
  // The photo exists but is no desktop entry, so no application comes back.
  EXPECT_FALSE(OpenWithApplications::application(photo));
}

TEST_F(OpenWithApplicationsTest, FileNamesArriveAsExactArgumentsInOrder) {
  // Each name holds something a shell or a command-line splitter would act on: a space, a
  // semicolon, a command substitution, quotes and backticks. All four must arrive unchanged as
  // four arguments of one launch.
  const std::vector<fs::path> files = {jpeg("with space.jpg"), jpeg("semi;colon.jpg"),
                                       jpeg("$(touch pwned).jpg"), jpeg("'quote\" and `tick`.jpg")};
  ASSERT_TRUE(OpenWithApplications::launch(files, apps.desktopFile("app9")));
  const auto launches = waitForLaunches(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].tag, "app9");
  std::vector<std::string> expected;
  for (const auto& f : files) expected.push_back(f.string());
  EXPECT_EQ(launches[0].arguments, expected);
  // A shell that ran the substitution would leave this file in its working directory, so both the
  // test's own directory and the photo folder are checked.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
}

TEST_F(OpenWithApplicationsTest, SingleFileEntriesStartOncePerFile) {
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  const std::vector<fs::path> files = {file("a b.png", png), file("c.png", png)};
  // This entry takes one file at a time, so two files must become two launches, and the space in
  // "a b.png" must not make a third argument.
  ASSERT_TRUE(OpenWithApplications::launch(files, apps.desktopFile("single")));
  const auto launches = waitForLaunches(2);
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{files[0].string()});
  EXPECT_EQ(launches[1].arguments, std::vector<std::string>{files[1].string()});
}

TEST_F(OpenWithApplicationsTest, DefaultsOpenFilesAndFolders) {
  const fs::path photo = jpeg("photo.jpg");
  EXPECT_TRUE(SystemWorkspace::open(photo));
  EXPECT_TRUE(SystemWorkspace::openFolder(folder.path()));
  EXPECT_EQ(SystemWorkspace::defaultApplication(photo), apps.desktopFile("viewer"));
  const auto launches = waitForLaunches(2);
  ASSERT_EQ(launches.size(), 2u);
  // The folder was opened second but is expected first, so the index here does not stand for the
  // order of the calls; the tag tells which application was started.
  EXPECT_EQ(launches[0].tag, "files");
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{folder.path().string()});
  EXPECT_EQ(launches[1].tag, "viewer");
  EXPECT_EQ(launches[1].arguments, std::vector<std::string>{photo.string()});
}

TEST_F(OpenWithApplicationsTest, NothingStartsForWhatIsGoneOrNoApplication) {
  const fs::path text = file("data.bin", std::string("\x01\x02\x03\x00\xFE", 5));  // no entry for its type
  // Two different reasons for refusal: this file exists but no application takes its type, and the
  // next one has no file behind its name.
  EXPECT_FALSE(OpenWithApplications::openWithDefault(text));
  EXPECT_FALSE(OpenWithApplications::openWithDefault(folder.path() / "gone.jpg"));
  EXPECT_FALSE(SystemWorkspace::openFolder(text));
  EXPECT_FALSE(OpenWithApplications::launch({text}, folder.path() / "no-such.desktop"));
  // The second argument exists but is no desktop entry, unlike the line above, where the entry
  // itself is absent.
  EXPECT_FALSE(OpenWithApplications::launch({text}, text));
}

}  // namespace
}  // namespace kelmora

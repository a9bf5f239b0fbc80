// Guards against opening photos with their default applications that starts one application per file
// instead of one per application, reports before every launch is done or more than once, hands a
// file name through a shell, or reports success for files that are gone.

#include "Mac/Workspace/ShootingFileOpen.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using OpenError = ShootingFileOpen::OpenError;

class ShootingFileOpenLaunchTest : public ::testing::Test {
 protected:
  // Shared by the tests of this process, hence the beginRecording call before each one.
  test::FakeApplications& apps = test::FakeApplications::shared();
  test::TempDir folder{"kelmora-file-open"};
  int completions = 0;
  std::optional<OpenError> outcome;

  void SetUp() override {
    if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
    apps.beginRecording();
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path jpeg(const std::string& name) {
    // The length is given because the bytes contain zeros; from the pointer alone the string would
    // end after four bytes.
    return file(name, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11));
  }
  fs::path video(const std::string& name) {
    // The literal is split after \x18 because the f of ftyp is a hex digit and would be read as
    // part of the escape.
    return file(name, std::string("\x00\x00\x00\x18"
                                  "ftypmp42\x00\x00\x00\x00mp42isom",
                                  24));
  }
  void open(const std::vector<fs::path>& files, std::optional<fs::path> application = std::nullopt) {
    // The callback writes into the fixture, so each test waits for it before it ends.
    ShootingFileOpen::open(files, application, [this](std::optional<OpenError> error) {
      ++completions;
      outcome = error;
    });
  }
};

TEST_F(ShootingFileOpenLaunchTest, DefaultApplicationsStartOncePerApplicationWithOneCompletion) {
  const fs::path a = jpeg("a photo.jpg"), b = jpeg("b;$(id).jpg"), clip = video("clip one.mp4");
  open({a, clip, b});
  // Completion and the launch records are awaited together, since one may show up before the
  // other.
  ASSERT_TRUE(test::runMainUntil([&] { return completions > 0 && apps.launches().size() >= 2; }));
  // Lets a second, unwanted completion arrive before the count is checked.
  MainQueue::runUntilIdle();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(outcome, std::nullopt);
  const auto launches = apps.launches();
  ASSERT_EQ(launches.size(), 2u);
  // The video's application is expected first although a jpeg leads the input; within one launch
  // the files keep their input order.
  EXPECT_EQ(launches[0].tag, "app10");
  EXPECT_EQ(launches[0].arguments, Texts{clip.string()});
  EXPECT_EQ(launches[1].tag, "viewer");
  EXPECT_EQ(launches[1].arguments, (Texts{a.string(), b.string()}));
}

TEST_F(ShootingFileOpenLaunchTest, AChosenApplicationGetsEveryFileThatIsStillThere) {
  const fs::path a = jpeg("a.jpg"), clip = video("clip.mp4");
  // One missing file among three does not turn the outcome into an error, and the jpeg and the
  // video share a single launch.
  open({a, folder.path() / "gone.jpg", clip}, apps.desktopFile("app9"));
  ASSERT_TRUE(test::runMainUntil([&] { return completions > 0 && !apps.launches().empty(); }));
  EXPECT_EQ(outcome, std::nullopt);
  EXPECT_EQ(apps.launches()[0].arguments, (Texts{a.string(), clip.string()}));
}

TEST_F(ShootingFileOpenLaunchTest, GoneFilesAndFilesNoApplicationOpensAreReported) {
  open({folder.path() / "gone.jpg"});
  EXPECT_EQ(completions, 0);  // never from inside the call
  ASSERT_TRUE(test::runMainUntil([&] { return completions == 1; }));
  EXPECT_EQ(outcome, OpenError::missingFile);

  // Reset so that the next wait sees the second call's completion and not the first one's.
  completions = 0;
  // This file exists but has no application, which must be told apart from a missing file.
  open({file("data.bin", std::string("\x01\x02\x03\x00\xFE", 5))});
  ASSERT_TRUE(test::runMainUntil([&] { return completions == 1; }));
  EXPECT_EQ(outcome, OpenError::failed);
  EXPECT_TRUE(apps.launches().empty());
}

}  // namespace
}  // namespace kelmora

// Guards against an Open With list that loses the default application or puts it anywhere but first,
// orders "App 10" before "App 9", repeats an application, or offers an application for a JPEG and a
// video that can open only one of them.

#include "Mac/Workspace/Views/ShootingOpenWithCatalog.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Workspace/FakeApplications.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using Names = std::vector<std::string>;

// One call of ordered(): the default's path, the applications as path and name, and the paths
// expected back. Names serve only for sorting and are not in the result.
struct OrderCase {
  const char* name;
  // No value and an empty string both mean that there is no default.
  std::optional<std::string> defaultPath;
  std::vector<ShootingOpenWithCatalog::Compatible> compatible;
  Paths expected;
};

// Separate from the fixture below because ordered() works on plain lists: these cases run even
// where the fake applications cannot be used.
class ShootingOpenWithCatalogOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ShootingOpenWithCatalogOrderTest, Orders) {
  EXPECT_EQ(ShootingOpenWithCatalog::ordered(GetParam().defaultPath, GetParam().compatible),
            GetParam().expected);
}

// "alpha" comes before "Beta", so case is ignored, and 9, 10, 100 are sorted as numbers. In the
// last case the second "/2" is dropped although its name "Other" would sort before "Same", and the
// two equal names keep the order they were given in.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShootingOpenWithCatalogOrderTest,
    ::testing::Values(OrderCase{"DefaultFirstThenByName",
                                "/d",
                                {{"/b", "Beta"}, {"/d", "Delta"}, {"/a", "alpha"}},
                                {"/d", "/a", "/b"}},
                      OrderCase{"DefaultOutsideTheListStillFirst",
                                "/x",
                                {{"/b", "Beta"}, {"/a", "Alpha"}},
                                {"/x", "/a", "/b"}},
                      OrderCase{"NumbersByValue",
                                std::nullopt,
                                {{"/10", "App 10"}, {"/9", "App 9"}, {"/100", "App 100"}},
                                {"/9", "/10", "/100"}},
                      OrderCase{"EmptyDefaultIsNone", "", {{"/b", "B"}, {"/a", "A"}}, {"/a", "/b"}},
                      OrderCase{"EachPathOnceEqualNamesInOrder",
                                std::nullopt,
                                {{"/2", "Same"}, {"/1", "Same"}, {"/2", "Other"}},
                                {"/2", "/1"}}),
    [](const auto& info) { return std::string(info.param.name); });

class ShootingOpenWithCatalogTest : public ::testing::Test {
 protected:
  // Set up together with the fixture, before any test body asks for applications, and shared
  // because GLib reads the XDG folders once per process.
  test::FakeApplications& apps = test::FakeApplications::shared();
  test::TempDir folder{"kelmora-catalog"};

  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!apps.active()) GTEST_SKIP() << "GLib read the XDG folders before this test set them; run it alone";
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder.path() / name;
    // Binary mode keeps the line ends in the PNG bytes as they are. The stream closes at the end
    // of the statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one, after four bytes.
  fs::path jpeg() { return file("photo.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)); }
  fs::path png() { return file("image.png", std::string("\x89PNG\r\n\x1a\n", 8)); }
  fs::path video() {
    // Split in two because a hex escape takes every hex digit that follows: joined, the "f" of
    // "ftyp" would become part of "\x18".
    return file("clip.mp4", std::string("\x00\x00\x00\x18"
                                        "ftypmp42\x00\x00\x00\x00mp42isom",
                                        24));
  }

  // Keeps the order of the list, so a comparison of names checks the order as well.
  static Names names(const std::vector<ShootingOpenWithCatalog::Application>& list) {
    Names out;
    for (const auto& app : list) out.push_back(app.name);
    return out;
  }
};

TEST_F(ShootingOpenWithCatalogTest, OneFileListsItsTypesApplicationsDefaultFirst) {
  EXPECT_EQ(names(ShootingOpenWithCatalog::applications(jpeg())), (Names{"Viewer", "App 9", "App 10"}));
  // The default of PNG images does not list the type, and is still offered first.
  EXPECT_EQ(names(ShootingOpenWithCatalog::applications(png())),
            (Names{"Editor", "App 10", "Single", "Viewer"}));
  const auto first = ShootingOpenWithCatalog::applications(jpeg()).front();
  EXPECT_EQ(first.url, apps.desktopFile("viewer"));
  // A file that does not exist has no applications, and asking for them is not an error.
  EXPECT_TRUE(ShootingOpenWithCatalog::applications(folder.path() / "gone.jpg").empty());
}

TEST_F(ShootingOpenWithCatalogTest, SeveralFilesOfferWhatOpensThemAll) {
  // The default of the first file decides. With the photo first, "App 10" gets no precedence for
  // being the video's default and follows "App 9" by number; with the clip first it leads.
  const fs::path photo = jpeg(), clip = video();
  // The JPEG's default cannot open the video and goes.
  EXPECT_EQ(names(ShootingOpenWithCatalog::applicationsOpeningAll({photo, clip})),
            (Names{"App 9", "App 10"}));
  // The video's default can open both and stays first.
  EXPECT_EQ(names(ShootingOpenWithCatalog::applicationsOpeningAll({clip, photo})),
            (Names{"App 10", "App 9"}));
  // The missing file is passed over and does not empty the list: what remains is the JPEG's own
  // list, default included.
  EXPECT_EQ(names(ShootingOpenWithCatalog::applicationsOpeningAll({folder.path() / "gone.mp4", photo})),
            (Names{"Viewer", "App 9", "App 10"}));
  EXPECT_TRUE(ShootingOpenWithCatalog::applicationsOpeningAll({folder.path() / "gone.jpg"}).empty());
  EXPECT_TRUE(ShootingOpenWithCatalog::applicationsOpeningAll({}).empty());
}

}  // namespace
}  // namespace kelmora

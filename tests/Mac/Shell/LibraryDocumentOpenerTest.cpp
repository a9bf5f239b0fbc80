// Guards against a library package that the opener rejects being reported to the file manager as
// opened, and against an alternate library (ignored, not adopted) being reported as a failure.
#include "Mac/Shell/LibraryDocumentOpener.hpp"

#include <gtest/gtest.h>

#include "Mac/Shell/MacAppDelegate.hpp"
#include "Mac/Shell/MacSparkleController.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Holds one temporary folder with a path for each kind of input: two packages with a written
// manifest, one with a damaged library.json and one plain folder without any. The callbacks made
// in opener() capture `this`, so a Packages object must outlive its opener and stay where it is.
struct Packages {
  test::TempDir dir;
  fs::path active = dir / "Active.kelmoralibrary";
  fs::path other = dir / "Other.kelmoralibrary";
  fs::path broken = dir / "Broken.kelmoralibrary";
  fs::path plain = dir / "Plain";
  int reveals = 0;

  Packages() {
    test::writeManifest(active);
    test::writeManifest(other);
    // A lone opening brace is not valid JSON, so this package has the file but its content cannot
    // be parsed.
    test::writeText(broken / "library.json", "{");
    fs::create_directories(plain);
  }
  LibraryDocumentOpener opener() {
    return LibraryDocumentOpener([this] { return active; }, [this] { ++reveals; }, [this] { return active; });
  }
};

TEST(LibraryDocumentOpener, AnswersTheVerdictOfTheWholeList) {
  Packages packages;
  // The last two rows put the bad path once at the end and once at the start, so neither the first
  // nor the last verdict alone can give the expected answer.
  const struct {
    std::vector<fs::path> urls;
    bool accepted;
  } cases[] = {
      {{}, true},
      {{packages.active}, true},
      {{packages.other}, true},  // an alternate library is ignored, not refused
      {{packages.active, packages.plain}, false},
      {{packages.broken, packages.active}, false},
  };
  // One opener serves the five rows, so reveals adds up to 5, the row with the empty list
  // included.
  auto opener = packages.opener();
  for (const auto& c : cases) {
    // back() on an empty vector is undefined, hence the empty path as the label of the first row.
    EXPECT_EQ(opener.open(c.urls), c.accepted) << (c.urls.empty() ? fs::path() : c.urls.back());
  }
  EXPECT_EQ(packages.reveals, 5) << "the main window comes forward once per open, whatever the verdict";
}

TEST(LibraryDocumentOpener, OpenFileThroughTheDelegateIsFalseForARejectedPackage) {
  Packages packages;
  test::TempDir folder{"kelmora-delegate"};
  auto defaults = std::make_shared<Defaults>("app.kelmora", folder / "app.kelmora.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  // The callback answers each request with the error "offline", so the updater needs no network
  // here.
  MacSparkleController sparkle{Updater::make(defaults, "1.0.0", [](const std::string&, std::size_t) {
    return std::expected<std::string, std::string>(std::unexpect, "offline");
  })};
  auto opener = packages.opener();
  // No launch runs here: only the opener's verdict is asked for.
  struct NoLaunchSteps final : MacAppDelegate::Host {
    bool handOverToRunningInstance(std::span<const std::string>) override { return false; }
    void activate() override {}
    void installWebPBridge() override {}
    void logEnvironmentOnce() override {}
    void revealMainWindow() override {}
  } steps;
  MacAppDelegate delegate(sparkle, opener, steps);
  // Must exist before openFile runs, so that the log line of the rejection falls into the capture.
  test::LogCapture capture;
  EXPECT_FALSE(delegate.openFile(packages.plain));
  EXPECT_TRUE(capture.contains("library open not a Kelmora Library package"));
  // The accepted package shows that the delegate passes the verdict on and does not simply answer
  // false.
  EXPECT_TRUE(delegate.openFile(packages.active));
}

}  // namespace
}  // namespace kelmora

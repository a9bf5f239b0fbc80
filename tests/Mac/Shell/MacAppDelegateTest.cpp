// Guards against a second start that does not end, diagnostic starts that obey the wrong rule, an updater
// started twice or when told not to, and a rejected library package reported as opened.
#include "Mac/Shell/MacAppDelegate.hpp"

#include <gtest/gtest.h>

#include "Mac/Shell/MacSparkleController.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Updater/Updater.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Plays the delegate's host and also owns the services the delegate is built from. delegate()
// passes `*this` and the opener's callback captures `this`, so a Launch must outlive its delegate
// and must not move. The member order matters: updater is built from defaults, and sparkle from
// updater.
struct Launch final : MacAppDelegate::Host {
  test::TempDir folder{"kelmora-delegate"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  std::shared_ptr<Updater> updater = Updater::make(defaults, "1.0.0", [](const std::string&, std::size_t) {
    return std::expected<std::string, std::string>(std::unexpect, "offline");
  });
  MacSparkleController sparkle{updater};
  int reveals = 0;
  // The opener's callback and revealMainWindow raise the same counter, so a test must check
  // reveals after each action to tell the two paths apart.
  PlaceholderLibraryDocumentOpener opener{[this] { ++reveals; }};
  bool anotherInstance = false;
  int ruleApplied = 0;
  std::vector<std::string> steps;

  bool handOverToRunningInstance(std::span<const std::string>) override {
    // Counts the question, not the answer: an expected 0 means that the delegate went on without
    // asking for another instance at all.
    ++ruleApplied;
    return anotherInstance;
  }
  void activate() override { steps.push_back("activate"); }
  void installWebPBridge() override { steps.push_back("webp"); }
  void logEnvironmentOnce() override { steps.push_back("environment"); }
  void revealMainWindow() override { ++reveals; }

  MacAppDelegate delegate() { return MacAppDelegate(sparkle, opener, *this); }
};

TEST(MacAppDelegate, LaunchArgumentsDecideTheSingleInstanceRuleAndTheUpdater) {
  struct Case {
    std::vector<std::string> arguments;
    bool anotherInstance;
    bool continues;
    int ruleApplied;
    bool updaterStarted;
  };
  // Rows three and four have another instance running and still continue with ruleApplied 0: both
  // flags skip the single-instance rule, but only --tls-spike keeps the updater from starting.
  // With "=1" attached the flag is not recognised, so the last row behaves like the plain second
  // start in row two.
  const Case cases[] = {
      {{"kelmora"}, false, true, 1, true},
      {{"kelmora"}, true, false, 1, false},  // hands over: no activation, no WebP hook, no updater
      {{"kelmora", "--tls-spike"}, true, true, 0, false},
      {{"kelmora", "--tls-acl-probe"}, true, true, 0, true},
      {{"kelmora", "--tls-spike=1"}, true, false, 1, false},  // whole-argument matches only
  };
  for (const Case& c : cases) {
    // A new Launch for each row starts the counters, the steps and the updater from nothing.
    Launch launch;
    launch.anotherInstance = c.anotherInstance;
    MacAppDelegate delegate = launch.delegate();
    EXPECT_EQ(delegate.applicationDidFinishLaunching(c.arguments), c.continues) << c.arguments.back();
    EXPECT_EQ(launch.ruleApplied, c.ruleApplied) << c.arguments.back();
    EXPECT_EQ(launch.sparkle.didStart(), c.updaterStarted) << c.arguments.back();
    // The controller's own flag and the updater's state are checked separately, so a controller
    // that claims a start it did not make would show.
    EXPECT_EQ(launch.updater->started(), c.updaterStarted) << c.arguments.back();
    std::vector<std::string> expectedSteps;
    // Stays empty for a start that hands over; otherwise the comparison fixes the order of the
    // three steps as well as their presence.
    if (c.continues) expectedSteps = {"activate", "webp", "environment"};
    EXPECT_EQ(launch.steps, expectedSteps) << c.arguments.back();
  }
}

TEST(MacAppDelegate, ALaunchDeliveredTwiceStartsTheUpdaterOnce) {
  Launch launch;
  MacAppDelegate delegate = launch.delegate();
  std::vector<std::string> arguments{"kelmora"};
  ASSERT_TRUE(delegate.applicationDidFinishLaunching(arguments));
  // Serves as a marker: a second start of the updater would set it back to true.
  launch.updater->canCheckForUpdates.set(false);
  ASSERT_TRUE(delegate.applicationDidFinishLaunching(arguments));
  EXPECT_FALSE(*launch.updater->canCheckForUpdates) << "start ran once, so it did not enable checks again";
}

TEST(MacAppDelegate, OpeningAPackageAnswersTheOpenersVerdictAndReopenRevealsTheWindow) {
  Launch launch;
  MacAppDelegate delegate = launch.delegate();
  // The placeholder opener refuses the path and notes it in refused, so both the verdict and the
  // call itself can be checked.
  EXPECT_FALSE(delegate.openFile("/tmp/Rejected.kelmoralibrary"));
  EXPECT_EQ(launch.opener.refused.size(), 1u);
  EXPECT_EQ(launch.reveals, 1) << "the opener brings the main window forward";
  EXPECT_TRUE(delegate.shouldHandleReopen());
  EXPECT_EQ(launch.reveals, 2);
  EXPECT_FALSE(MacAppDelegate::shouldTerminateAfterLastWindowClosed());
}

TEST(MacAppDelegate, DocumentArgumentsSkipTheProgramPathAndOptions) {
  // The program path is dropped by its position, as it looks just like a document path; the option
  // and the empty string are dropped by their form. "B" stays although it is relative and has no
  // extension.
  std::vector<std::string> arguments{"/usr/bin/kelmora", "--tls-spike", "/data/A.kelmoralibrary", "", "B"};
  EXPECT_EQ(MacAppDelegate::documentArguments(arguments),
            (std::vector<std::filesystem::path>{"/data/A.kelmoralibrary", "B"}));
}

}  // namespace
}  // namespace kelmora

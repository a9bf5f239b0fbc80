// Guards against an update check that misreads the feed or versions, fetches a feed over plain http, runs
// before the updater was started, or overlaps another check.
#include "Platform/Updater/Updater.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Outcome = UpdateCheckResult::Outcome;
using Failure = UpdateCheckResult::Failure;

TEST(Updater, FeedVerdictComparesDottedVersionsNumerically) {
  struct Case {
    const char* feed;
    Outcome outcome;
    UpdateCheckResult::Failure failure;
  };
  const Case cases[] = {
      {R"({"version": "1.10.0"})", Outcome::updateAvailable, Failure::none},
      {R"({"version": "1.9"})", Outcome::upToDate, Failure::none},
      {R"({"version": "1.9.0.0"})", Outcome::upToDate, Failure::none},
      {R"({"version": "1.9.1", "notesURL": "https://example.org/n"})", Outcome::updateAvailable,
       Failure::none},
      {R"({"version": "v2"})", Outcome::failed, Failure::feedInvalid},
      {R"({"version": "2..0"})", Outcome::failed, Failure::feedInvalid},
      {R"({"version": 2})", Outcome::failed, Failure::feedInvalid},
      {R"(<rss/>)", Outcome::failed, Failure::feedInvalid},
  };
  for (const Case& c : cases) {
    auto result = Updater::evaluateFeed(c.feed, "1.9.0");
    EXPECT_EQ(result.outcome, c.outcome) << c.feed;
    EXPECT_EQ(result.failure, c.failure) << c.feed;
  }
  EXPECT_EQ(Updater::evaluateFeed(R"({"version": "2", "notesURL": "http://x/n"})", "1").notesURL, "")
      << "release notes are linked only over https";
}

struct Fixture {
  test::TempDir folder{"kelmora-updater"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  std::atomic<int> fetches{0};
  std::shared_ptr<Updater> updater =
      Updater::make(defaults, "1.0.0", [this](const std::string& url, std::size_t) {
        ++fetches;
        EXPECT_TRUE(url.starts_with("https://"));
        return std::expected<std::string, std::string>(R"({"version": "1.2.0"})");
      });
};

TEST(Updater, ChecksOnlyOnceStartedAndNeverOverPlainHttp) {
  Fixture f;
  f.defaults->setString("updates.feedURL", "https://updates.example.org/feed.json");
  f.updater->checkForUpdates();
  EXPECT_FALSE(*f.updater->canCheckForUpdates);
  EXPECT_FALSE(f.updater->lastResult->has_value()) << "not started";

  f.updater->start();
  EXPECT_TRUE(*f.updater->canCheckForUpdates);
  f.updater->checkForUpdates();
  EXPECT_FALSE(*f.updater->canCheckForUpdates) << "one check at a time";
  f.updater->checkForUpdates();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.updater->lastResult->has_value(); }, 5s));
  EXPECT_EQ((*f.updater->lastResult)->outcome, Outcome::updateAvailable);
  EXPECT_EQ((*f.updater->lastResult)->latestVersion, "1.2.0");
  EXPECT_TRUE(*f.updater->canCheckForUpdates);
  EXPECT_EQ(f.fetches.load(), 1);

  const std::pair<const char*, Failure> refused[] = {
      {"http://updates.example.org/feed.json", Failure::feedInsecure},
      {"file:///etc/passwd", Failure::feedInsecure},
      {"", Failure::feedMissing}};
  for (const auto& [url, why] : refused) {
    f.defaults->setString("updates.feedURL", url);
    f.updater->checkForUpdates();
    EXPECT_EQ((*f.updater->lastResult)->outcome, Outcome::failed) << url;
    EXPECT_EQ((*f.updater->lastResult)->failure, why) << url;
  }
  EXPECT_EQ(f.fetches.load(), 1) << "an insecure or missing feed is never fetched";
}

TEST(Updater, AutomaticChecksRunAtStartWhenTurnedOn) {
  Fixture f;
  f.defaults->setString("updates.feedURL", "https://updates.example.org/feed.json");
  f.updater->setAutomaticallyChecksForUpdates(true);
  f.updater->setAutomaticallyDownloadsUpdates(true);
  EXPECT_TRUE(f.updater->automaticallyDownloadsUpdates());
  f.updater->start();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.updater->lastResult->has_value(); }, 5s));
  EXPECT_EQ(f.fetches.load(), 1);
}

}  // namespace
}  // namespace kelmora

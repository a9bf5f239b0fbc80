// Guards against an update check that misreads the feed or versions, fetches a feed over plain http, runs
// before the updater was started or without a feed address, or overlaps another check.
#include "Platform/Updater/Updater.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Http/ScriptedHttpsServer.hpp"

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
  // The feed is valid and 2 is newer than 1, so only the http scheme can be the reason that the
  // link comes back empty.
  EXPECT_EQ(Updater::evaluateFeed(R"({"version": "2", "notesURL": "http://x/n"})", "1").notesURL, "")
      << "release notes are linked only over https";
}

// Members are destroyed in reverse order, so the updater's reference goes before the counter, the
// defaults and the folder they are stored in. The fetch function captures this; the atomic member
// also keeps the struct from being copied or moved, which would leave that pointer behind.
struct Fixture {
  test::TempDir folder{"kelmora-updater"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(
      "app.kelmora", folder / "app.kelmora.json", Defaults::Options{.autoFlushDelay = std::nullopt});
  // Atomic so that the fetch function may count on another thread while the test reads the number.
  std::atomic<int> fetches{0};
  // The fetch function replaces the network: it counts the call, insists on https and answers with
  // 1.2.0. That is newer than the installed 1.0.0, so a check that gets through ends in
  // updateAvailable.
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
  // The address is already valid here, so the missing start() is the only thing that can hold this
  // check back.
  f.updater->checkForUpdates();
  EXPECT_FALSE(*f.updater->canCheckForUpdates);
  EXPECT_FALSE(f.updater->lastResult->has_value()) << "not started";

  f.updater->start();
  EXPECT_TRUE(*f.updater->canCheckForUpdates);
  // The flag must drop before the call returns, as the main queue is not run in between. The
  // second call therefore meets a pending check, and the fetch count of 1 further down shows that
  // it was dropped, not queued.
  f.updater->checkForUpdates();
  EXPECT_FALSE(*f.updater->canCheckForUpdates) << "one check at a time";
  f.updater->checkForUpdates();
  // An assertion that ends the test, because the lines below dereference the optional.
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.updater->lastResult->has_value(); }, 5s));
  EXPECT_EQ((*f.updater->lastResult)->outcome, Outcome::updateAvailable);
  EXPECT_EQ((*f.updater->lastResult)->latestVersion, "1.2.0");
  EXPECT_TRUE(*f.updater->canCheckForUpdates);
  EXPECT_EQ(f.fetches.load(), 1);

  const std::pair<const char*, Failure> refused[] = {
      {"http://updates.example.org/feed.json", Failure::feedInsecure},
      {"file:///etc/passwd", Failure::feedInsecure},
      {"", Failure::feedMissing}};
  // A refusal is decided inside the call: the result is read at once, without running the main
  // queue. The first row also has to replace the updateAvailable left by the check above.
  for (const auto& [url, why] : refused) {
    f.defaults->setString("updates.feedURL", url);
    f.updater->checkForUpdates();
    EXPECT_EQ((*f.updater->lastResult)->outcome, Outcome::failed) << url;
    EXPECT_EQ((*f.updater->lastResult)->failure, why) << url;
  }
  EXPECT_EQ(f.fetches.load(), 1) << "an insecure or missing feed is never fetched";
}

TEST(Updater, WithoutAFeedAddressNothingCanBeCheckedUntilOneIsSet) {
  Fixture f;
  // Turned on before start(), so the start has every reason to check except an address.
  f.updater->setAutomaticallyChecksForUpdates(true);
  f.updater->start();
  // Lets anything that start() posted run first; otherwise the expectations that nothing happened
  // would hold merely because nothing had its turn yet.
  MainQueue::runUntilIdle();
  EXPECT_FALSE(f.updater->feedConfigured());
  EXPECT_FALSE(*f.updater->canCheckForUpdates) << "updates come from the package manager";
  EXPECT_FALSE(f.updater->lastResult->has_value()) << "no automatic check without an address";
  // The updater is not called here: the flag has to follow the change in the defaults, both when
  // the address appears and when it is removed again.
  f.defaults->setString("updates.feedURL", "https://updates.example.org/feed.json");
  EXPECT_TRUE(*f.updater->canCheckForUpdates) << "an address set later enables the command";
  f.defaults->remove("updates.feedURL");
  EXPECT_FALSE(*f.updater->canCheckForUpdates);
  EXPECT_EQ(f.fetches.load(), 0);
}

// The real fetch against an HTTPS feed on loopback whose certificate only the test's authority vouches
// for: the verdicts a user can get, and an http address that never reaches the server.
TEST(Updater, ChecksARealHttpsFeedThroughTheFetchSeam) {
  // Declared first and so removed last, after the server and the updater that work with files in
  // it.
  test::TempDir dir{"kelmora-update-feed"};
  testing::TestCertificateAuthority authority{dir.path()};
  testing::ScriptedHttpsServer server{authority};
  auto defaults = std::make_shared<Defaults>("app.kelmora", dir / "app.kelmora.json",
                                             Defaults::Options{.autoFlushDelay = std::nullopt});
  // The authority's file is handed to the fetch because the server's certificate is signed by
  // nobody else; the updater made further down without it must fail.
  auto updater = Updater::make(defaults, "1.4.0", Updater::httpsFetch(authority.caFile().string()));
  defaults->setString("updates.feedURL", server.baseURL() + "/feed.json");
  updater->start();
  struct Case {
    const char* name;
    int status;
    const char* body;
    Outcome outcome;
    Failure failure;
  };
  // The 503 row carries version 9.0, which would be newer than 1.4.0, so only the status code can
  // turn it into a failure. "1.4" against "1.4.0" repeats the equal-length rule through the real
  // fetch.
  const Case cases[] = {
      {"available", 200, R"({"version": "1.5.0", "notesURL": "https://example.org/notes"})",
       Outcome::updateAvailable, Failure::none},
      {"up to date", 200, R"({"version": "1.4"})", Outcome::upToDate, Failure::none},
      {"feed invalid", 200, R"(<html>maintenance</html>)", Outcome::failed, Failure::feedInvalid},
      {"server error", 503, R"({"version": "9.0"})", Outcome::failed, Failure::fetch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue({.status = c.status, .headers = {{"Content-Type", "application/json"}}, .body = c.body});
    // Clears the previous verdict. Without this the wait below would end at once and the case
    // would be judged by the result of the one before it.
    updater->lastResult.set(std::nullopt);
    updater->checkForUpdates();
    ASSERT_TRUE(MainQueue::runUntil([&] { return updater->lastResult->has_value(); }, 15s));
    const UpdateCheckResult& result = **updater->lastResult;
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_TRUE(result.userInitiated);
  }
  // Four checks must have made exactly four requests: no retry after the 503 and no extra fetch
  // from start(). The assertion also protects front() from an empty list.
  ASSERT_EQ(server.requests().size(), std::size(cases));
  EXPECT_EQ(server.requests().front().requestLine, "GET /feed.json HTTP/1.1");

  // Without the test's authority the same server is not trusted.
  auto untrusting = Updater::make(defaults, "1.4.0", Updater::httpsFetch());
  // No response is queued for this check, since it is expected to fail on the certificate before
  // any request is answered.
  untrusting->start();
  untrusting->checkForUpdates();
  ASSERT_TRUE(MainQueue::runUntil([&] { return untrusting->lastResult->has_value(); }, 15s));
  EXPECT_EQ((*untrusting->lastResult)->failure, Failure::fetch);

  // Taken after the untrusting check, which may have opened a connection of its own. Counting
  // connections rather than requests also notices a client that connects and sends nothing.
  const std::size_t connections = server.connectionCount();
  defaults->setString("updates.feedURL", "http://127.0.0.1:" + std::to_string(server.port()) + "/feed.json");
  updater->checkForUpdates();
  // The verdict of the 503 case is still stored at this point, so the line below matters: the
  // failure has to change from fetch to feedInsecure.
  ASSERT_TRUE(updater->lastResult->has_value());
  EXPECT_EQ((*updater->lastResult)->failure, Failure::feedInsecure);
  MainQueue::runUntilIdle();
  EXPECT_EQ(server.connectionCount(), connections) << "an http feed is refused without a request";
}

// Counterpart of the test without an address: the same setting, but now start() alone must lead to
// one fetch. checkForUpdates is not called, which is why userInitiated is expected to be false.
TEST(Updater, AutomaticChecksRunAtStartWhenTurnedOn) {
  Fixture f;
  f.defaults->setString("updates.feedURL", "https://updates.example.org/feed.json");
  f.updater->setAutomaticallyChecksForUpdates(true);
  f.updater->setAutomaticallyDownloadsUpdates(true);
  EXPECT_TRUE(f.updater->automaticallyDownloadsUpdates());
  f.updater->start();
  ASSERT_TRUE(MainQueue::runUntil([&] { return f.updater->lastResult->has_value(); }, 5s));
  EXPECT_EQ(f.fetches.load(), 1);
  EXPECT_FALSE((*f.updater->lastResult)->userInitiated) << "the window only speaks up for news";
}

}  // namespace
}  // namespace kelmora

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Defaults/DefaultsKey.hpp"
#include "Platform/Observation/Published.hpp"

namespace kelmora {

class Defaults;

// What an update check found.
struct UpdateCheckResult {
  enum class Outcome { upToDate, updateAvailable, failed };
  // Why a check failed: no feed address set, an address that is not https, the feed could not be
  // fetched, or it was no feed of ours. `none` unless the outcome is `failed`.
  enum class Failure { none, feedMissing, feedInsecure, fetch, feedInvalid };
  Outcome outcome = Outcome::failed;
  Failure failure = Failure::none;
  std::string latestVersion;  // the feed's version; empty when the check failed
  std::string notesURL;       // the feed's release-notes address, if it gave an https one
  bool operator==(const UpdateCheckResult&) const = default;
};

// The software-update checker: it reads a small JSON feed over HTTPS and reports whether a newer version
// exists. It never downloads or runs anything. Settings live in user defaults; the feed is
//   {"version": "1.4.0", "notesURL": "https://…"}
// Created without starting; start() once enables checks (and runs one when automatic checks are on).
// Main queue: every member and every published change. The fetch runs on a queue of its own.
class Updater : public std::enable_shared_from_this<Updater> {
 public:
  inline static const DefaultsKey<std::string> feedURLKey{"updates.feedURL", ""};
  inline static const DefaultsKey<bool> automaticallyChecksKey{"updates.automaticallyChecks", false};
  // Kept for the settings pane; this updater only reports, so nothing is ever downloaded.
  inline static const DefaultsKey<bool> automaticallyDownloadsKey{"updates.automaticallyDownloads", false};

  // Fetches the body of an https URL (at most `limit` bytes); any thread. Fails with a short reason.
  using Fetch =
      std::function<std::expected<std::string, std::string>(const std::string& url, std::size_t limit)>;

  // `fetch` defaults to libcurl restricted to https with certificate checks.
  static std::shared_ptr<Updater> make(std::shared_ptr<Defaults> defaults, std::string currentVersion,
                                       Fetch fetch = {});

  // True once started and while no check runs.
  Published<bool> canCheckForUpdates{false};
  Published<std::optional<UpdateCheckResult>> lastResult;

  bool started() const { return started_; }
  // Enables checks; later calls do nothing.
  void start();
  // Checks now unless a check runs or the updater is not started; the result arrives in lastResult.
  void checkForUpdates();

  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool on);
  bool automaticallyDownloadsUpdates() const;
  void setAutomaticallyDownloadsUpdates(bool on);

  // The feed's verdict against `currentVersion` (dotted numbers compared numerically). Pure.
  static UpdateCheckResult evaluateFeed(std::string_view body, std::string_view currentVersion);
  // -1, 0 or 1 as `a` is older, equal or newer than `b`; none when either is not dotted numbers.
  static std::optional<int> compareVersions(std::string_view a, std::string_view b);

  Updater(std::shared_ptr<Defaults> defaults, std::string currentVersion, Fetch fetch);

 private:
  void finish(UpdateCheckResult result);

  std::shared_ptr<Defaults> defaults_;
  std::string currentVersion_;
  Fetch fetch_;
  bool started_ = false;
  bool checking_ = false;
};

}  // namespace kelmora

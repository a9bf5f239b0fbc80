#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Defaults/DefaultsKey.hpp"
#include "Platform/Defaults/DefaultsObservation.hpp"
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
  std::string latestVersion;   // the feed's version; empty when the check failed
  std::string notesURL;        // the feed's release-notes address, if it gave an https one
  bool userInitiated = false;  // asked for by the user, not the check at start
  bool operator==(const UpdateCheckResult&) const = default;
};

// The software-update checker: it reads a small JSON feed over HTTPS and reports whether a newer version
// exists. It never downloads or runs anything: on this system updates come from the package manager, so
// the feed only tells the user. Settings live in user defaults (the feed address is empty unless a
// distributor sets one); the feed is
//   {"version": "1.4.0", "notesURL": "https://…"}
// Created without starting; start() once enables checks (and runs one when automatic checks are on).
// Main queue: every member and every published change. The fetch runs on a queue of its own.
class Updater : public std::enable_shared_from_this<Updater> {
 public:
  inline static const DefaultsKey<std::string> feedURLKey{"updates.feedURL", ""};
  inline static const DefaultsKey<bool> automaticallyChecksKey{"updates.automaticallyChecks", false};
  // Kept for the settings pane, which shows it off and disabled: this updater never downloads.
  inline static const DefaultsKey<bool> automaticallyDownloadsKey{"updates.automaticallyDownloads", false};

  // Fetches the body of an https URL (at most `limit` bytes); any thread. Fails with a short reason.
  using Fetch =
      std::function<std::expected<std::string, std::string>(const std::string& url, std::size_t limit)>;

  // The fetch over HTTPS with the server's certificate and host name verified against the system's
  // authorities, or against `caFile` alone when given (a test's own authority). A non-200 answer fails.
  static Fetch httpsFetch(std::optional<std::string> caFile = std::nullopt);

  // `fetch` defaults to httpsFetch().
  static std::shared_ptr<Updater> make(std::shared_ptr<Defaults> defaults, std::string currentVersion,
                                       Fetch fetch = {});

  // True once started, while a feed address is set and while no check runs.
  Published<bool> canCheckForUpdates{false};
  Published<std::optional<UpdateCheckResult>> lastResult;

  bool started() const { return started_; }
  // Whether a feed address is set at all; without one the package manager is the only source of updates.
  bool feedConfigured() const;
  // Enables checks; later calls do nothing.
  void start();
  // Checks now, for the user, unless a check runs or the updater is not started; the result arrives in
  // lastResult. An address that is not https is refused without a request.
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
  void check(bool userInitiated);
  void finish(UpdateCheckResult result);
  void publishCanCheck();

  std::shared_ptr<Defaults> defaults_;
  std::string currentVersion_;
  Fetch fetch_;
  bool started_ = false;
  bool checking_ = false;
  DefaultsObservation feedObservation_;
};

}  // namespace kelmora

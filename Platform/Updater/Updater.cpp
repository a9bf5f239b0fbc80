/*
 * Checks a JSON feed for a newer version and publishes the outcome. A check starts on the main
 * queue, fetches and evaluates on a serial background queue, and comes back to the main queue in
 * finish, so the updater's own state is touched on one queue. The background work uses copies and
 * holds the updater weakly; if the updater is gone by then, the result is dropped. Checks are
 * ignored until start has run.
 */
#include "Platform/Updater/Updater.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Http/CurlHttpTransport.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

namespace {

constexpr std::size_t kFeedLimit = 64 * 1024;
constexpr long kTimeoutSeconds = 20;

const Logger& updaterLog() {
  static const Logger log("app.kelmora", "updater");
  return log;
}

bool isHttps(std::string_view url) {
  return url.starts_with("https://") && url.size() > 8;
}

// Splits "1.4.0" into 1, 4 and 0. Gives none for an empty text, an empty part as in "1..2", a
// trailing dot, other characters as in "1.4b", and a number too large for long.
std::optional<std::vector<long>> versionParts(std::string_view text) {
  std::vector<long> parts;
  while (!text.empty()) {
    auto dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    long value = 0;
    // from_chars stops quietly at the first character it can't use, so end must be compared with
    // the end of the piece: for "4b" it reads 4 and stops before "b".
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || value < 0) {
      return std::nullopt;
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
    if (text.empty()) return std::nullopt;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// The outcome is already failed by default. The caller still has to set userInitiated.
UpdateCheckResult failure(UpdateCheckResult::Failure why) {
  UpdateCheckResult result;
  result.failure = why;
  return result;
}

DispatchQueue& fetchQueue() {
  static DispatchQueue queue = DispatchQueue::serial("app.kelmora.updater");
  return queue;
}

}  // namespace

Updater::Fetch Updater::httpsFetch(std::optional<std::string> caFile) {
  return [caFile = std::move(caFile)](const std::string& url,
                                      std::size_t limit) -> std::expected<std::string, std::string> {
    // Made anew for each call, so fetches share no transport state between threads.
    CurlHttpTransport transport({.caFile = caFile, .maxResponseBytes = limit});
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = std::chrono::seconds(kTimeoutSeconds);
    auto response = transport.perform(request, nullptr);
    if (!response) {
      return std::unexpected(response.error().kind == HttpTransportFailure::Kind::responseTooLarge
                                 ? std::string("feed too large")
                                 : response.error().description);
    }
    if (response->status != 200) {
      return std::unexpected("status " + std::to_string(response->status));
    }
    return std::string(response->body.begin(), response->body.end());
  };
}

std::shared_ptr<Updater> Updater::make(std::shared_ptr<Defaults> defaults, std::string currentVersion,
                                       Fetch fetch) {
  if (!fetch) {
    fetch = httpsFetch();
  }
  return std::make_shared<Updater>(std::move(defaults), std::move(currentVersion), std::move(fetch));
}

Updater::Updater(std::shared_ptr<Defaults> defaults, std::string currentVersion, Fetch fetch)
    : defaults_(std::move(defaults)), currentVersion_(std::move(currentVersion)), fetch_(std::move(fetch)) {}

void Updater::start() {
  if (started_) {
    return;
  }
  // Set before publishCanCheck and check below, as both read it.
  started_ = true;
  std::weak_ptr<Updater> weak = weak_from_this();
  // The updater owns this observation; a strong pointer in the handler would keep the updater
  // alive through its own member.
  feedObservation_ = defaults_->observe(std::string(feedURLKey.name), [weak](std::string_view) {
    if (auto self = weak.lock()) self->publishCanCheck();
  });
  publishCanCheck();
  if (automaticallyChecksForUpdates() && feedConfigured()) {
    check(false);
  }
}

bool Updater::feedConfigured() const {
  return !defaults_->get(feedURLKey).empty();
}

void Updater::publishCanCheck() {
  const bool can = started_ && !checking_ && feedConfigured();
  // Sets the value only when it differs, so observers aren't woken by recomputations that change
  // nothing.
  if (canCheckForUpdates.value() != can) canCheckForUpdates.set(can);
}

void Updater::checkForUpdates() {
  check(true);
}

void Updater::check(bool userInitiated) {
  if (!started_ || checking_) {
    return;
  }
  std::string url = defaults_->get(feedURLKey);
  // From here on a refused check still publishes a result, unlike the silent return above, so the
  // user learns why nothing was fetched. checking_ stays false on these paths.
  if (url.empty()) {
    UpdateCheckResult missing = failure(UpdateCheckResult::Failure::feedMissing);
    missing.userInitiated = userInitiated;
    lastResult.set(std::move(missing));
    return;
  }
  if (!isHttps(url)) {
    // A feed over plain http could be rewritten on the way; it is never fetched.
    updaterLog().error("UPDATE feed refused", {logPublic("reason", "notHttps")});
    UpdateCheckResult insecure = failure(UpdateCheckResult::Failure::feedInsecure);
    insecure.userInitiated = userInitiated;
    lastResult.set(std::move(insecure));
    return;
  }
  checking_ = true;
  publishCanCheck();
  std::weak_ptr<Updater> weak = weak_from_this();
  // Copies the address, the fetch and the version, so that the block never reads the updater's
  // members off the main queue.
  fetchQueue().async([weak, url, fetch = fetch_, current = currentVersion_, userInitiated] {
    auto body = fetch(url, kFeedLimit);
    UpdateCheckResult result =
        body ? evaluateFeed(*body, current) : failure(UpdateCheckResult::Failure::fetch);
    result.userInitiated = userInitiated;
    if (!body) {
      updaterLog().error("UPDATE fetch failed", {logPublic("error", body.error())});
    }
    // The weak pointer is locked only on the main queue, so the fetch queue never holds the last
    // reference and never runs the destructor.
    DispatchQueue::main().async([weak, result = std::move(result)]() mutable {
      if (auto self = weak.lock()) self->finish(std::move(result));
    });
  });
}

void Updater::finish(UpdateCheckResult result) {
  // Cleared before the result is published, so an observer of lastResult can start another check
  // straight away; publishCanCheck then takes that new check into account.
  checking_ = false;
  updaterLog().notice(
      "UPDATE checked",
      {logPublic("latest", result.latestVersion),
       logPublic("available", result.outcome == UpdateCheckResult::Outcome::updateAvailable)});
  lastResult.set(std::move(result));
  publishCanCheck();
}

bool Updater::automaticallyChecksForUpdates() const {
  return defaults_->get(automaticallyChecksKey);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
  defaults_->set(automaticallyChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const {
  return defaults_->get(automaticallyDownloadsKey);
}

void Updater::setAutomaticallyDownloadsUpdates(bool on) {
  defaults_->set(automaticallyDownloadsKey, on);
}

std::optional<int> Updater::compareVersions(std::string_view a, std::string_view b) {
  auto left = versionParts(a);
  auto right = versionParts(b);
  if (!left || !right) {
    return std::nullopt;
  }
  // Missing parts count as 0, so "1.4" equals "1.4.0". Parts compare as numbers: "1.10" is newer
  // than "1.9", as 10 > 9.
  std::size_t n = std::max(left->size(), right->size());
  for (std::size_t i = 0; i < n; ++i) {
    long x = i < left->size() ? (*left)[i] : 0;
    long y = i < right->size() ? (*right)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

UpdateCheckResult Updater::evaluateFeed(std::string_view body, std::string_view currentVersion) {
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so fails the next test.
  nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
  if (!feed.is_object() || !feed.contains("version") || !feed["version"].is_string()) {
    return failure(UpdateCheckResult::Failure::feedInvalid);
  }
  std::string version = feed["version"].get<std::string>();
  // With "1.4.0" in the feed and "1.3.9" running, order is 1 and an update is available. A version
  // on either side that can't be parsed gives none.
  auto order = compareVersions(version, currentVersion);
  if (!order) {
    return failure(UpdateCheckResult::Failure::feedInvalid);
  }
  UpdateCheckResult result;
  result.latestVersion = version;
  result.outcome =
      *order > 0 ? UpdateCheckResult::Outcome::updateAvailable : UpdateCheckResult::Outcome::upToDate;
  // The notes are optional: a missing, non-string or non-https address is left out and the verdict
  // still stands.
  if (auto notes = feed.find("notesURL");
      notes != feed.end() && notes->is_string() && isHttps(notes->get<std::string>())) {
    result.notesURL = notes->get<std::string>();
  }
  return result;
}

}  // namespace kelmora

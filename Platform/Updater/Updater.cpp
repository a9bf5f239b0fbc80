#include "Platform/Updater/Updater.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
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

struct Body {
  std::string text;
  std::size_t limit = 0;
  bool tooLarge = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t bytes = size * count;
  if (body->text.size() + bytes > body->limit) {
    body->tooLarge = true;
    return 0;  // aborts the transfer
  }
  body->text.append(data, bytes);
  return bytes;
}

std::expected<std::string, std::string> curlFetch(const std::string& url, std::size_t limit) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) {
    return std::unexpected("curl unavailable");
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) {
    return std::unexpected("curl unavailable");
  }
  Body body{{}, limit, false};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only https, also across redirects; certificate and host checks stay on (libcurl's defaults).
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(h);
  if (body.tooLarge) {
    return std::unexpected("feed too large");
  }
  if (code != CURLE_OK) {
    return std::unexpected(std::string(curl_easy_strerror(code)));
  }
  return std::move(body.text);
}

std::optional<std::vector<long>> versionParts(std::string_view text) {
  std::vector<long> parts;
  while (!text.empty()) {
    auto dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    long value = 0;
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

std::shared_ptr<Updater> Updater::make(std::shared_ptr<Defaults> defaults, std::string currentVersion,
                                       Fetch fetch) {
  if (!fetch) {
    fetch = curlFetch;
  }
  return std::make_shared<Updater>(std::move(defaults), std::move(currentVersion), std::move(fetch));
}

Updater::Updater(std::shared_ptr<Defaults> defaults, std::string currentVersion, Fetch fetch)
    : defaults_(std::move(defaults)), currentVersion_(std::move(currentVersion)), fetch_(std::move(fetch)) {}

void Updater::start() {
  if (started_) {
    return;
  }
  started_ = true;
  canCheckForUpdates.set(true);
  if (automaticallyChecksForUpdates()) {
    checkForUpdates();
  }
}

void Updater::checkForUpdates() {
  if (!started_ || checking_) {
    return;
  }
  std::string url = defaults_->get(feedURLKey);
  if (url.empty()) {
    lastResult.set(failure(UpdateCheckResult::Failure::feedMissing));
    return;
  }
  if (!isHttps(url)) {
    // A feed over plain http could be rewritten on the way; it is never fetched.
    updaterLog().error("UPDATE feed refused", {logPublic("reason", "notHttps")});
    lastResult.set(failure(UpdateCheckResult::Failure::feedInsecure));
    return;
  }
  checking_ = true;
  canCheckForUpdates.set(false);
  std::weak_ptr<Updater> weak = weak_from_this();
  fetchQueue().async([weak, url, fetch = fetch_, current = currentVersion_] {
    auto body = fetch(url, kFeedLimit);
    UpdateCheckResult result =
        body ? evaluateFeed(*body, current) : failure(UpdateCheckResult::Failure::fetch);
    if (!body) {
      updaterLog().error("UPDATE fetch failed", {logPublic("error", body.error())});
    }
    DispatchQueue::main().async([weak, result = std::move(result)]() mutable {
      if (auto self = weak.lock()) self->finish(std::move(result));
    });
  });
}

void Updater::finish(UpdateCheckResult result) {
  checking_ = false;
  updaterLog().notice(
      "UPDATE checked",
      {logPublic("latest", result.latestVersion),
       logPublic("available", result.outcome == UpdateCheckResult::Outcome::updateAvailable)});
  lastResult.set(std::move(result));
  canCheckForUpdates.set(true);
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
  std::size_t n = std::max(left->size(), right->size());
  for (std::size_t i = 0; i < n; ++i) {
    long x = i < left->size() ? (*left)[i] : 0;
    long y = i < right->size() ? (*right)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

UpdateCheckResult Updater::evaluateFeed(std::string_view body, std::string_view currentVersion) {
  nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
  if (!feed.is_object() || !feed.contains("version") || !feed["version"].is_string()) {
    return failure(UpdateCheckResult::Failure::feedInvalid);
  }
  std::string version = feed["version"].get<std::string>();
  auto order = compareVersions(version, currentVersion);
  if (!order) {
    return failure(UpdateCheckResult::Failure::feedInvalid);
  }
  UpdateCheckResult result;
  result.latestVersion = version;
  result.outcome =
      *order > 0 ? UpdateCheckResult::Outcome::updateAvailable : UpdateCheckResult::Outcome::upToDate;
  if (auto notes = feed.find("notesURL");
      notes != feed.end() && notes->is_string() && isHttps(notes->get<std::string>())) {
    result.notesURL = notes->get<std::string>();
  }
  return result;
}

}  // namespace kelmora

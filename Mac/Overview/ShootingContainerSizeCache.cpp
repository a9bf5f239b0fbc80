#include "Mac/Overview/ShootingContainerSizeCache.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "Mac/Overview/ShootingContainerSizeMeasure.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// The disk file is small; anything larger is not ours.
constexpr std::size_t kMaxDiskFileBytes = 64 * 1024;

std::optional<std::int64_t> integer(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

std::optional<ShootingContainerSizeCache::Entry> decodeEntry(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto token = json.find("token");
  if (token == json.end() || !token->is_object()) return std::nullopt;
  auto path = token->find("containerPath");
  if (path == token->end() || !path->is_string()) return std::nullopt;
  const auto millis = integer(*token, "updatedAtMillis");
  const auto photos = integer(*token, "photos");
  const auto livePhotos = integer(*token, "livePhotos");
  const auto videos = integer(*token, "videos");
  const auto groups = integer(*token, "groups");
  const auto bytes = integer(json, "bytes");
  if (!millis || !photos || !livePhotos || !videos || !groups || !bytes) return std::nullopt;
  return ShootingContainerSizeCache::Entry{
      {*millis, *photos, *livePhotos, *videos, *groups, path->get<std::string>()}, *bytes};
}

// Whether an import or transfer is copying into the container, or was stopped there: its staging copies
// may be on disk, and a run stopped partway leaves them for the next start, which removes them without
// changing the shooting (its token stays the same).
bool copyRunIn(const fs::path& container) {
  std::error_code ec;
  return fs::exists(container / "Originals" / ShootingCopyBatch::kRunMarker, ec);
}

bool sameButContainer(const ShootingContainerSizeToken& a, const ShootingContainerSizeToken& b) {
  return a.updatedAtMillis == b.updatedAtMillis && a.photos == b.photos && a.livePhotos == b.livePhotos &&
         a.videos == b.videos && a.groups == b.groups;
}

}  // namespace

std::optional<ShootingContainerSizeToken> ShootingContainerSizeToken::make(
    Date updatedAt, std::int64_t photos, std::int64_t livePhotos, std::int64_t videos, std::int64_t groups,
    std::string containerPath) {
  const double millis = std::round(updatedAt.secondsSince1970() * 1000.0);
  // 2^63 is exactly representable; anything at or beyond it (or not finite) has no token.
  if (!std::isfinite(millis) || millis >= 9223372036854775808.0 || millis < -9223372036854775808.0) {
    return std::nullopt;
  }
  return ShootingContainerSizeToken{
      static_cast<std::int64_t>(millis), photos < 0 ? 0 : photos, livePhotos, videos, groups,
      std::move(containerPath)};
}

std::shared_ptr<ShootingContainerSizeCache> ShootingContainerSizeCache::make(
    std::optional<fs::path> diskRoot, std::optional<DispatchQueue> queue, Measure measure) {
  if (!measure) measure = [](const fs::path& folder) { return ShootingContainerSizeMeasure::bytes(folder); };
  return std::shared_ptr<ShootingContainerSizeCache>(new ShootingContainerSizeCache(
      diskRoot ? std::move(*diskRoot) : defaultDiskRoot(),
      queue ? std::move(*queue) : DispatchQueue::serial("app.kelmora.mac.shooting-container-size"),
      std::move(measure)));
}

ShootingContainerSizeCache& ShootingContainerSizeCache::shared() {
  // Never destroyed: lookups still queued at exit must not meet a dead cache.
  static auto* cache = new std::shared_ptr<ShootingContainerSizeCache>(make());
  return **cache;
}

fs::path ShootingContainerSizeCache::defaultDiskRoot() {
  return Paths::cacheDirectory() / "ShootingContainerSizes";
}

ShootingContainerSizeCache::ShootingContainerSizeCache(fs::path diskRoot, DispatchQueue queue,
                                                       Measure measure)
    : queue_(std::move(queue)), diskRoot_(std::move(diskRoot)), measureBytes_(std::move(measure)) {}

fs::path ShootingContainerSizeCache::diskFile(const UUID& sessionID) const {
  return diskRoot_ / (sessionID.string() + ".json");
}

std::optional<std::int64_t> ShootingContainerSizeCache::cachedBytes(
    const UUID& sessionID, const ShootingContainerSizeToken& token) const {
  std::lock_guard guard(lock_);
  auto found = memory_.find(sessionID);
  if (found == memory_.end() || !(found->second.token == token)) return std::nullopt;
  return found->second.bytes;
}

std::optional<std::int64_t> ShootingContainerSizeCache::cachedBytesAnyContainer(
    const UUID& sessionID, const ShootingContainerSizeToken& token) const {
  std::lock_guard guard(lock_);
  auto found = memory_.find(sessionID);
  if (found == memory_.end() || !sameButContainer(found->second.token, token)) return std::nullopt;
  return found->second.bytes;
}

void ShootingContainerSizeCache::resolve(const UUID& sessionID, const ShootingContainerSizeToken& token,
                                         Container container, Completion completion) {
  if (auto bytes = cachedBytes(sessionID, token)) {
    completion(bytes);
    return;
  }
  {
    std::unique_lock guard(lock_);
    auto failed = unavailable_.find(sessionID);
    if (failed != unavailable_.end() && failed->second == token) {
      guard.unlock();
      completion(std::nullopt);
      return;
    }
    if (inFlight_.contains(sessionID)) {
      waiters_[sessionID].push_back({token, std::move(container), std::move(completion)});
      return;
    }
    inFlight_.insert(sessionID);
  }
  std::weak_ptr<ShootingContainerSizeCache> weak = weak_from_this();
  queue_.async([weak, sessionID, token, container = std::move(container),
                completion = std::move(completion)]() mutable {
    if (auto self = weak.lock()) self->lookup(sessionID, token, container, std::move(completion));
  });
}

void ShootingContainerSizeCache::lookup(const UUID& sessionID, const ShootingContainerSizeToken& token,
                                        const Container& container, Completion completion) {
  if (auto bytes = readDisk(sessionID, token)) {
    finish(sessionID, token, bytes, std::move(completion));
    return;
  }
  const std::optional<fs::path> folder = container ? container() : std::nullopt;
  // A size that may count a run's staging copies is this process's only: on disk it would outlive
  // copies that a stopped run leaves and the next start removes, under a token that still matches. The
  // marker is looked for on both sides of the walk, so a run under way at its start or its end counts.
  const bool runBefore = folder && copyRunIn(*folder);
  std::optional<std::int64_t> bytes = folder ? measureBytes_(*folder) : std::nullopt;
  if (bytes && !runBefore && !copyRunIn(*folder)) writeDisk(sessionID, token, *bytes);
  finish(sessionID, token, bytes, std::move(completion));
}

std::optional<std::int64_t> ShootingContainerSizeCache::readDisk(
    const UUID& sessionID, const ShootingContainerSizeToken& token) const {
  auto text = FileSystem::readTextFile(diskFile(sessionID), kMaxDiskFileBytes);
  if (!text) return std::nullopt;
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  auto entry = decodeEntry(json);
  if (!entry || !(entry->token == token)) return std::nullopt;
  return entry->bytes;
}

void ShootingContainerSizeCache::writeDisk(const UUID& sessionID, const ShootingContainerSizeToken& token,
                                           std::int64_t bytes) const {
  // A folder that cannot be made fails the write below, which only leaves the size to be measured again.
  (void)FileSystem::createDirectories(diskRoot_);
  nlohmann::json json = {{"token",
                          {{"updatedAtMillis", token.updatedAtMillis},
                           {"photos", token.photos},
                           {"livePhotos", token.livePhotos},
                           {"videos", token.videos},
                           {"groups", token.groups},
                           {"containerPath", token.containerPath}}},
                         {"bytes", bytes}};
  std::string text;
  try {
    text = json.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // a container path that is not UTF-8 cannot be written as JSON text
  }
  // A size not written is measured again next time; the one in memory stays.
  (void)FileSystem::writeAtomically(diskFile(sessionID), std::string_view(text));
}

void ShootingContainerSizeCache::finish(const UUID& sessionID, const ShootingContainerSizeToken& token,
                                        std::optional<std::int64_t> bytes, Completion completion) {
  std::vector<Completion> completions;
  completions.push_back(std::move(completion));
  std::vector<Waiter> taken;
  {
    std::lock_guard guard(lock_);
    if (bytes) {
      memory_[sessionID] = Entry{token, *bytes};
      unavailable_.erase(sessionID);
    } else {
      unavailable_[sessionID] = token;  // an earlier size stays in memory for its own token
    }
    inFlight_.erase(sessionID);
    if (auto found = waiters_.find(sessionID); found != waiters_.end()) {
      taken = std::move(found->second);
      waiters_.erase(found);
    }
  }
  std::vector<Waiter> kept;
  for (Waiter& waiter : taken) {
    if (waiter.token == token) {
      completions.push_back(std::move(waiter.completion));
    } else {
      kept.push_back(std::move(waiter));
    }
  }
  deliver(std::move(completions), bytes);
  // A waiter answered at once here (its token failed before) must still hear on the main queue.
  for (Waiter& waiter : kept) {
    resolve(sessionID, waiter.token, std::move(waiter.container),
            [completion = std::move(waiter.completion)](std::optional<std::int64_t> result) {
              deliver({completion}, result);
            });
  }
}

void ShootingContainerSizeCache::deliver(std::vector<Completion> completions,
                                         std::optional<std::int64_t> bytes) {
  if (DispatchQueue::main().isCurrent()) {
    for (Completion& completion : completions) completion(bytes);
    return;
  }
  DispatchQueue::main().async([completions = std::move(completions), bytes] {
    for (const Completion& completion : completions) completion(bytes);
  });
}

}  // namespace kelmora

#include "Mac/Store/ShootingAccessCache.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

const Logger& filesLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

// Decodes a list of entries one by one into `table`, counting the ones that fail.
void decodeEntries(const nlohmann::json& list, ShootingAccessTable& table, std::int64_t& dropped) {
  if (!list.is_array()) {
    ++dropped;
    return;
  }
  for (const auto& item : list) {
    auto entry = decodeJsonValue<ShootingAccessEntry>(item);
    if (!entry) {
      ++dropped;
      continue;
    }
    table[entry->sessionID] = std::move(*entry);  // of two entries for one shooting the last one stays
  }
}

}  // namespace

struct ShootingAccessCache::State {
  fs::path directory;
  std::chrono::milliseconds delay;
  std::mutex mutex;       // guards pending, generations and the timer flag
  std::mutex writeMutex;  // one file write at a time
  // The tables to write; encoded by the writer, so a coalesced save costs a copy, not an encode.
  std::optional<std::pair<ShootingAccessTables, std::optional<UUID>>> pending;
  std::uint64_t pendingGeneration = 0;
  std::uint64_t nextGeneration = 0;
  std::uint64_t written = 0;
  bool timerArmed = false;
  std::optional<DispatchQueue> queue;

  bool writePending() {
    std::lock_guard writeLock(writeMutex);
    std::pair<ShootingAccessTables, std::optional<UUID>> tables;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex);
      timerArmed = false;
      if (!pending) return written == nextGeneration;
      tables = std::move(*pending);
      generation = pendingGeneration;
      pending.reset();
      if (generation <= written) return true;
    }
    auto text = ShootingAccessCache::encode(tables.first, tables.second);
    if (!text) {
      // Tables that cannot be encoded are never written; the file keeps its last good content.
      std::lock_guard lock(mutex);
      written = std::max(written, generation);
      return false;
    }
    (void)FileSystem::createDirectories(directory);
    bool ok = static_cast<bool>(FileSystem::writeAtomically(directory / kFileName, *text));
    std::lock_guard lock(mutex);
    if (ok) {
      written = std::max(written, generation);
    } else if (!pending) {
      // Keep the failed content so the next flush or save tries again.
      pending = std::move(tables);
      pendingGeneration = generation;
    }
    return ok && written == nextGeneration;
  }
};

ShootingAccessCache::ShootingAccessCache(fs::path directory, std::chrono::milliseconds coalesceDelay)
    : state_(std::make_shared<State>()) {
  state_->directory = std::move(directory);
  state_->delay = coalesceDelay;
}

ShootingAccessCache::~ShootingAccessCache() {
  flush();
}

fs::path ShootingAccessCache::file() const {
  return state_->directory / kFileName;
}

std::optional<ShootingAccessLoad> ShootingAccessCache::decode(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ShootingAccessLoad result;
  const auto& object = *parsed;
  if (auto it = object.find("entries"); it != object.end()) {
    decodeEntries(*it, result.tables.entries, result.droppedEntries);
  } else {
    ++result.droppedEntries;
  }
  if (auto it = object.find("parked"); it != object.end() && it->is_object()) {
    for (const auto& [key, list] : it->items()) {
      auto libraryID = UUID::parse(key);
      if (!libraryID) {
        ++result.droppedEntries;
        continue;
      }
      decodeEntries(list, result.tables.parked[*libraryID], result.droppedEntries);
    }
  } else {
    ++result.droppedEntries;
  }
  if (auto it = object.find("libraryID"); it != object.end()) {
    auto id = it->is_string() ? UUID::parse(it->get<std::string>()) : std::nullopt;
    if (id) {
      result.libraryID = id;
      result.tables.parked[*id] = result.tables.entries;
    } else {
      ++result.droppedEntries;
    }
  }
  return result;
}

std::optional<std::string> ShootingAccessCache::encode(const ShootingAccessTables& tables,
                                                       const std::optional<UUID>& libraryID) {
  try {
    nlohmann::json j = nlohmann::json::object();
    j["formatVersion"] = 1;
    if (libraryID) j["libraryID"] = libraryID->string();
    auto& entries = j["entries"] = nlohmann::json::array();
    for (const auto& [id, entry] : tables.entries) {
      auto value = encodeJsonValue(entry);
      if (!value) return std::nullopt;
      entries.push_back(std::move(*value));
    }
    auto& parked = j["parked"] = nlohmann::json::object();
    for (const auto& [library, table] : tables.parked) {
      // With a libraryID every reader takes that library's parked table from `entries` (decode does), so
      // a second copy of every entry with its snapshot would only double the file.
      if (libraryID && library == *libraryID) continue;
      auto& list = parked[library.string()] = nlohmann::json::array();
      for (const auto& [id, entry] : table) {
        auto value = encodeJsonValue(entry);
        if (!value) return std::nullopt;
        list.push_back(std::move(*value));
      }
    }
    auto text = writeJsonText(j);
    if (!text) return std::nullopt;
    return std::move(*text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<ShootingAccessLoad> ShootingAccessCache::load() {
  auto text = FileSystem::readTextFile(file());
  if (!text) return std::nullopt;
  auto decoded = decode(*text);
  if (!decoded || decoded->droppedEntries > 0) {
    auto aside = FileSystem::keepAside(file());
    filesLog().error("ACCESS CACHE unreadable content kept aside",
                     {logPublic("dropped", decoded ? decoded->droppedEntries : -1),
                      logPrivate("keptAs", aside ? aside->string() : std::string("failed"))});
  }
  return decoded;
}

std::uint64_t ShootingAccessCache::save(const ShootingAccessTables& tables,
                                        const std::optional<UUID>& libraryID) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state_->mutex);
    generation = ++state_->nextGeneration;
    state_->pending.emplace(tables, libraryID);
    state_->pendingGeneration = generation;
    if (state_->delay.count() > 0) {
      if (!state_->timerArmed) {
        state_->timerArmed = true;
        if (!state_->queue) state_->queue.emplace(DispatchQueue::serial("app.kelmora.mac.shooting-access"));
        std::weak_ptr<State> weak = state_;
        state_->queue->asyncAfter(state_->delay, [weak] {
          if (auto state = weak.lock()) state->writePending();
        });
      }
      return generation;
    }
  }
  state_->writePending();
  return generation;
}

bool ShootingAccessCache::flush() {
  return state_->writePending();
}

std::uint64_t ShootingAccessCache::writtenGeneration() const {
  std::lock_guard lock(state_->mutex);
  return state_->written;
}

}  // namespace kelmora

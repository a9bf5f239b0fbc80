/*
 * Keeps a set of UUIDs in memory and mirrors it to one JSON file. Construction loads the file;
 * remember adds to the set and, when it grew, rewrites the whole file from it. One mutex guards
 * both the set and the flag that holds back writing while the file in place has not been taken in.
 */
#include "Mac/Store/ShootingDeletionTombstone.hpp"

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

ShootingDeletionTombstone::ShootingDeletionTombstone(std::filesystem::path directory)
    : file_(std::move(directory) / kFileName) {
  MutexLock lock(mutex_);
  untaken_ = !loadUnlocked();
}

bool ShootingDeletionTombstone::loadUnlocked() {
  auto text = FileSystem::readTextFile(file_, 64 * 1024 * 1024);
  // A missing file counts as loaded, with nothing to add; any other read error holds back writing.
  if (!text) return text.error() == FileSystemError::notFound;
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_array()) return FileSystem::keepAside(file_).has_value();
  for (const auto& item : *parsed) {
    if (!item.is_string()) continue;
    if (auto id = UUID::parse(item.get<std::string>())) stored_.insert(*id);
  }
  return true;
}

ShootingDeletionTombstone& ShootingDeletionTombstone::shared() {
  // Allocated once and never deleted, so it stays usable while other statics are destroyed at
  // exit.
  static ShootingDeletionTombstone* tombstone = [] {
    // A folder that cannot be made fails remember's write, which its caller is told of.
    (void)FileSystem::createDirectories(Paths::dataDirectory());
    return new ShootingDeletionTombstone(Paths::dataDirectory());
  }();
  return *tombstone;
}

bool ShootingDeletionTombstone::contains(const UUID& id) const {
  MutexLock lock(mutex_);
  return stored_.contains(id);
}

std::set<UUID> ShootingDeletionTombstone::ids() const {
  MutexLock lock(mutex_);
  return stored_;
}

bool ShootingDeletionTombstone::remember(const std::set<UUID>& ids) {
  if (ids.empty()) return true;
  MutexLock lock(mutex_);
  const auto before = stored_.size();
  stored_.insert(ids.begin(), ids.end());
  // The size shows whether anything was new: adding {A, B} to {A} goes from 1 to 2 and writes.
  if (stored_.size() == before) return true;
  return persistUnlocked();
}

bool ShootingDeletionTombstone::persistUnlocked() {
  // A late load merges the file's UUIDs into the set, so the rewrite below keeps them.
  if (untaken_) untaken_ = !loadUnlocked();
  if (untaken_) return false;
  std::set<std::string> texts;  // upper-case text order, as the file is sorted
  for (const auto& id : stored_) texts.insert(id.string());
  nlohmann::json array = nlohmann::json::array();
  for (const auto& text : texts) array.push_back(text);
  auto encoded = writeJsonText(array);
  return encoded && FileSystem::writeAtomically(file_, *encoded);
}

}  // namespace kelmora

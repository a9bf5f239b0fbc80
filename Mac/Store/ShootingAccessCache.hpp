#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Store/ShootingAccessEntry.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Json/JsonInputText.hpp"

namespace kelmora {

// The access entries of the active library and those parked for every other library, by libraryID.
struct ShootingAccessTables {
  ShootingAccessTable entries;
  std::map<UUID, ShootingAccessTable> parked;
  bool operator==(const ShootingAccessTables&) const = default;
};

// What a read of access.json gave.
struct ShootingAccessLoad {
  ShootingAccessTables tables;
  std::optional<UUID> libraryID;
  std::int64_t droppedEntries = 0;  // entries or parked keys that could not be decoded
};

// access.json: read once, rewritten whole after changes. Writes go through one serial writer: each save
// takes the next generation, and a write never replaces the file with a generation older than one
// already written, so a late writer cannot win with older tables. Saves within `coalesceDelay` are
// written once; `flush` (and the destructor) write what is pending right away. Thread-safe.
class ShootingAccessCache {
 public:
  static constexpr std::string_view kFileName = "access.json";
  static constexpr std::chrono::milliseconds kDefaultCoalesceDelay{300};

  explicit ShootingAccessCache(std::filesystem::path directory,
                               std::chrono::milliseconds coalesceDelay = kDefaultCoalesceDelay);
  ~ShootingAccessCache();
  ShootingAccessCache(const ShootingAccessCache&) = delete;
  ShootingAccessCache& operator=(const ShootingAccessCache&) = delete;

  std::filesystem::path file() const;

  // Reads the file entry by entry: entries that do not decode are dropped and the others kept. When
  // anything could not be decoded, the file is first kept aside (renamed beside itself) so the next
  // write cannot destroy what the program did not understand. None when there is no file or it holds
  // no JSON object. The snapshots stay in the file, which stays open while one refers to it
  // (ShootingAccessReadFile), unless the file must be read whole (a snapshot that is not plain Base64):
  // then, with `recycler`, each snapshot read hands its buffer to it once its last copy is gone (the
  // store's writer then fills that memory, already touched, with a later record).
  std::optional<ShootingAccessLoad> load(const ShootingAccessSnapshot::Recycler& recycler = {});

  // Decoding and encoding of the file form (formatVersion 1, sorted keys, compact). Decoding puts
  // `entries` under the file's libraryID in `parked`; so encoding with a libraryID leaves that key out of
  // `parked` rather than write every entry twice.
  static std::optional<ShootingAccessLoad> decode(JsonInputText text,
                                                  const ShootingAccessSnapshot::Recycler& recycler = {});
  static std::optional<std::string> encode(const ShootingAccessTables& tables,
                                           const std::optional<UUID>& libraryID);
  // The same text, handed piece by piece to `write` (false once `write` fails or an entry cannot be
  // encoded), so a file of every shooting's snapshot is never held whole in memory.
  static bool produce(const ShootingAccessTables& tables, const std::optional<UUID>& libraryID,
                      const FileSystem::PieceWriter& write);

  // Queues the file for these tables; returns its generation. Call in the order the tables changed (the
  // store calls it under its lock).
  std::uint64_t save(const ShootingAccessTables& tables, const std::optional<UUID>& libraryID);
  // Writes the pending file now, on the calling thread; true when the file on disk is the latest saved.
  [[nodiscard]] bool flush();
  std::uint64_t writtenGeneration() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelmora

#include "Mac/Store/ShootingAccessCache.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Mac/Store/ShootingAccessReadFile.hpp"
#include "Mac/Store/ShootingFileText.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

const Logger& filesLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

// Snapshots cut out of the file's text by its scan, each a placeholder in the text parsed: where its
// Base64 text lies in the file, which stays open (ShootingAccessReadFile).
struct CutSnapshots {
  std::shared_ptr<ShootingAccessReadFile> file;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // offset and length in `file`

  std::size_t size() const { return ranges.size(); }
  ShootingAccessSnapshot take(std::size_t index) const {
    return ShootingAccessSnapshot::inFile(file, ranges[index].first, ranges[index].second);
  }
};

// The snapshot a placeholder names (a NUL and its index: no Base64 text and, as the rest holds no
// escaped NUL, no other string); none for another string, SIZE_MAX for a placeholder that names none.
std::optional<std::size_t> placeholderIndex(const std::string& value, const CutSnapshots* cut) {
  if (cut == nullptr || value.empty() || value.front() != '\0') return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(value.data() + 1, value.data() + value.size(), index);
  if (error != std::errc{} || end != value.data() + value.size() || index >= cut->size()) return SIZE_MAX;
  return index;
}

// Decodes a list of entries one by one into `table`, counting the ones that fail. A snapshot's Base64
// text is moved out of the parsed value (or left in its file) and kept as it is, only checked: it is tens
// of megabytes per large shooting, and every copy or decode of it at start-up costs a page fault per page.
void decodeEntries(nlohmann::json& list, ShootingAccessTable& table, std::int64_t& dropped, CutSnapshots* cut,
                   const ShootingAccessSnapshot::Recycler& recycler) {
  if (!list.is_array()) {
    ++dropped;
    return;
  }
  for (auto& item : list) {
    std::optional<std::string> plain;   // a snapshot left in the text, not checked yet
    std::optional<std::size_t> placed;  // a cut one, checked when it was cut
    if (item.is_object()) {
      if (auto it = item.find("snapshot"); it != item.end() && it->is_string()) {
        auto& value = it->get_ref<std::string&>();
        placed = placeholderIndex(value, cut);
        if (!placed) plain = std::move(value);
        item.erase(it);
        if (placed == SIZE_MAX) {
          ++dropped;
          continue;
        }
      }
    }
    auto entry = decodeJsonValue<ShootingAccessEntry>(item);
    if (!entry || (plain && !isBase64(*plain))) {
      ++dropped;
      continue;
    }
    if (placed) entry->snapshot = cut->take(*placed);
    if (plain) entry->snapshot = ShootingAccessSnapshot::fromBase64(std::move(*plain), recycler);
    table[entry->sessionID] = std::move(*entry);  // of two entries for one shooting the last one stays
  }
}

// An entry's text without its snapshot, and where the snapshot's member goes: keys are sorted and
// "snapshot" sorts right before "state", which every entry has. A quote inside a string is always
// escaped, so `,"state":` can only be the member itself.
struct EntryText {
  std::string text;
  std::size_t snapshotAt = std::string::npos;
};

std::optional<EntryText> entryText(const ShootingAccessEntry& entry) {
  ShootingAccessEntry head = entry;
  head.snapshot.reset();
  auto value = encodeJsonValue(head);
  if (!value) return std::nullopt;
  auto text = writeJsonText(*value);
  if (!text) return std::nullopt;
  EntryText result{std::move(*text)};
  if (entry.snapshot) {
    result.snapshotAt = result.text.rfind(",\"state\":");
    if (result.snapshotAt == std::string::npos) return std::nullopt;
  }
  return result;
}

// `lost` is set when a snapshot read from the old file turned out unavailable part way: the output is
// then incomplete, and the next write leaves that snapshot out.
bool writeTable(const ShootingAccessTable& table, const FileSystem::PieceWriter& write, bool& lost) {
  if (!write("[")) return false;
  bool first = true;
  for (const auto& [id, entry] : table) {
    auto text = entryText(entry);
    if (!text) return false;
    if (!first && !write(",")) return false;
    first = false;
    // A snapshot its file no longer holds as read is left out (ShootingAccessReadFile logs the loss).
    if (!entry.snapshot || !entry.snapshot.available()) {
      if (!write(text->text)) return false;
      continue;
    }
    const std::string_view whole(text->text);
    // A snapshot read as Base64 goes back as it was read: the same bytes, never decoded.
    if (!write(whole.substr(0, text->snapshotAt)) || !write(",\"snapshot\":\"") ||
        !entry.snapshot.writeBase64(write, &lost) || !write("\"") || !write(whole.substr(text->snapshotAt))) {
      return false;
    }
  }
  return write("]");
}

// What finds a shooting's folder again, or is all that is known of a shooting kept outside the library.
// An entry of a library shooting beyond that (its last-known copy and summary) only follows its
// shooting.json, which holds all of it durably.
bool sameOutsideRecord(const ShootingAccessEntry& a, const ShootingAccessEntry& b) {
  if (a.kind == ShootingStorageKind::externalFolder || b.kind == ShootingStorageKind::externalFolder) {
    return a == b;
  }
  return a.sessionID == b.sessionID && a.kind == b.kind && a.bookmark == b.bookmark &&
         a.securityScoped == b.securityScoped && a.displayPath == b.displayPath && a.createdAt == b.createdAt;
}

bool sameOutsideRecords(const ShootingAccessTable& a, const ShootingAccessTable& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && sameOutsideRecord(x.second, y.second);
         });
}

// True when `next` differs from `last` only in what library shootings' own files hold: such a save may
// wait longer, since the file carries every shooting's whole record and writing it after every review
// mark would cost more than the mark's own write.
bool onlyFollowsRecords(const std::pair<ShootingAccessTables, std::optional<UUID>>& last,
                        const ShootingAccessTables& next, const std::optional<UUID>& libraryID) {
  if (last.second != libraryID || !sameOutsideRecords(last.first.entries, next.entries)) return false;
  const auto& parked = last.first.parked;
  return parked.size() == next.parked.size() &&
         std::equal(parked.begin(), parked.end(), next.parked.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && sameOutsideRecords(x.second, y.second);
         });
}

// The longest wait of a save that only follows library shootings' records; never shorter than the
// cache's own delay.
constexpr std::chrono::milliseconds kFollowingDelay{10'000};

}  // namespace

namespace {

bool produceTables(const ShootingAccessTables& tables, const std::optional<UUID>& libraryID,
                   const FileSystem::PieceWriter& write, bool& lost) {
  try {
    // Members in sorted key order, compact, as the JSON layer writes them.
    if (!write("{\"entries\":") || !writeTable(tables.entries, write, lost) ||
        !write(",\"formatVersion\":1")) {
      return false;
    }
    if (libraryID && !write(",\"libraryID\":\"" + libraryID->string() + "\"")) return false;
    if (!write(",\"parked\":{")) return false;
    // Object keys sort as text.
    std::map<std::string, const ShootingAccessTable*> parked;
    for (const auto& [library, table] : tables.parked) {
      // With a libraryID every reader takes that library's parked table from `entries` (decode does), so
      // a second copy of every entry with its snapshot would only double the file.
      if (libraryID && library == *libraryID) continue;
      parked.emplace(library.string(), &table);
    }
    bool first = true;
    for (const auto& [key, table] : parked) {
      if (!first && !write(",")) return false;
      first = false;
      auto name = writeJsonText(nlohmann::json(key));
      if (!name || !write(*name) || !write(":") || !writeTable(*table, write, lost)) return false;
    }
    return write("}}");
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

bool ShootingAccessCache::produce(const ShootingAccessTables& tables, const std::optional<UUID>& libraryID,
                                  const FileSystem::PieceWriter& write) {
  bool lost = false;
  return produceTables(tables, libraryID, write, lost);
}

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
  std::chrono::steady_clock::time_point armedFor;  // when the armed timer fires
  // The tables of the last save, to tell a save that only follows records from one that must not wait.
  std::optional<std::pair<ShootingAccessTables, std::optional<UUID>>> lastSaved;
  std::optional<DispatchQueue> queue;
  // The writer's pieces gather here (under writeMutex); kept between writes.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
  // How many more times a write is made when snapshots turn out unavailable part way.
  static constexpr int kLostFileAttempts = 3;
  std::string buffer;

  // Streamed through one small buffer: the file holds the Base64 text of every shooting, which is never
  // made whole in memory. `unencodable` when the tables cannot be encoded, `lost` when a snapshot turned
  // out unavailable part way. Under writeMutex.
  std::expected<void, FileSystemError> writeFile(
      const std::pair<ShootingAccessTables, std::optional<UUID>>& tables, bool& unencodable, bool& lost) {
    lost = false;
    return FileSystem::writeAtomicallyInPieces(
        directory / kFileName, [&](const FileSystem::PieceWriter& write) {
          bool writeFailed = false;
          const auto send = [&](std::string_view piece) {
            if (!writeFailed && !write(piece)) writeFailed = true;
            return !writeFailed;
          };
          const auto gather = [&](std::string_view piece) {
            if (buffer.size() + piece.size() > kBufferSize) {
              if (!send(buffer)) return false;
              buffer.clear();
            }
            if (piece.size() >= kBufferSize) return send(piece);
            buffer.append(piece);
            return true;
          };
          buffer.clear();
          if (!produceTables(tables.first, tables.second, gather, lost)) {
            unencodable = !writeFailed && !lost;
            return false;
          }
          return buffer.empty() || send(buffer);
        });
  }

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
    // A folder that cannot be made fails the write below, which reports it.
    (void)FileSystem::createDirectories(directory);
    bool unencodable = false;
    bool lost = false;
    auto result = writeFile(tables, unencodable, lost);
    // A snapshot found unavailable part way is no fault of the tables: the file it was read from is lost
    // for good, so the next attempt leaves out its snapshots (each attempt that finds one loses a file).
    for (int more = 0; !result && lost && more < kLostFileAttempts; ++more) {
      result = writeFile(tables, unencodable, lost);
    }
    if (unencodable) {
      // Tables that cannot be encoded are never written; the file keeps its last good content.
      std::lock_guard lock(mutex);
      written = std::max(written, generation);
      return false;
    }
    const bool ok = result.has_value();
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
  // The last write: one that fails leaves the file's last complete content, which the next start reads.
  (void)flush();
}

fs::path ShootingAccessCache::file() const {
  return state_->directory / kFileName;
}

namespace {

// The file's text parsed; with `snapshots`, the text its scan left, placeholders where they were cut.
std::optional<ShootingAccessLoad> decodeParsed(std::expected<nlohmann::json, JsonError> parsed,
                                               CutSnapshots* snapshots,
                                               const ShootingAccessSnapshot::Recycler& recycler) {
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ShootingAccessLoad result;
  auto& object = *parsed;
  if (auto it = object.find("entries"); it != object.end()) {
    decodeEntries(*it, result.tables.entries, result.droppedEntries, snapshots, recycler);
  } else {
    ++result.droppedEntries;
  }
  if (auto it = object.find("parked"); it != object.end() && it->is_object()) {
    for (auto& [key, list] : it->items()) {
      auto libraryID = UUID::parse(key);
      if (!libraryID) {
        ++result.droppedEntries;
        continue;
      }
      decodeEntries(list, result.tables.parked[*libraryID], result.droppedEntries, snapshots, recycler);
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

// The file as a scan through a small buffer left it, its snapshots still in `file`.
std::optional<ShootingAccessLoad> decodeScanned(ShootingAccessReadFile::Scan scan,
                                                std::shared_ptr<ShootingAccessReadFile> file) {
  CutSnapshots cut{.file = std::move(file), .ranges = std::move(scan.ranges)};
  return decodeParsed(parseJsonText(scan.rest), cut.ranges.empty() ? nullptr : &cut, {});
}

}  // namespace

std::optional<ShootingAccessLoad> ShootingAccessCache::decode(
    JsonInputText text, const ShootingAccessSnapshot::Recycler& recycler) {
  return decodeParsed(parseJsonText(text), nullptr, recycler);
}

std::optional<std::string> ShootingAccessCache::encode(const ShootingAccessTables& tables,
                                                       const std::optional<UUID>& libraryID) {
  std::string out;
  const bool made = produce(tables, libraryID, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  if (!made) return std::nullopt;
  return out;
}

std::optional<ShootingAccessLoad> ShootingAccessCache::load(
    const ShootingAccessSnapshot::Recycler& recycler) {
  // Hundreds of megabytes for a large library, nearly all snapshots: they stay in the file until needed.
  auto read = ShootingAccessReadFile::open(file());
  if (!read) return std::nullopt;
  std::optional<ShootingAccessLoad> decoded;
  if (auto scan = (*read)->takeScan()) {
    decoded = decodeScanned(std::move(*scan), std::move(*read));
  } else {
    // A file the scan cannot vouch for is parsed whole, its snapshots moved out of the parsed value.
    auto text = ShootingFileText::read(file(), SIZE_MAX);
    if (!text) return std::nullopt;
    decoded = decode(text->json(), recycler);
  }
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
      const bool follows = state_->lastSaved && onlyFollowsRecords(*state_->lastSaved, tables, libraryID);
      state_->lastSaved = *state_->pending;
      const auto delay = follows ? std::max(state_->delay, kFollowingDelay) : state_->delay;
      const auto due = std::chrono::steady_clock::now() + delay;
      // A save that must not wait arms an earlier timer than a waiting one's; the later timer then finds
      // nothing pending, or what came since.
      if (!state_->timerArmed || due < state_->armedFor) {
        state_->timerArmed = true;
        state_->armedFor = due;
        if (!state_->queue) state_->queue.emplace(DispatchQueue::serial("app.kelmora.mac.shooting-access"));
        std::weak_ptr<State> weak = state_;
        state_->queue->asyncAfter(delay, [weak] {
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

#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Presets/ShootingPreset.hpp"

namespace kelmora {

class TextCollator;

// The user's shooting presets, shared by every library: loaded from presets.json at construction and
// on `reload`, published sorted by name, and written whole after every change. Main queue only; the
// writes run in order on the store's own serial queue, each with its own snapshot of the list, so the
// file always ends with the latest list. No operation reports an error: a failed write keeps the
// change in the list and the previous file, and the next save writes everything. An unreadable file
// is kept aside (never overwritten) and reads as no presets; `keptAside` says where it went until the
// user has been told. While such a file could not be moved it stays in place and no save replaces it.
class ShootingPresetStore : public ObservableObject {
 public:
  // The name of a copy made without one, from the source's name (the "shooting.presets.copyName" text).
  using CopyName = std::function<std::string(std::string_view sourceName)>;

  // The store on the default location, made on first use.
  static ShootingPresetStore& shared();

  // Reads `file` (the default location when none) once, on the calling thread. `localeID` picks the
  // name order (the user's locale when empty). The writes run on `writes` (tests); none: a serial queue
  // of the store's own.
  explicit ShootingPresetStore(std::optional<std::filesystem::path> file = std::nullopt,
                               CopyName copyName = defaultCopyName(), std::string localeID = {},
                               std::optional<DispatchQueue> writes = std::nullopt);
  ~ShootingPresetStore() override;

  static CopyName defaultCopyName();

  const Published<std::vector<ShootingPreset>>& presets() const { return presets_; }
  const std::filesystem::path& fileURL() const { return file_; }
  // Where a reload moved an unreadable presets file, kept (also across later reloads) until
  // `acknowledgeKeptAside`, so the notice reaches the user whichever view reloads first.
  const Published<std::optional<std::filesystem::path>>& keptAside() const { return keptAside_; }
  void acknowledgeKeptAside();

  // Waits for pending writes, then reads the file again and publishes its presets.
  void reload();
  std::optional<ShootingPreset> preset(const UUID& presetID) const;
  // Stores the preset (name trimmed, updatedAt now) in place of the one with its ID, or at the end.
  ShootingPreset upsert(ShootingPreset preset);
  // A new empty preset; the detail is kept exactly as given.
  ShootingPreset create(const std::string& name, const std::optional<std::string>& detail);
  // A copy with fresh identifiers; none for an unknown ID.
  std::optional<ShootingPreset> duplicate(const UUID& presetID, const std::optional<std::string>& name);
  // Removes every preset with the ID and saves (also when none had it).
  void remove(const UUID& presetID);
  // The catalog (role-free, renumbered, identifiers kept) and normalised balance of a preset; nothing
  // for an unknown ID.
  void replaceAttributes(const UUID& presetID, const std::vector<LiveShootingAttribute>& attributes,
                         const std::optional<ShootingWhiteBalance>& whiteBalance);

  // Blocks until every submitted write has finished (tests, reload).
  void waitForWrites() const;
  // Writes the latest list still waiting for its write now, on the calling thread, and returns once it
  // is on disk (or the write failed); the queued write then finds nothing left. For exit, where the
  // queue no longer starts what waits on it.
  void flushNow() const;

 private:
  void persist(std::vector<ShootingPreset> list);
  void sortByName(std::vector<ShootingPreset>& list) const;

  // The list a write is still to put on disk, shared with the queued writes: each write takes the
  // newest one waiting, so a later write never puts back an older list.
  struct PendingWrite {
    std::mutex writing;  // held for a whole write: one at a time, in order
    std::mutex lock;     // guards `list`
    std::optional<std::vector<ShootingPreset>> list;
  };
  static void writePending(PendingWrite& pending, const std::filesystem::path& file);

  std::filesystem::path file_;
  CopyName copyName_;
  std::unique_ptr<TextCollator> collator_;
  DispatchQueue queue_;
  std::shared_ptr<PendingWrite> pending_ = std::make_shared<PendingWrite>();
  // The file could not be read and could not be moved aside: saves publish but write nothing until a
  // later attempt moves it.
  bool unreadableInPlace_ = false;
  Published<std::optional<std::filesystem::path>> keptAside_{*this};
  Published<std::vector<ShootingPreset>> presets_{*this};
};

}  // namespace kelmora

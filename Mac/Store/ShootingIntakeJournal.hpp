#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingIntake.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What one batch of imported or transferred files is about to become, kept beside the shooting's
// originals while the batch is installed and recorded. A process killed between a file's install under
// its committed name and the write of shooting.json that names it leaves the file with no record; with
// this journal the next start records it as the batch would have (its sent name, dates, group and pairing),
// from the installed file or, when the kill came before its install, from its synced staging copy.
// One journal per shooting at a time (the store's import queue runs one batch at a time); a hidden file, so
// it is never taken for an original. Blocking file work; no lock.
class ShootingIntakeJournal {
 public:
  static constexpr std::string_view kFileName = ".kelmora-intake.json";

  // One file of the batch: its commit request (sourceURL is its staging file) and the name it takes.
  struct Entry {
    ShootingIntake::CommitRequest request;
    std::string committedName;
  };

  // Writes the batch's requests atomically (synced) before any of them is installed; false when it could
  // not be written (the batch then goes on as before, without the safety net). A journal already there
  // that cannot be read, or does not decode and cannot be kept aside, is never written over.
  [[nodiscard]] static bool write(const std::filesystem::path& originals,
                                  std::span<const ShootingIntake::CommitRequest> requests);
  // The entries of the journal of `originals`, their requests addressed to `sessionID`; none when there is
  // no journal. A journal that cannot be read is kept aside under another hidden name and gives none.
  static std::optional<std::vector<Entry>> read(const std::filesystem::path& originals,
                                                const UUID& sessionID);
  // The names of Originals the journal there names (each file's staging copy and committed name), read
  // without changing anything: a journal that cannot be read, or none, names nothing.
  static std::set<std::string, std::less<>> namedFiles(const std::filesystem::path& originals);
  // The batch is recorded (or failed and took its files back): the journal goes.
  static void remove(const std::filesystem::path& originals);
  // Whether `entry` of Originals is a journal of this kind or one kept aside by `read`: a regular file,
  // the shooting's own, which goes with the shooting when it is removed.
  static bool isJournalFile(const std::filesystem::path& entry);
};

}  // namespace kelmora

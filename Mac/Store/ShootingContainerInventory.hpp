#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What cleanupContainer did.
struct ShootingSourceCleanup {
  std::int64_t removedCount = 0;  // the number of names given when the container was removed, else 0
  bool removedContainer = false;
  bool blockedByUnknownEntries = false;
  bool operator==(const ShootingSourceCleanup&) const = default;
};

// What a shooting's container holds beyond the files its photos name, entry by entry ("Originals/<name>"
// for those in Originals, but for the unnamed originals), each list sorted.
struct ShootingContainerContents {
  // Entries no part of the store made (a stray file, a folder or a link where an original belongs, a
  // file in Originals under a name the store never gives this shooting): they keep the container.
  std::vector<std::string> foreign;
  // Regular files of Originals, by their names there, under a name the store gives this shooting's
  // originals that no record, journal or run marker names: an install whose record a stopped process
  // never wrote (its journal damaged) looks so, and so does a user's own file of that name. Only the user
  // can tell the two apart, so they are shown by name before they go with the shooting.
  std::vector<std::string> unnamedOriginals;
  // Files the intake still has under way names: those the pending journal of Originals names (staging
  // copies and the originals installed from them), and, while a stopped run's marker is there, that
  // marker and the run's staging copies. The shooting's own.
  std::vector<std::string> intakeFiles;
  // The intake journal of Originals and those kept aside because they could not be read: the shooting's
  // own as well, and of no use without it.
  std::vector<std::string> journals;
  bool operator==(const ShootingContainerContents&) const = default;
};

// What a container holds beyond the store's own files, and its removal only when it holds nothing else.
// Stateless, blocking, any thread.
namespace ShootingStorageEngine {

// The container of shooting `sessionID` against `knownNames` (the files its photos name): everything
// but the entries no list takes: the managed top level (isManagedTopLevelEntry, the commit journal and
// one kept aside among them), and in Originals ".DS_Store" and the known names as regular files. The
// journals are ShootingIntakeJournal::isJournalFile's; the intake's files those its readable journal
// names (ShootingIntakeJournal::namedFiles) and the run marker with the staging copies it stands for;
// the unnamed originals the other regular files under a name the store gives the shooting's originals
// (of a photo key beginning with its lower-case UUID, or of an imported file's own upper-case UUID).
// Every list empty when the container cannot be listed.
ShootingContainerContents containerContents(const std::filesystem::path& root, const UUID& sessionID,
                                            const std::set<std::string, std::less<>>& knownNames);

// Sorted: top-level names that are not the store's own (isManagedTopLevelEntry), and "Originals/<name>"
// for entries of Originals that are neither known names nor ".DS_Store". Empty when the container cannot
// be listed.
std::vector<std::string> unknownEntries(const std::filesystem::path& root,
                                        const std::set<std::string, std::less<>>& knownNames);

// Removes the whole container when `removeRoot` is set and it holds nothing unknown; never removes
// single entries and never follows a symbolic link while deleting.
ShootingSourceCleanup cleanupContainer(const std::filesystem::path& at, const std::vector<std::string>& names,
                                       bool removeRoot);

}  // namespace ShootingStorageEngine

}  // namespace kelmora

#include "Mac/Store/ShootingContainerInventory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingIntakeJournal.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::ShootingStorageEngine {

namespace fs = std::filesystem;

namespace {

// Whether `name` is one the store gives an original of shooting `sessionID` (LiveShootingCommittedName
// over its photo keys): a key beginning with the shooting's lower-case UUID and "-" (received and
// transferred photos, LiveShootingPhotoIdentity), or an imported file's key, a UUID of its own in
// upper case, followed by the paired video's "-paired", a claimed name's "-2", "-3", ... and the
// extension.
bool isCommittedNameOf(const UUID& sessionID, std::string_view name) {
  if (name.starts_with(sessionID.lowercaseString() + "-")) return true;
  constexpr std::size_t kUUIDLength = 36;
  if (name.size() < kUUIDLength) return false;
  const auto key = UUID::parse(name.substr(0, kUUIDLength));
  if (!key || key->string() != name.substr(0, kUUIDLength)) return false;
  std::string_view rest = name.substr(kUUIDLength);
  if (rest.starts_with("-paired")) rest.remove_prefix(7);
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
    const auto digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || (digits == std::string_view::npos && rest.empty())) return false;
    rest.remove_prefix(digits == std::string_view::npos ? rest.size() : digits);
  }
  return rest.empty() || rest.starts_with('.');
}

}  // namespace

std::vector<std::string> unknownEntries(const fs::path& root,
                                        const std::set<std::string, std::less<>>& knownNames) {
  std::vector<std::string> unknown;
  std::error_code error;
  fs::directory_iterator top(root, error);
  if (error) return {};
  for (const fs::directory_iterator end; top != end; top.increment(error)) {
    if (error) break;
    if (!isManagedTopLevelEntry(top->path())) unknown.push_back(top->path().filename().string());
  }
  error.clear();
  for (fs::directory_iterator it(root / "Originals", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != ".DS_Store" && !knownNames.contains(name)) unknown.push_back("Originals/" + name);
  }
  std::sort(unknown.begin(), unknown.end());
  return unknown;
}

ShootingContainerContents containerContents(const fs::path& root, const UUID& sessionID,
                                            const std::set<std::string, std::less<>>& knownNames) {
  ShootingContainerContents contents;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!isManagedTopLevelEntry(it->path())) contents.foreign.push_back(it->path().filename().string());
  }
  if (error) return {};
  const fs::path originals = root / "Originals";
  // What the intake still has under way names its files: the pending journal its staging copies and the
  // names they take, a stopped run's marker its staging copies (and itself).
  const auto journaled = ShootingIntakeJournal::namedFiles(originals);
  struct stat markerInfo {};
  const bool stoppedRun = ::lstat((originals / ShootingCopyBatch::kRunMarker).c_str(), &markerInfo) == 0 &&
                          S_ISREG(markerInfo.st_mode);
  for (fs::directory_iterator it(originals, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name == ".DS_Store") continue;
    if (ShootingIntakeJournal::isJournalFile(it->path())) {
      contents.journals.push_back("Originals/" + name);
      continue;
    }
    // Never through a link: a link or a folder under an original's name is no original.
    struct stat info {};
    const bool regular = ::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (regular && knownNames.contains(name)) continue;
    const bool ofStoppedRun =
        stoppedRun && (name == ShootingCopyBatch::kRunMarker || ShootingCopyBatch::isStagingName(name));
    if (regular && (journaled.contains(name) || ofStoppedRun)) {
      contents.intakeFiles.push_back("Originals/" + name);
    } else if (regular && isCommittedNameOf(sessionID, name)) {
      contents.unnamedOriginals.push_back(name);
    } else {
      contents.foreign.push_back("Originals/" + name);
    }
  }
  std::sort(contents.foreign.begin(), contents.foreign.end());
  std::sort(contents.unnamedOriginals.begin(), contents.unnamedOriginals.end());
  std::sort(contents.intakeFiles.begin(), contents.intakeFiles.end());
  std::sort(contents.journals.begin(), contents.journals.end());
  return contents;
}

ShootingSourceCleanup cleanupContainer(const fs::path& at, const std::vector<std::string>& names,
                                       bool removeRoot) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(at, error))) return {};
  if (!unknownEntries(at, {names.begin(), names.end()}).empty()) return {0, false, true};
  if (!removeRoot) return {};
  // removeTree never descends through a link; a container that is itself a link loses only the link.
  const bool isLink = fs::is_symlink(fs::symlink_status(at, error));
  const auto removed = isLink ? FileSystem::remove(at) : FileSystem::removeTree(at);
  if (!removed) return {};
  return {static_cast<std::int64_t>(names.size()), true, false};
}

}  // namespace kelmora::ShootingStorageEngine

#include "Mac/Store/StandardizationReferenceLibrary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Text/TextCollator.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxReferenceFileBytes = 16 * 1024 * 1024;

const Logger& filesLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

std::optional<StandardizationReference> decodeReference(std::string_view text) {
  auto reference = decodeJson<StandardizationReference>(text);
  if (!reference) return std::nullopt;
  return std::move(*reference);
}

bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The whole contents of a regular file (links are not followed), or none.
std::optional<std::vector<std::uint8_t>> readPlainFile(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto bytes = FileSystem::readFile(path, kMaxReferenceFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The text of a reference.json that is a regular file (links followed), or none. Opened without waiting,
// so a FIFO or a device where the file is expected is refused instead of holding the listing until
// something writes to it.
std::optional<std::string> readRecordText(const fs::path& path) {
  auto file = FileSystem::openForReading(path);
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > kMaxReferenceFileBytes) return std::nullopt;
  std::string text;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    auto n = file->read(chunk);
    if (!n) return std::nullopt;
    if (*n == 0) return text;
    text.append(reinterpret_cast<const char*>(chunk.data()), *n);
    if (text.size() > kMaxReferenceFileBytes) return std::nullopt;
  }
}

// Compares two regular files chunk by chunk: none when either cannot be read.
std::optional<bool> sameContents(const fs::path& a, const fs::path& b) {
  struct stat infoA {};
  struct stat infoB {};
  if (::lstat(a.c_str(), &infoA) != 0 || !S_ISREG(infoA.st_mode)) return std::nullopt;
  if (::lstat(b.c_str(), &infoB) != 0 || !S_ISREG(infoB.st_mode)) return std::nullopt;
  const int fdA = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fdA < 0) return std::nullopt;
  FileHandle fileA(fdA, a);
  const int fdB = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fdB < 0) return std::nullopt;
  FileHandle fileB(fdB, b);
  if (infoA.st_size != infoB.st_size) return false;
  std::array<std::uint8_t, 64 * 1024> bufferA{};
  std::array<std::uint8_t, 64 * 1024> bufferB{};
  for (;;) {
    auto readA = fileA.read(bufferA);
    if (!readA) return std::nullopt;
    std::size_t filled = 0;
    while (filled < *readA) {
      auto readB = fileB.read(std::span(bufferB.data() + filled, *readA - filled));
      if (!readB) return std::nullopt;
      if (*readB == 0) return false;
      filled += *readB;
    }
    if (*readA == 0) return true;
    if (!std::equal(bufferA.begin(), bufferA.begin() + static_cast<std::ptrdiff_t>(*readA),
                    bufferB.begin())) {
      return false;
    }
  }
}

std::set<std::string> entryNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// Same reference.json bytes and the same top-level entries with the same contents; sub-folders count
// as matching by name.
bool foldersMatch(const fs::path& a, const fs::path& b) {
  const auto manifestA = readPlainFile(a / "reference.json");
  const auto manifestB = readPlainFile(b / "reference.json");
  if (!manifestA || !manifestB || *manifestA != *manifestB) return false;
  const auto names = entryNames(a);
  if (names != entryNames(b)) return false;
  for (const std::string& name : names) {
    if (name == "reference.json") continue;
    const auto same = sameContents(a / name, b / name);
    if (same.has_value() && !*same) return false;
    if (!same.has_value()) {
      // Both unreadable (folders, links) pass; one readable and one not do not.
      const bool readableA = readPlainFile(a / name).has_value();
      const bool readableB = readPlainFile(b / name).has_value();
      if (readableA != readableB) return false;
    }
  }
  return true;
}

bool copyFolder(const fs::path& from, const fs::path& to) {
  if (!FileSystem::createDirectories(to)) return false;
  std::error_code error;
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status(error);
    if (error) return false;
    const fs::path target = to / it->path().filename();
    if (fs::is_directory(status)) {
      if (!copyFolder(it->path(), target)) return false;
    } else if (fs::is_regular_file(status)) {
      if (!FileSystem::copyNoReplace(it->path(), target)) return false;
    }
  }
  return !error;
}

// Where a folder is made whole before it moves to `target` in one step: beside it, under a hidden name
// the listing never takes for a reference, unique to this attempt.
fs::path stagingBeside(const fs::path& target, std::string_view step) {
  std::string name(".");
  name += target.filename().string();
  name += '.';
  name += step;
  name += '-';
  name += UUID::random().string();
  return target.parent_path() / name;
}

// Copies the folder beside its destination under a name the listing never takes for a reference, then
// moves it into place whole: a copy that fails part way leaves nothing a later copy would take for a
// reference already there.
bool copyFolderWhole(const fs::path& from, const fs::path& to) {
  const fs::path staging = stagingBeside(to, "copying");
  if (copyFolder(from, staging) && FileSystem::moveNoReplace(staging, to)) return true;
  (void)FileSystem::removeTree(staging);  // a hidden name: what a failed removal leaves is never listed
  return false;
}

}  // namespace

std::optional<std::vector<StandardizationReference>> StandardizationReferenceLibrary::listIfReadable() const {
  const fs::path folder = referencesFolder();
  std::error_code error;
  if (fs::symlink_status(folder, error).type() == fs::file_type::not_found) {
    return std::vector<StandardizationReference>{};
  }
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  std::vector<StandardizationReference> references;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const std::string name = it->path().filename().string();
    auto text = readRecordText(it->path() / "reference.json");
    if (!text) continue;
    auto reference = decodeReference(*text);
    if (!reference || reference->id.string() != name) continue;
    references.push_back(std::move(*reference));
  }
  const TextCollator collator({}, {CollationStrength::accents, true});
  std::stable_sort(references.begin(), references.end(),
                   [&](const auto& a, const auto& b) { return collator.less(a.name, b.name); });
  return references;
}

std::optional<fs::path> StandardizationReferenceLibrary::previewPath(
    const StandardizationReference& reference) const {
  if (!FileSystem::isSafeComponent(reference.previewFileName)) return std::nullopt;
  return folder(reference.id) / reference.previewFileName;
}

namespace {

// Makes a reference's folder whole under a hidden name the listing never takes for a reference, then
// moves it into place without replacing anything; nothing is left behind on failure.
bool saveNewFolder(const fs::path& references, const fs::path& target, std::string_view encoded) {
  if (!FileSystem::createDirectories(references)) return false;
  const fs::path staging = stagingBeside(target, "saving");
  if (FileSystem::createDirectories(staging) &&
      FileSystem::writeAtomically(staging / "reference.json", encoded) &&
      FileSystem::moveNoReplace(staging, target)) {
    return true;
  }
  (void)FileSystem::removeTree(staging);  // a hidden name: what a failed removal leaves is never listed
  return false;
}

}  // namespace

bool StandardizationReferenceLibrary::save(const StandardizationReference& reference) const {
  const fs::path target = folder(reference.id);
  const fs::path file = target / "reference.json";
  const auto encoded = encodeJsonPretty(reference);
  const bool made = encoded && !somethingExists(target);
  if (made && saveNewFolder(referencesFolder(), target, *encoded)) return true;
  if (!encoded || made || !FileSystem::createDirectories(target)) {
    filesLog().error("REFERENCE SAVE failed id=" + reference.id.string());
    return false;
  }
  if (somethingExists(file)) {
    const auto text = readRecordText(file);
    if ((!text || !decodeReference(*text)) && !FileSystem::keepAside(file)) {
      filesLog().error("REFERENCE SAVE failed id=" + reference.id.string());
      return false;
    }
  }
  if (!FileSystem::writeAtomically(file, *encoded)) {
    filesLog().error("REFERENCE SAVE failed id=" + reference.id.string());
    return false;
  }
  return true;
}

std::optional<fs::path> StandardizationReferenceLibrary::moveToTrash(const UUID& id) const {
  auto trashed = somethingExists(folder(id)) ? FileSystem::moveToTrash(folder(id))
                                             : std::unexpected(FileSystemError::notFound);
  if (!trashed) {
    filesLog().error("REFERENCE TRASH failed id=" + id.string());
    return std::nullopt;
  }
  return std::move(*trashed);
}

bool StandardizationReferenceLibrary::takeBackFromTrash(const UUID& id, const fs::path& inTrash) const {
  if (!FileSystem::createDirectories(referencesFolder()) ||
      !FileSystem::restoreFromTrash(inTrash, folder(id))) {
    filesLog().error("REFERENCE TAKE BACK failed id=" + id.string());
    return false;
  }
  return true;
}

std::vector<StandardizationReference> StandardizationReferenceLibrary::list() const {
  return listIfReadable().value_or(std::vector<StandardizationReference>{});
}

std::map<UUID, StandardizationReferenceCopy> StandardizationReferenceLibrary::ensureCopies(
    const std::vector<UUID>& ids, const fs::path& from, const fs::path& to) {
  std::map<UUID, StandardizationReferenceCopy> outcomes;
  const StandardizationReferenceLibrary source(from);
  const StandardizationReferenceLibrary destination(to);
  for (const UUID& id : ids) {
    if (outcomes.contains(id)) continue;
    const fs::path sourceFolder = source.referencesFolder() / id.string();
    const fs::path destinationFolder = destination.referencesFolder() / id.string();
    if (!somethingExists(sourceFolder)) {
      outcomes[id] = StandardizationReferenceCopy::missingSource;
    } else if (somethingExists(destinationFolder)) {
      outcomes[id] = foldersMatch(sourceFolder, destinationFolder)
                         ? StandardizationReferenceCopy::alreadyPresent
                         : StandardizationReferenceCopy::keptExisting;
    } else if (FileSystem::createDirectories(destination.referencesFolder()) &&
               copyFolderWhole(sourceFolder, destinationFolder)) {
      outcomes[id] = StandardizationReferenceCopy::copied;
    } else {
      filesLog().error("REFERENCE COPY failed id=" + id.string());
      outcomes[id] = StandardizationReferenceCopy::failed;
    }
  }
  return outcomes;
}

}  // namespace kelmora

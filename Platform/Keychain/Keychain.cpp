/*
 * Keeps each key, certificate or secret as one file whose extension gives the class and whose stem
 * gives the name, numbered from the second item on. Lookups list the folder and parse the file
 * names, so there is no index to keep in step. Changes take one process-wide mutex; reads take
 * none and rely on items appearing under their final name only when complete. add() and
 * setSecret() report success only after the folder is synced. Failures of the FileSystem and Paths
 * helpers are translated to KeychainError on the way out.
 */
#include "Platform/Keychain/Keychain.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/SecureRandom.hpp"

namespace kelmora {

namespace {

constexpr mode_t itemMode = 0600;
constexpr mode_t folderMode = 0700;
// Keys, certificates and token maps are small; anything larger is not one of ours.
constexpr std::size_t maximumItemBytes = 1 << 20;

// One mutex for all Keychain objects of the process, since several may point at the same folder.
// It is not recursive: a method that holds it must not call remove(), which locks it again. Other
// processes are not held back by it.
std::mutex& writeMutex() {
  static std::mutex mutex;
  return mutex;
}

// The extension is what tells the classes apart on disk, so changing one would hide the items
// already stored under it.
std::string_view extension(KeychainItemClass itemClass) {
  switch (itemClass) {
    case KeychainItemClass::privateKey:
      return "key";
    case KeychainItemClass::certificate:
      return "crt";
    case KeychainItemClass::secret:
      return "secret";
  }
  return "secret";
}

// The ban on a leading dot keeps item names apart from the hidden ".new-" temporaries of add().
bool isValidName(std::string_view name) {
  return !name.empty() && !name.starts_with('.') && name.size() <= 200 && FileSystem::isSafeComponent(name);
}

std::string secretName(std::string_view service, std::string_view account) {
  return std::string(service) + "@" + std::string(account);
}

// A link, a folder or an oversized file all mean that the path holds no item of ours, hence one
// shared answer. A missing file falls to the default and becomes io, so a caller that treats
// absence differently must test for it before translating.
KeychainError fromFileSystem(FileSystemError error) {
  switch (error) {
    case FileSystemError::permission:
      return KeychainError::permission;
    case FileSystemError::symlink:
    case FileSystemError::isDirectory:
    case FileSystemError::tooLarge:
      return KeychainError::unreadable;
    case FileSystemError::unsafeName:
      return KeychainError::invalidName;
    default:
      return KeychainError::io;
  }
}

// The item index of `file`: 1 for "<name>.<ext>", n for "<name>-<n>.<ext>" with n >= 2, else none.
std::optional<unsigned> itemIndex(std::string_view file, std::string_view name, std::string_view ext) {
  // With name "phone" and extension "key", "phone.key" leaves an empty rest and is 1, while
  // "phone-3.key" leaves "-3" and is 3. "phonebook.key" leaves "book", which does not start with a
  // dash, and is no match.
  if (!file.starts_with(name)) return std::nullopt;
  auto rest = file.substr(name.size());
  std::string dotExt(1, '.');
  dotExt.append(ext);
  if (!rest.ends_with(dotExt)) return std::nullopt;
  rest.remove_suffix(dotExt.size());
  if (rest.empty()) return 1u;
  if (rest.size() < 2 || rest[0] != '-') return std::nullopt;
  rest.remove_prefix(1);
  // Refusing a leading zero gives each index a single spelling: "phone-02.key" is not a second
  // form of "phone-2.key".
  if (rest[0] == '0') return std::nullopt;
  unsigned index = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
  // The whole rest must be digits, so "2a" fails, as does a number too large for unsigned.
  // "phone-1.key" is refused because the first item carries no number.
  if (error != std::errc() || end != rest.data() + rest.size() || index < 2) return std::nullopt;
  return index;
}

std::expected<std::vector<std::string>, KeychainError> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that was never created holds no items, so this is an empty list and not an error.
    if (errno == ENOENT) return names;
    return std::unexpected(errno == EACCES ? KeychainError::permission : KeychainError::io);
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::vector<std::uint8_t>, KeychainError> readItem(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP instead of reading its target. O_NONBLOCK
  // keeps the open from hanging on a FIFO, which the regular-file test below then rejects.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(KeychainError::unreadable);
    return std::unexpected(errno == EACCES ? KeychainError::permission : KeychainError::io);
  }
  FileHandle handle(fd, path);
  struct stat info {};
  // Type, size and owner are taken from the open descriptor, not from the path, so they describe
  // the very file that is read even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return std::unexpected(KeychainError::io);
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > maximumItemBytes) {
    return std::unexpected(KeychainError::unreadable);
  }
  if (info.st_uid != ::geteuid()) return std::unexpected(KeychainError::permission);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  // One read may return fewer bytes than asked for. If the file has shrunk since fstat, the loop
  // stops at its end and the buffer is cut to what arrived.
  while (filled < bytes.size()) {
    auto count = handle.read(std::span(bytes).subspan(filled));
    if (!count) return std::unexpected(KeychainError::io);
    if (*count == 0) break;
    filled += *count;
  }
  bytes.resize(filled);
  return bytes;
}

// The counterpart of itemIndex: index 1 gives "phone.key" and 2 gives "phone-2.key". The two must
// change together, or items written here would no longer be found.
std::string itemNaming(std::string_view stem, std::string_view ext, int index) {
  std::string name(stem);
  if (index != 1) name.append("-").append(std::to_string(index));
  name.append(".").append(ext);
  return name;
}

}  // namespace

std::string_view toString(KeychainError error) noexcept {
  switch (error) {
    case KeychainError::invalidName:
      return "invalidName";
    case KeychainError::unreadable:
      return "unreadable";
    case KeychainError::permission:
      return "permission";
    case KeychainError::io:
      return "io";
  }
  return "io";
}

std::filesystem::path Keychain::standardFolder() {
  return Paths::dataDirectory() / "keychain";
}

// Creates the parents first, then the folder itself. Both callers hold the write mutex.
std::expected<void, KeychainError> Keychain::ensureFolder() {
  const auto parent = folder_.parent_path();
  if (auto created = FileSystem::createDirectories(parent, folderMode); !created) {
    return std::unexpected(fromFileSystem(created.error()));
  }
  if (auto made = Paths::ensurePrivateDirectory(folder_); !made) {
    return std::unexpected(fromFileSystem(made.error()));
  }
  return {};
}

std::expected<std::vector<KeychainItem>, KeychainError> Keychain::items(KeychainItemClass itemClass,
                                                                        std::string_view name) const {
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  auto files = listFolder(folder_);
  if (!files) return std::unexpected(files.error());
  std::vector<std::pair<unsigned, std::string>> matching;
  for (const auto& file : *files) {
    if (auto index = itemIndex(file, name, extension(itemClass))) matching.emplace_back(*index, file);
  }
  // Orders by number, because the text order of the listing puts "phone-10.key" before
  // "phone-2.key" and "phone-2.key" before "phone.key".
  std::sort(matching.begin(), matching.end());
  std::vector<KeychainItem> found;
  for (const auto& [index, file] : matching) {
    auto bytes = readItem(folder_ / file);
    if (!bytes) return std::unexpected(bytes.error());
    found.push_back({file, std::move(*bytes)});
  }
  return found;
}

std::expected<std::vector<KeychainItem>, KeychainError> Keychain::allItems(
    KeychainItemClass itemClass) const {
  auto files = listFolder(folder_);
  if (!files) return std::unexpected(files.error());
  std::string suffix(1, '.');
  suffix.append(extension(itemClass));
  std::vector<KeychainItem> found;
  for (const auto& file : *files) {
    // The order here is that of the file names, not of the item numbers as in items().
    if (file.starts_with('.') || !file.ends_with(suffix)) continue;
    auto bytes = readItem(folder_ / file);
    if (!bytes) return std::unexpected(bytes.error());
    found.push_back({file, std::move(*bytes)});
  }
  return found;
}

std::expected<Keychain::AddResult, KeychainError> Keychain::add(KeychainItemClass itemClass,
                                                                std::string_view name,
                                                                const std::vector<std::uint8_t>& data) {
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  // Held from the duplicate check to the final sync, so two threads adding the same bytes cannot
  // both find them absent and store them twice.
  std::lock_guard lock(writeMutex());
  // items() takes no lock, so it can be called with the mutex held. If an existing item cannot be
  // read the add fails too, as it could not rule out a duplicate.
  auto existing = items(itemClass, name);
  if (!existing) return std::unexpected(existing.error());
  for (const auto& item : *existing) {
    if (item.data == data) return AddResult{item.reference, true};
  }
  // Comes after the duplicate check, so adding known bytes changes nothing on disk.
  if (auto ready = ensureFolder(); !ready) return std::unexpected(ready.error());

  // Written in full under a hidden temporary name, then moved to the first free item name without
  // ever replacing one, so a reader never sees half an item.
  const auto suffix = secureRandomBytes(8);
  if (!suffix) return std::unexpected(KeychainError::io);
  // The temporary lies in the item folder itself, so the move stays a rename within one directory.
  const auto temporary = folder_ / (".new-" + hexEncode(*suffix));
  auto handle = FileSystem::createExclusive(temporary, itemMode);
  if (!handle) return std::unexpected(fromFileSystem(handle.error()));
  // Each step runs only if the one before succeeded, and the first error is kept. The bytes are
  // synced before the move, so that after a crash the final name does not stand for contents that
  // never reached the disk.
  auto written = handle->write(data);
  if (written) written = handle->sync();
  if (written) written = handle->close();
  if (!written) {
    // Only the temporary this call created; the add already fails with the write's error.
    (void)FileSystem::remove(temporary);
    return std::unexpected(fromFileSystem(written.error()));
  }
  // With "phone.key" and "phone-2.key" present, the new item becomes "phone-3.key"; if "phone.key"
  // was removed earlier, that name is taken again.
  auto moved = FileSystem::moveToUniqueName(temporary, folder_, name, extension(itemClass), itemNaming);
  if (!moved) {
    // Only the temporary this call created; the add already fails with the move's error.
    (void)FileSystem::remove(temporary);
    return std::unexpected(fromFileSystem(moved.error()));
  }
  // The item's name is durable only once the folder is synced: a crash before that could lose a key or
  // a certificate the caller was told is stored. So a failed sync fails the add, and the item goes again
  // (a caller that retries or draws a new key must not find this one beside it). Should that removal
  // not reach the disk either, the item a crash brings back is one the identity checks see.
  if (auto synced = FileSystem::syncDirectory(folder_); !synced) {
    // Neither result changes the answer, which is the sync's error; an item a failed removal leaves is
    // the one a crash would bring back, which the identity checks see (above).
    (void)FileSystem::remove(*moved);
    (void)FileSystem::syncDirectory(folder_);
    return std::unexpected(fromFileSystem(synced.error()));
  }
  // The reference is the bare file name, the form remove() expects.
  return AddResult{moved->filename().string(), false};
}

std::expected<void, KeychainError> Keychain::remove(KeychainItemClass itemClass, std::string_view reference) {
  const auto dot = reference.rfind('.');
  // The npos test must precede substr: npos + 1 wraps to 0, so a bare "key" would pass as its own
  // extension. The extension has to match the class, so "phone.key" cannot be removed as a
  // certificate.
  if (!isValidName(reference) || dot == std::string_view::npos ||
      reference.substr(dot + 1) != extension(itemClass)) {
    return std::unexpected(KeychainError::invalidName);
  }
  std::lock_guard lock(writeMutex());
  auto removed = FileSystem::remove(folder_ / std::string(reference));
  // Absence is tested on the untranslated error, since fromFileSystem would turn it into io.
  if (!removed && removed.error() != FileSystemError::notFound)
    return std::unexpected(fromFileSystem(removed.error()));
  return {};
}

std::expected<void, KeychainError> Keychain::removeAll(KeychainItemClass itemClass, std::string_view name) {
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  auto files = listFolder(folder_);
  if (!files) return std::unexpected(files.error());
  for (const auto& file : *files) {
    if (!itemIndex(file, name, extension(itemClass))) continue;
    // remove() locks for each file, so this method must not hold the mutex itself. Other changes
    // can therefore fall between two removals, and an item added after the listing stays. The
    // first failure ends the loop with the earlier items already gone.
    if (auto removed = remove(itemClass, file); !removed) return removed;
  }
  return {};
}

std::expected<std::optional<std::vector<std::uint8_t>>, KeychainError> Keychain::secret(
    std::string_view service, std::string_view account) const {
  const auto name = secretName(service, account);
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  auto bytes = readItem(folder_ / itemNaming(name, extension(KeychainItemClass::secret), 1));
  if (!bytes) {
    struct stat info {};
    const auto path = folder_ / itemNaming(name, extension(KeychainItemClass::secret), 1);
    // readItem reports a missing file as io, so the path is looked at again to tell "none stored"
    // from a real failure. lstat does not follow links, so a dangling link counts as present and
    // keeps its error.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
      return std::optional<std::vector<std::uint8_t>>();
    return std::unexpected(bytes.error());
  }
  return std::optional(std::move(*bytes));
}

std::expected<void, KeychainError> Keychain::setSecret(std::string_view service, std::string_view account,
                                                       const std::vector<std::uint8_t>& data) {
  const auto name = secretName(service, account);
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  std::lock_guard lock(writeMutex());
  if (auto ready = ensureFolder(); !ready) return std::unexpected(ready.error());
  auto written =
      FileSystem::writeAtomically(folder_ / itemNaming(name, extension(KeychainItemClass::secret), 1),
                                  std::span<const std::uint8_t>(data), itemMode);
  if (!written) return std::unexpected(fromFileSystem(written.error()));
  // writeAtomically does not report its folder sync: the secret (the pairing tokens, a peer's pinned
  // key) is only durable once the folder is synced, so that sync is asked again and its failure fails
  // the write; the caller keeps the secret as not stored and writes it again.
  if (auto synced = FileSystem::syncDirectory(folder_); !synced)
    return std::unexpected(fromFileSystem(synced.error()));
  return {};
}

std::expected<void, KeychainError> Keychain::removeSecret(std::string_view service,
                                                          std::string_view account) {
  const auto name = secretName(service, account);
  if (!isValidName(name)) return std::unexpected(KeychainError::invalidName);
  // No lock here, because remove() takes it. A secret that does not exist counts as removed.
  return remove(KeychainItemClass::secret, itemNaming(name, extension(KeychainItemClass::secret), 1));
}

std::expected<Keychain::AccessState, KeychainError> Keychain::ensurePrivateAccess() {
  std::lock_guard lock(writeMutex());
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0) {
    if (errno == ENOENT) return AccessState::alreadyPrivate;
    return std::unexpected(KeychainError::io);
  }
  // Checked before any chmod, so a link, a non-folder or a folder of another user is refused
  // unchanged.
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return std::unexpected(KeychainError::permission);
  }
  bool repaired = false;
  // The mask includes the setuid, setgid and sticky bits, and the test is for equality: 0755 and
  // 02700 are both set to 0700. Doing this before the listing also restores the owner's own access
  // if it was missing.
  if ((info.st_mode & 07777) != folderMode) {
    if (::chmod(folder_.c_str(), folderMode) != 0) return std::unexpected(KeychainError::permission);
    repaired = true;
  }
  auto files = listFolder(folder_);
  if (!files) return std::unexpected(files.error());
  for (const auto& file : *files) {
    const auto path = folder_ / file;
    struct stat item {};
    // An entry that has vanished since the listing needs no repair.
    if (::lstat(path.c_str(), &item) != 0) continue;
    // chmod follows links, so a link has to be refused before the mode is touched. Files earlier
    // in the sorted list may already have been tightened by then.
    if (S_ISLNK(item.st_mode) || item.st_uid != ::geteuid())
      return std::unexpected(KeychainError::permission);
    // Subfolders and other special files are passed over with their modes as they are, once their
    // owner has been checked.
    if (!S_ISREG(item.st_mode)) continue;
    if ((item.st_mode & 07777) != itemMode) {
      if (::chmod(path.c_str(), itemMode) != 0) return std::unexpected(KeychainError::permission);
      repaired = true;
    }
  }
  return repaired ? AccessState::repaired : AccessState::alreadyPrivate;
}

}  // namespace kelmora

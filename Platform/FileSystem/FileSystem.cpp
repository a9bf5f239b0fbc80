#include "Platform/FileSystem/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <type_traits>

#include <fmt/format.h>

#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/FileSystem/FreedesktopTrash.hpp"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, FileSystemError>;

std::unexpected<FileSystemError> failure(int error) {
  return std::unexpected(fileSystemErrorFromErrno(error));
}

fs::path folderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Taken as the program loads, before anything of it can write, from the clock the kernel stamps files
// with: that one runs up to a tick behind the precise clock, so a file this process writes in its first
// milliseconds would otherwise look older than the process and be taken for an earlier run's.
std::chrono::system_clock::time_point coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                                      std::chrono::nanoseconds(now.tv_nsec)));
}
const std::chrono::system_clock::time_point processStart = coarseNow();

constexpr std::string_view kTemporaryMarker = ".tmp-";
// The random part (16 hex digits) and at least one digit of the counter.
constexpr std::size_t kTemporaryDigits = 17;

}  // namespace

// A name no other writer picks by chance; O_EXCL settles the rare collision. Keep isTemporaryName in
// step with its form.
std::string FileSystem::temporaryName(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string base = target.filename().native();
  if (base.size() > 200) {
    // Cut before a character's first byte: a name split inside a UTF-8 sequence is refused by file
    // systems that check their names (exFAT, NTFS).
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return fmt::format(".{}.tmp-{:016x}{:x}", base, random(), counter.fetch_add(1, std::memory_order_relaxed));
}

namespace {

// A name relative to `folder`: the path itself for AT_FDCWD, else its last component.
std::string nameIn(int folder, const fs::path& path) {
  return folder == AT_FDCWD ? path.native() : path.filename().native();
}

int unlinkSyscall(const fs::path& path) {
  if (int fault = FileSystemFaults::check(FileOperation::unlink, path)) return fault;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

// The one never-replace rename: renameat2 RENAME_NOREPLACE, and where the file system lacks it, a hard
// link (which fails on a taken name instead) and the removal of the old name. Returns 0 or the errno;
// EXDEV is the caller's. Paths are relative to the folders (see nameIn).
int renameNoReplace(int fromFolder, const fs::path& from, int toFolder, const fs::path& to) {
  const std::string fromName = nameIn(fromFolder, from);
  const std::string toName = nameIn(toFolder, to);
  int error = FileSystemFaults::check(FileOperation::rename, to);
  if (error == 0 && ::syscall(SYS_renameat2, fromFolder, fromName.c_str(), toFolder, toName.c_str(),
                              RENAME_NOREPLACE) != 0) {
    error = errno;
  }
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  error = FileSystemFaults::check(FileOperation::link, to);
  if (error == 0 && ::linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) != 0) error = errno;
  if (error != 0) return error;
  int unlinkError = FileSystemFaults::check(FileOperation::unlink, from);
  if (unlinkError == 0 && ::unlinkat(fromFolder, fromName.c_str(), 0) != 0) unlinkError = errno;
  if (unlinkError != 0) {
    ::unlinkat(toFolder, toName.c_str(), 0);
    return unlinkError;
  }
  return 0;
}

int linkSyscall(const fs::path& from, const fs::path& to) {
  if (int fault = FileSystemFaults::check(FileOperation::link, to)) return fault;
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::expected<FileHandle, FileSystemError> openFile(const fs::path& path, int flags, mode_t mode = 0) {
  if (int fault = FileSystemFaults::check(FileOperation::open, path)) return failure(fault);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return failure(errno);
  return FileHandle(fd, path);
}

// Puts the finished file `from` under the new name `to` in the same folder, never replacing a file
// there. Both names share a folder, so this is never the cross-device step a test injects for the move
// itself: it calls the system directly.
Result placeNoReplace(const fs::path& from, const fs::path& to) {
  int error = 0;
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
  }
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    error = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (error == 0) ::unlink(from.c_str());
  }
  if (error != 0) return failure(error);
  return {};
}

// Copies the regular file `from` to the new name `to` (never replacing it), with its mode and times,
// synced. The bytes go to a hidden name beside `to` first and reach `to` complete or not at all, so a
// process killed in the middle leaves no partial file under the name a reader trusts. On failure
// nothing is left at `to` nor under the hidden name.
Result copyExclusive(const fs::path& from, const fs::path& to) {
  auto source = openFile(from, O_RDONLY | O_NOFOLLOW);
  if (!source) return std::unexpected(source.error());
  struct stat info {};
  if (::fstat(source->fd(), &info) != 0) return failure(errno);
  if (S_ISDIR(info.st_mode)) return std::unexpected(FileSystemError::crossDevice);
  if (!S_ISREG(info.st_mode)) return std::unexpected(FileSystemError::unsupported);

  const fs::path hidden = folderOf(to) / FileSystem::temporaryName(to);
  auto target = FileSystem::createExclusive(hidden, info.st_mode & 07777);
  if (!target) return std::unexpected(target.error());
  auto copy = [&]() -> Result {
    if (auto copied = FileSystem::copyContents(*source, *target); !copied)
      return std::unexpected(copied.error());
    if (::fchmod(target->fd(), info.st_mode & 07777) != 0) return failure(errno);
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    ::futimens(target->fd(), times.data());  // keeping the dates is a courtesy, not a condition
    if (auto s = target->sync(); !s) return s;
    if (auto c = target->close(); !c) return c;
    return placeNoReplace(hidden, to);
  }();
  if (!copy) {
    // The copy has failed and says so; its hidden temporary is unlinked next.
    (void)target->close();
    ::unlink(hidden.c_str());
  }
  return copy;
}

// The errors with which the kernel declines to copy a pair of files itself; read and write still can.
bool kernelDeclinesCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

Result syncFolderQuietly(const fs::path& folder) {
  // Durability of the folder entry is best effort; the operation itself already took effect.
  (void)FileSystem::syncDirectory(folder);
  return {};
}

std::string utcStamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text.data(), length);
}

}  // namespace

std::string FileSystem::defaultNaming(std::string_view stem, std::string_view extension, int index) {
  std::string name(stem);
  if (index > 1) name += fmt::format("-{}", index);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

bool FileSystem::isSafeComponent(std::string_view name) noexcept {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::expected<void, FileSystemError> FileSystem::writeAtomically(const fs::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 std::optional<mode_t> mode) {
  return writeAtomicallyInPieces(
      path,
      [&](const PieceWriter& write) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      },
      mode);
}

std::expected<void, FileSystemError> FileSystem::writeAtomicallyInPieces(
    const fs::path& path, const std::function<bool(const PieceWriter& write)>& produce,
    std::optional<mode_t> mode) {
  if (!isSafeComponent(path.filename().native())) return std::unexpected(FileSystemError::unsafeName);
  const fs::path folder = folderOf(path);
  // A new file without an explicit mode gets 0644 less the umask, applied by open() itself (reading the
  // umask would mean changing it, which races with other threads). Otherwise the temporary file starts
  // private and gets its final mode before it is renamed into place.
  std::optional<mode_t> finalMode = mode;
  if (!finalMode) {
    if (struct stat old{}; ::stat(path.c_str(), &old) == 0) finalMode = old.st_mode & 07777;
  }
  const mode_t createMode = finalMode ? 0600 : 0644;

  std::expected<FileHandle, FileSystemError> temp = std::unexpected(FileSystemError::exists);
  for (int attempt = 0; attempt < 16 && !temp && temp.error() == FileSystemError::exists; ++attempt) {
    temp = openFile(folder / FileSystem::temporaryName(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                    createMode);
  }
  if (!temp) return std::unexpected(temp.error());
  const fs::path tempPath = temp->path();

  auto written = [&]() -> Result {
    Result pieceResult;
    // Each step written is handed to the disk at once, so a large file is on its way while the rest is
    // written and its sync waits for little more than the last step (for a 13 MB record, one write
    // then one sync took about 1.6 times as long, and at times four times).
    constexpr std::size_t kWritebackStep = std::size_t{1} << 20;
    std::size_t sinceWriteback = 0;
    const PieceWriter write = [&](std::string_view piece) {
      if (pieceResult && piece.empty()) pieceResult = temp->write(piece);
      while (pieceResult && !piece.empty()) {
        const std::size_t step = std::min(piece.size(), kWritebackStep - sinceWriteback);
        pieceResult = temp->write(piece.substr(0, step));
        piece.remove_prefix(step);
        sinceWriteback += step;
        if (sinceWriteback == kWritebackStep) {
          temp->startWriteback();
          sinceWriteback = 0;
        }
      }
      return pieceResult.has_value();
    };
    if (!produce(write)) return pieceResult ? Result(std::unexpected(FileSystemError::io)) : pieceResult;
    if (!pieceResult) return pieceResult;
    if (finalMode && ::fchmod(temp->fd(), *finalMode) != 0) return failure(errno);
    if (auto s = temp->sync(); !s) return s;
    if (auto c = temp->close(); !c) return c;
    if (int fault = FileSystemFaults::check(FileOperation::rename, path)) return failure(fault);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return failure(errno);
    return {};
  }();
  if (!written) {
    // The write has failed and says so; its temporary is unlinked next.
    (void)temp->close();
    ::unlink(tempPath.c_str());
    return written;
  }
  return syncFolderQuietly(folder);
}

std::expected<void, FileSystemError> FileSystem::writeAtomically(const fs::path& path, std::string_view bytes,
                                                                 std::optional<mode_t> mode) {
  return writeAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                         mode);
}

void FileSystem::adviseHugePages(void* data, std::size_t bytes) {
  constexpr std::size_t kHugePageBufferBytes = std::size_t{8} << 20;
  constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < kHugePageBufferBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const auto first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const auto last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FileSystem::releasePages(void* data, std::size_t bytes) {
  static const auto pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (data == nullptr || pageBytes == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const auto first = (begin + pageBytes - 1) & ~(pageBytes - 1);
  const auto last = (begin + bytes) & ~(pageBytes - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

namespace {

// Room left past a text's end: the JSON reader reads that far ahead, and with the room there it reads
// a file's text where it lies instead of copying it first (see JsonInputText).
constexpr std::size_t kReadAheadRoom = 64;
// How far a read's destination keeps from the start of a memory page: the kernel's copy out of the page
// cache runs about three times slower into a destination closer than this to a page's start (its string
// copy takes a slow path for nearby addresses), and every buffer large enough to be a mapping of its own
// starts 16 bytes into a page.
constexpr std::uintptr_t kSlowCopyDistance = 64;
constexpr std::uintptr_t kPageBytes = 4096;

// Sizes `bytes` to `size` with room to spare, with `hugePages` asking for huge pages for a large buffer
// before its pages are first touched. A text is not cleared first: the reads fill it and the end is cut
// to them.
template <class Buffer>
void sizeBuffer(Buffer& bytes, std::size_t size, std::size_t slack, bool hugePages) {
  bytes.reserve(size + slack + kReadAheadRoom);
  if (hugePages) FileSystem::adviseHugePages(bytes.data(), bytes.capacity());
  if constexpr (std::is_same_v<Buffer, std::string>) {
    bytes.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  } else {
    bytes.resize(size);
  }
}

// Reads the whole file straight into `Buffer` (a std::string or a byte vector): sized once from the file's
// length, plus one byte so that the end shows without growing; a file that grows meanwhile (or one
// without a length) grows the buffer until `maxBytes`. With `placedAt`, the bytes start far enough into
// their page for the kernel's fast copy, that many zero bytes into the buffer, and `*placedAt` says where;
// such a buffer takes the system's ordinary pages (see readPlacedTextFile).
template <class Buffer>
std::expected<Buffer, FileSystemError> readWhole(const fs::path& path, std::size_t maxBytes,
                                                 std::size_t* placedAt = nullptr) {
  const bool hugePages = placedAt == nullptr;
  auto file = openFile(path, O_RDONLY);
  if (!file) return std::unexpected(file.error());
  struct stat info {};
  if (::fstat(file->fd(), &info) != 0) return failure(errno);
  if (S_ISDIR(info.st_mode)) return std::unexpected(FileSystemError::isDirectory);
  std::size_t expected = 0;
  if (S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
      return std::unexpected(FileSystemError::tooLarge);
    expected = static_cast<std::size_t>(info.st_size);
  }
  constexpr std::size_t kChunk = 65536;
  const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  Buffer bytes;
  std::size_t lead = 0;
  sizeBuffer(bytes, std::min(std::max(expected + 1, kChunk), limit), placedAt ? kSlowCopyDistance : 0,
             hugePages);
  if (placedAt) {
    const auto inPage = reinterpret_cast<std::uintptr_t>(bytes.data()) % kPageBytes;
    lead = inPage < kSlowCopyDistance ? static_cast<std::size_t>(kSlowCopyDistance - inPage) : 0;
    sizeBuffer(bytes, lead + bytes.size(), 0, hugePages);
    std::memset(bytes.data(), 0, lead);
    *placedAt = lead;
  }
  std::size_t filled = lead;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled - lead > maxBytes) return std::unexpected(FileSystemError::tooLarge);
      sizeBuffer(bytes, lead + std::min((bytes.size() - lead) * 2, limit), 0, hugePages);
    }
    auto n = file->read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()) + filled,
                                                bytes.size() - filled));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    filled += *n;
    if (filled - lead > maxBytes) return std::unexpected(FileSystemError::tooLarge);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::expected<FileHandle, FileSystemError> FileSystem::openForReading(const fs::path& path) {
  auto handle = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!handle) return handle;
  if (const int flags = ::fcntl(handle->fd(), F_GETFL); flags >= 0) {
    ::fcntl(handle->fd(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return handle;
}

std::expected<std::vector<std::uint8_t>, FileSystemError> FileSystem::readFile(const fs::path& path,
                                                                               std::size_t maxBytes) {
  return readWhole<std::vector<std::uint8_t>>(path, maxBytes);
}

std::expected<std::string, FileSystemError> FileSystem::readTextFile(const fs::path& path,
                                                                     std::size_t maxBytes) {
  // Read as text directly: a copy from the byte vector went byte by byte and cost more than the read.
  return readWhole<std::string>(path, maxBytes);
}

std::expected<FileSystem::PlacedText, FileSystemError> FileSystem::readPlacedTextFile(const fs::path& path,
                                                                                      std::size_t maxBytes) {
  PlacedText placed;
  auto text = readWhole<std::string>(path, maxBytes, &placed.offset);
  if (!text) return std::unexpected(text.error());
  placed.storage = std::move(*text);
  return placed;
}

// The check of a file that may already be in place (an interrupted commit's) before anything is written:
// the crash tests stop at the n-th call of a write's steps, which these opens and reads must not shift,
// so they call the system directly.
bool FileSystem::sameBytes(const fs::path& a, const fs::path& b) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const FileHandle first(::open(a.c_str(), kFlags), a);
  const FileHandle second(::open(b.c_str(), kFlags), b);
  if (!first.isOpen() || !second.isOpen()) return false;
  struct stat one {
  }, two{};
  if (::fstat(first.fd(), &one) != 0 || ::fstat(second.fd(), &two) != 0 || !S_ISREG(one.st_mode) ||
      !S_ISREG(two.st_mode) || one.st_size != two.st_size)
    return false;
  std::array<char, 64 * 1024> left{}, right{};
  for (;;) {
    const ssize_t n = ::read(first.fd(), left.data(), left.size());
    if (n <= 0) return n == 0 && ::read(second.fd(), right.data(), 1) == 0;
    ssize_t got = 0;
    while (got < n) {
      const ssize_t m = ::read(second.fd(), right.data() + got, static_cast<std::size_t>(n - got));
      if (m <= 0) break;
      got += m;
    }
    if (got != n || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
}

std::expected<FileHandle, FileSystemError> FileSystem::createExclusive(const fs::path& path, mode_t mode) {
  return openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

std::expected<FileHandle, FileSystemError> FileSystem::openForAppending(const fs::path& path, bool& created,
                                                                        mode_t mode) {
  created = false;
  auto opened = openFile(path, O_WRONLY | O_APPEND | O_NOFOLLOW);
  if (opened || opened.error() != FileSystemError::notFound) return opened;
  // Exclusive, so a file another writer made meanwhile is opened as it is rather than counted as ours.
  opened = openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (opened) {
    created = true;
    return opened;
  }
  if (opened.error() == FileSystemError::exists) return openFile(path, O_WRONLY | O_APPEND | O_NOFOLLOW);
  return opened;
}

std::expected<void, FileSystemError> FileSystem::moveNoReplace(const fs::path& from, const fs::path& to,
                                                               FolderSync folderSync) {
  int error = renameNoReplace(AT_FDCWD, from, AT_FDCWD, to);
  if (error == EXDEV) {
    if (auto copied = copyExclusive(from, to); !copied) return copied;
    if (int unlinkError = unlinkSyscall(from); unlinkError != 0) {
      ::unlink(to.c_str());
      return failure(unlinkError);
    }
    error = 0;
  }
  if (error != 0) return failure(error);
  if (folderSync == FolderSync::byCaller) return {};
  return syncFolderQuietly(folderOf(to));
}

std::expected<void, FileSystemError> FileSystem::moveNoReplaceAt(int fromFolder, const fs::path& from,
                                                                 int toFolder, const fs::path& to) {
  if (!isSafeComponent(from.filename().native()) || !isSafeComponent(to.filename().native()))
    return std::unexpected(FileSystemError::unsafeName);
  if (const int error = renameNoReplace(fromFolder, from, toFolder, to); error != 0) return failure(error);
  return {};
}

std::expected<void, FileSystemError> FileSystem::linkNoReplace(const fs::path& from, const fs::path& to) {
  const int error = linkSyscall(from, to);
  if (error == EXDEV) return copyExclusive(from, to);
  if (error != 0) return failure(error);
  return syncFolderQuietly(folderOf(to));
}

std::expected<void, FileSystemError> FileSystem::copyNoReplace(const fs::path& from, const fs::path& to) {
  if (auto copied = copyExclusive(from, to); !copied) return copied;
  return syncFolderQuietly(folderOf(to));
}

std::expected<FileSystem::CopiedContents, FileSystemError> FileSystem::copyContents(FileHandle& from,
                                                                                    FileHandle& to,
                                                                                    std::size_t step,
                                                                                    const CopyStep& onStep) {
  if (!from.isOpen() || !to.isOpen()) return std::unexpected(FileSystemError::io);
  constexpr std::size_t kSmallestStep = 4096;
  constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;
  step = std::max(step, kSmallestStep);
  CopiedContents copied;
  bool byKernel = true;
  std::vector<std::uint8_t> buffer;
  for (;;) {
    std::size_t moved = 0;
    if (byKernel) {
      if (int fault = FileSystemFaults::check(FileOperation::read, from.path())) return failure(fault);
      if (int fault = FileSystemFaults::check(FileOperation::write, to.path())) return failure(fault);
      int error = FileSystemFaults::check(FileOperation::copyRange, to.path());
      ssize_t n = 0;
      if (error == 0) {
        n = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr, step, 0);
        if (n < 0) error = errno;
      }
      if (error == EINTR) continue;
      if (error != 0 && !kernelDeclinesCopy(error)) return failure(error);
      // After bytes the kernel copied, its 0 is the end of the file. A 0 before any is not trusted: some
      // file systems answer it for files they cannot copy in place, so a plain read confirms the end.
      if (error == 0 && n == 0 && copied.bytes > 0) return copied;
      if (error != 0 || n == 0) {
        byKernel = false;
        continue;
      }
      moved = static_cast<std::size_t>(n);
    } else {
      // An empty file, or one the kernel answered 0 for at once, mostly ends here: a small read tells,
      // so no copy clears (and faults in) a large buffer it never fills.
      std::array<std::uint8_t, 512> probe{};
      const std::span<std::uint8_t> into =
          buffer.empty() ? std::span(probe) : std::span(buffer.data(), buffer.size());
      auto n = from.read(into);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) return copied;
      if (auto written = to.write(into.first(*n)); !written) return std::unexpected(written.error());
      if (buffer.empty()) buffer.resize(std::min(step, kLargestBuffer));
      moved = *n;
    }
    copied.bytes += moved;
    if (onStep && !onStep(moved)) {
      copied.stopped = true;
      return copied;
    }
  }
}

std::expected<FileSystem::InstallMethod, FileSystemError> FileSystem::installNoReplace(
    const fs::path& from, const fs::path& to, FolderSync folderSync) {
  struct stat destination {};
  if (::lstat(to.c_str(), &destination) == 0) return std::unexpected(FileSystemError::exists);
  struct stat source {};
  const bool knowsSource = ::lstat(from.c_str(), &source) == 0;

  auto moved = moveNoReplace(from, to, folderSync);
  if (moved) {
    // The never-replace move copies by itself across file systems; the inode tells which happened.
    struct stat placed {};
    const bool sameFile = knowsSource && ::lstat(to.c_str(), &placed) == 0 &&
                          placed.st_dev == source.st_dev && placed.st_ino == source.st_ino;
    return sameFile ? InstallMethod::moved : InstallMethod::copied;
  }
  // Something took the name meanwhile: never fall back to a copy over it.
  if (moved.error() == FileSystemError::exists) return std::unexpected(moved.error());
  if (auto copied = copyExclusive(from, to); !copied) return std::unexpected(copied.error());
  // The copy's own data is synced; a folder that cannot be synced leaves only the name's durability
  // unconfirmed, as installNoReplace says.
  if (folderSync == FolderSync::now) (void)syncFolderQuietly(folderOf(to));
  (void)remove(from);
  return InstallMethod::copied;
}

std::expected<FileHandle, FileSystemError> FileSystem::claimUniqueName(const fs::path& folder,
                                                                       std::string_view stem,
                                                                       std::string_view extension,
                                                                       const NamingRule& rule,
                                                                       int maxAttempts, mode_t mode) {
  for (int index = 1; index <= maxAttempts; ++index) {
    const std::string name = rule(stem, extension, index);
    if (!isSafeComponent(name)) return std::unexpected(FileSystemError::unsafeName);
    auto file = createExclusive(folder / name, mode);
    if (file || file.error() != FileSystemError::exists) return file;
  }
  return std::unexpected(FileSystemError::exists);
}

std::expected<fs::path, FileSystemError> FileSystem::moveToUniqueName(
    const fs::path& from, const fs::path& folder, std::string_view stem, std::string_view extension,
    const NamingRule& rule, int maxAttempts) {
  for (int index = 1; index <= maxAttempts; ++index) {
    const std::string name = rule(stem, extension, index);
    if (!isSafeComponent(name)) return std::unexpected(FileSystemError::unsafeName);
    const fs::path target = folder / name;
    auto moved = moveNoReplace(from, target);
    if (moved) return target;
    if (moved.error() != FileSystemError::exists) return std::unexpected(moved.error());
  }
  return std::unexpected(FileSystemError::exists);
}

bool FileSystem::isTemporaryName(std::string_view name) noexcept {
  if (name.size() < 2 || name.front() != '.') return false;
  const std::size_t marker = name.rfind(kTemporaryMarker);
  if (marker == std::string_view::npos || marker < 2) return false;
  const std::string_view digits = name.substr(marker + kTemporaryMarker.size());
  if (digits.size() < kTemporaryDigits) return false;
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::size_t FileSystem::removeStaleTemporaries(const fs::path& folder) {
  if (FileSystemFaults::check(FileOperation::open, folder) != 0) return 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  const uid_t owner = ::geteuid();
  const auto started = processStart.time_since_epoch();
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto modified =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    if (!S_ISREG(info.st_mode) || info.st_uid != owner || modified >= started) continue;
    if (FileSystemFaults::check(FileOperation::unlink, folder / entry->d_name) != 0) continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::chrono::system_clock::time_point FileSystem::processStartTime() noexcept {
  return processStart;
}

std::expected<fs::path, FileSystemError> FileSystem::keepAside(const fs::path& path) {
  return keepAside(path, std::chrono::system_clock::now());
}

std::expected<fs::path, FileSystemError> FileSystem::keepAside(const fs::path& path,
                                                               std::chrono::system_clock::time_point now) {
  const std::string stem = path.filename().native() + ".unreadable-" + utcStamp(now);
  return moveToUniqueName(path, folderOf(path), stem, "", defaultNaming);
}

std::expected<fs::path, FileSystemError> FileSystem::moveToTrash(const fs::path& path) {
  return FreedesktopTrash::move(path);
}

std::expected<void, FileSystemError> FileSystem::restoreFromTrash(const fs::path& inTrash,
                                                                  const fs::path& to) {
  return FreedesktopTrash::restore(inTrash, to);
}

std::expected<fs::path, FileSystemError> FileSystem::trashFor(const fs::path& path) {
  auto place = FreedesktopTrash::placeFor(path);
  if (!place) return std::unexpected(place.error());
  return place->trash;
}

std::expected<void, FileSystemError> FileSystem::remove(const fs::path& path) {
  int error = unlinkSyscall(path);
  if (error == EISDIR || error == EPERM) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      error = ::rmdir(path.c_str()) == 0 ? 0 : errno;
    }
  }
  if (error != 0) return failure(error);
  return {};
}

namespace {

// One depth-first pass: links and files are unlinked, never followed; a folder is emptied, then removed.
// Another writer may put an entry into a folder between its emptying and its removal (a thumbnail job
// that finished just then): such a folder is emptied again, a few times, before the pass gives up.
int removeTreeOnce(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(info.st_mode)) {
    const int error = unlinkSyscall(path);
    return error == ENOENT ? 0 : error;
  }
  constexpr int kAttempts = 8;
  for (int attempt = 0;; ++attempt) {
    std::error_code listing;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, listing), end; !listing && it != end; it.increment(listing))
      entries.push_back(it->path());
    if (listing && listing.value() != ENOENT) return listing.value();
    for (const fs::path& entry : entries) {
      if (int error = removeTreeOnce(entry)) return error;
    }
    int error = FileSystemFaults::check(FileOperation::unlink, path);
    if (error == 0 && ::rmdir(path.c_str()) != 0) error = errno;
    if (error == 0 || error == ENOENT) return 0;
    if ((error != ENOTEMPTY && error != EEXIST) || attempt + 1 == kAttempts) return error;
  }
}

}  // namespace

std::expected<void, FileSystemError> FileSystem::removeTree(const fs::path& path) {
  if (int error = removeTreeOnce(path)) return failure(error);
  return {};
}

namespace {

// Makes each folder of `parts` below `current` in turn; an existing folder is fine, anything else there
// fails with `exists`.
std::expected<void, FileSystemError> makeEach(fs::path current, const fs::path& parts, mode_t mode) {
  for (const fs::path& part : parts) {
    current /= part;
    if (part.empty() || part == "/" || part == ".") continue;
    int error = FileSystemFaults::check(FileOperation::mkdir, current);
    if (error == 0 && ::mkdir(current.c_str(), mode) != 0) error = errno;
    if (error == 0) continue;
    if (error != EEXIST) return failure(error);
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) return failure(errno);
    if (!S_ISDIR(info.st_mode)) return std::unexpected(FileSystemError::exists);
  }
  return {};
}

}  // namespace

std::expected<void, FileSystemError> FileSystem::createDirectoriesWithin(const fs::path& base,
                                                                         const fs::path& path, mode_t mode) {
  struct stat info {};
  if (::stat(base.c_str(), &info) != 0) return failure(errno);
  if (!S_ISDIR(info.st_mode)) return failure(ENOTDIR);
  const fs::path relative = path.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return std::unexpected(FileSystemError::unsafeName);
  return makeEach(base, relative, mode);
}

std::expected<void, FileSystemError> FileSystem::createDirectories(const fs::path& path, mode_t mode) {
  return makeEach({}, path, mode);
}

bool FileSystem::canCreateFilesIn(const fs::path& folder) {
  if (FileSystemFaults::check(FileOperation::open, folder) != 0) return false;
  return ::access(folder.c_str(), W_OK) == 0;
}

std::expected<void, FileSystemError> FileSystem::syncDirectory(const fs::path& folder) {
  auto handle = openFile(folder, O_RDONLY | O_DIRECTORY);
  if (!handle) return std::unexpected(handle.error());
  return handle->sync();
}

std::expected<void, FileSystemError> FileSystem::syncFile(const fs::path& file) {
  auto handle = openFile(file, O_RDONLY | O_NOFOLLOW);
  if (!handle) return std::unexpected(handle.error());
  return handle->sync();
}

}  // namespace kelmora

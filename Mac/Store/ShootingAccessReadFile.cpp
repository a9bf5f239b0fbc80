#include "Mac/Store/ShootingAccessReadFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"

namespace kelmora {

namespace {

constexpr std::string_view kMember = R"("snapshot":")";
constexpr std::size_t kChunk = ShootingAccessReadFile::kReadChunk;
constexpr std::size_t kPageBytes = 4096;
// The kernel copies into a buffer this far or farther past a page's start at full speed (see
// FileSystem::readPlacedTextFile).
constexpr std::size_t kFastCopyDistance = 64;

const Logger& readFileLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Base64 as isBase64 takes it, checked piece by piece: padding may only end the whole text, so every
// group but the last is checked as one without it, and the last few bytes wait for the next piece or
// the end.
class Base64Check {
 public:
  void feed(std::string_view piece) {
    if (!ok_) return;
    const std::size_t total = held_.size() + piece.size();
    if (total < 8) {
      held_.append(piece);
      return;
    }
    // Keep the last whole group (it may be the padded one) and what follows it.
    const std::size_t checked = total - (total % 4 + 4);
    if (checked <= held_.size()) {
      ok_ = inner(std::string_view(held_).substr(0, checked));
      held_ = held_.substr(checked).append(piece);
      return;
    }
    const std::size_t fill = (4 - held_.size() % 4) % 4;
    const std::string head = held_ + std::string(piece.substr(0, fill));
    ok_ = inner(head) && inner(piece.substr(fill, checked - held_.size() - fill));
    held_.assign(piece.substr(checked - held_.size()));
  }
  bool ok() const { return ok_; }
  bool finish() const { return ok_ && isBase64(held_); }

 private:
  static bool inner(std::string_view groups) {
    return groups.find('=') == std::string_view::npos && isBase64(groups);
  }
  std::string held_;  // fewer than 8 bytes not checked yet
  bool ok_ = true;
};

}  // namespace

ShootingAccessReadFile::ShootingAccessReadFile(FileHandle handle, std::int64_t size, std::int64_t modified)
    : handle_(std::move(handle)), size_(size), modified_(modified) {
  buffer_.resize(kChunk + kPageBytes);
  const auto inPage = reinterpret_cast<std::uintptr_t>(buffer_.data()) % kPageBytes;
  bufferAt_ = inPage < kFastCopyDistance ? kFastCopyDistance - inPage : 0;
}

std::optional<std::shared_ptr<ShootingAccessReadFile>> ShootingAccessReadFile::open(
    const std::filesystem::path& file) {
  auto handle = FileSystem::openForReading(file);
  if (!handle) return std::nullopt;
  struct stat info {};
  if (::fstat(handle->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto read = std::make_shared<ShootingAccessReadFile>(
      std::move(*handle), static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim));
  std::lock_guard lock(read->mutex_);
  if (!read->scanLocked()) read->scan_.reset();
  return read;
}

bool ShootingAccessReadFile::scanLocked() {
  Scan& scan = scan_.emplace();
  std::uint64_t chunkStart = 0;
  bool inside = false;
  std::uint64_t begin = 0;  // of the snapshot inside
  Base64Check check;
  std::size_t searchFrom = 0;  // in `rest`, where the member may start
  for (;;) {
    auto n = handle_.read(std::span(reinterpret_cast<std::uint8_t*>(buffer_.data() + bufferAt_), kChunk));
    if (!n) return false;
    if (*n == 0) break;
    const std::string_view chunk(buffer_.data() + bufferAt_, *n);
    std::size_t i = 0;
    while (i < chunk.size()) {
      if (inside) {
        // Base64 holds no quote or backslash: the string ends at the next quote.
        const std::size_t quote = chunk.find('"', i);
        if (quote == std::string_view::npos) {
          check.feed(chunk.substr(i));
          break;
        }
        check.feed(chunk.substr(i, quote - i));
        if (!check.finish()) return false;
        scan.rest.append(placeholder(scan.ranges.size()));
        scan.ranges.emplace_back(begin, chunkStart + quote - begin);
        searchFrom = scan.rest.size();
        inside = false;
        i = quote;
        continue;
      }
      const std::size_t before = scan.rest.size();
      scan.rest.append(chunk.substr(i));
      const std::size_t at = scan.rest.find(kMember, searchFrom);
      if (at == std::string::npos) {
        searchFrom = std::max(searchFrom, scan.rest.size() - std::min(scan.rest.size(), kMember.size() - 1));
        break;
      }
      // The member was not whole before this chunk, so its last quote is in it.
      const std::size_t contentAt = at + kMember.size();
      scan.rest.resize(contentAt);
      i += contentAt - before;
      begin = chunkStart + i;
      check = Base64Check();
      inside = true;
    }
    chunkStart += *n;
  }
  if (inside) return false;
  // Placeholders are the only strings that start with a NUL; a file with another one is read whole.
  std::size_t escaped = 0;
  for (std::size_t at = scan.rest.find("\\u0000"); at != std::string::npos;
       at = scan.rest.find("\\u0000", at + 1)) {
    ++escaped;
  }
  if (escaped != scan.ranges.size()) return false;
  // A file changed while it was read may hold a torn text.
  return static_cast<std::int64_t>(chunkStart) == size_ && sameAsReadLocked();
}

bool ShootingAccessReadFile::stillAsRead() {
  std::lock_guard lock(mutex_);
  return stillAsReadLocked();
}

bool ShootingAccessReadFile::sameAsReadLocked() const {
  struct stat info {};
  return ::fstat(handle_.fd(), &info) == 0 && static_cast<std::int64_t>(info.st_size) == size_ &&
         nanoseconds(info.st_mtim) == modified_;
}

bool ShootingAccessReadFile::stillAsReadLocked() {
  if (!lost_ && !sameAsReadLocked()) loseLocked("changed");
  return !lost_;
}

void ShootingAccessReadFile::loseLocked(const char* why) {
  if (lost_) return;
  lost_ = true;
  readFileLog().error("ACCESS CACHE file no longer holds the snapshots read from it, they are left out",
                      {logPublic("reason", why), logPrivate("file", handle_.path().string())});
}

ShootingAccessReadFile::Read ShootingAccessReadFile::read(
    std::uint64_t offset, std::uint64_t length, const std::function<bool(std::string_view)>& write) {
  std::lock_guard lock(mutex_);
  if (!stillAsReadLocked()) return Read::lost;
  const auto fail = [this] {
    loseLocked("unreadable");
    return Read::lost;
  };
  // From the opening quote to the closing one, so a range that no longer lies in a string is refused.
  if (offset == 0 || offset + length >= static_cast<std::uint64_t>(size_)) return fail();
  if (::lseek(handle_.fd(), static_cast<off_t>(offset - 1), SEEK_SET) < 0) return fail();
  std::uint64_t left = length + 2;
  bool first = true;
  Base64Check check;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    auto n = handle_.read(std::span(reinterpret_cast<std::uint8_t*>(buffer_.data() + bufferAt_), want));
    if (!n || *n == 0) return fail();
    std::string_view piece(buffer_.data() + bufferAt_, *n);
    left -= *n;
    if (first) {
      if (piece.front() != '"') return fail();
      piece.remove_prefix(1);
      first = false;
    }
    if (left == 0) {
      if (piece.empty() || piece.back() != '"') return fail();
      piece.remove_suffix(1);
    }
    check.feed(piece);
    if (!check.ok()) return fail();
    // The last few bytes are checked only at the end, after they were written: a text found changed
    // there leaves the caller's write to fail whole.
    if (!piece.empty() && !write(piece)) return Read::writeFailed;
  }
  if (!check.finish() || !stillAsReadLocked()) return fail();
  return Read::done;
}

std::optional<std::string> ShootingAccessReadFile::readWhole(std::uint64_t offset, std::uint64_t length) {
  std::string text;
  text.reserve(static_cast<std::size_t>(length));
  const Read result = read(offset, length, [&](std::string_view piece) {
    text.append(piece);
    return true;
  });
  if (result != Read::done) return std::nullopt;
  return text;
}

}  // namespace kelmora

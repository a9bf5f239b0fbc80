#include "Mac/Store/ShootingFileText.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

namespace {

constexpr std::uintptr_t kPageBytes = 4096;
// Where in a page the text may start: the slow copy is for destinations less than this far past the
// start of the page the bytes come from, and a file's bytes start a page of the page cache.
constexpr std::uintptr_t kSlowCopyDistance = 64;

// How far past `data` the text starts so that it lies at least kSlowCopyDistance into its page.
std::size_t placement(const char* data) {
  const auto inPage = reinterpret_cast<std::uintptr_t>(data) % kPageBytes;
  return inPage < kSlowCopyDistance ? static_cast<std::size_t>(kSlowCopyDistance - inPage) : 0;
}

}  // namespace

std::optional<ShootingFileText> ShootingFileText::read(const std::filesystem::path& file,
                                                       std::size_t maxBytes) {
  auto handle = FileSystem::openForReading(file);
  if (!handle) return std::nullopt;
  struct stat info {};
  if (::fstat(handle->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > maxBytes) return std::nullopt;
  ShootingFileText text;
  // One byte more than the length, so that a file grown meanwhile shows as one.
  const auto expected = static_cast<std::size_t>(size) + 1;
  text.storage_.reserve(kSlowCopyDistance + expected + kJsonReadAheadBytes);
  FileSystem::adviseHugePages(text.storage_.data(), text.storage_.capacity());
  text.begin_ = placement(text.storage_.data());
  bool failed = false;
  text.storage_.resize_and_overwrite(text.begin_ + expected, [&](char* data, std::size_t) {
    // The few bytes before the text are never read, but a string holds no indeterminate bytes.
    std::memset(data, 0, text.begin_);
    std::size_t filled = text.begin_;
    while (filled < text.begin_ + expected) {
      auto n = handle->read(
          std::span(reinterpret_cast<std::uint8_t*>(data) + filled, text.begin_ + expected - filled));
      if (!n) {
        failed = true;
        break;
      }
      if (*n == 0) break;
      filled += *n;
    }
    return filled;
  });
  if (failed) return std::nullopt;
  if (text.storage_.size() - text.begin_ != size) {
    // Changed while read: FileSystem's own read follows a file's length as it goes.
    auto whole = FileSystem::readTextFile(file, maxBytes);
    if (!whole) return std::nullopt;
    text.storage_ = std::move(*whole);
    text.begin_ = 0;
  }
  return text;
}

}  // namespace kelmora

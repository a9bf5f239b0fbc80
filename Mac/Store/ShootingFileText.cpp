#include "Mac/Store/ShootingFileText.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

namespace {

// The kernel copies into a buffer this far or farther past a page's start at full speed (see
// FileSystem::readPlacedTextFile).
constexpr std::size_t kTextFastCopyDistance = 64;
constexpr std::size_t kTextPageBytes = 4096;
// Smaller buffers come from the heap already touched; only the large ones are worth keeping.
constexpr std::size_t kKeptMinimum = std::size_t{1} << 20;

struct KeptBuffer {
  int holders = 0;
  std::string spare;
};

KeptBuffer& keptBuffer() {
  thread_local KeptBuffer kept;
  return kept;
}

}  // namespace

ShootingFileText::BufferKept::BufferKept() {
  ++keptBuffer().holders;
}

ShootingFileText::BufferKept::~BufferKept() {
  KeptBuffer& kept = keptBuffer();
  if (--kept.holders == 0) std::string().swap(kept.spare);
}

ShootingFileText::~ShootingFileText() {
  KeptBuffer& kept = keptBuffer();
  if (kept.holders > 0 && storage_.capacity() >= kKeptMinimum &&
      storage_.capacity() > kept.spare.capacity()) {
    kept.spare = std::move(storage_);
  }
}

std::optional<ShootingFileText> ShootingFileText::read(const std::filesystem::path& file,
                                                       std::size_t maxBytes) {
  KeptBuffer& kept = keptBuffer();
  if (kept.holders > 0 && kept.spare.capacity() >= kKeptMinimum) {
    ShootingFileText text;
    text.storage_ = std::move(kept.spare);
    switch (text.fill(file, maxBytes)) {
      case Fill::done:
        return text;
      case Fill::failed:
        return std::nullopt;  // the buffer goes back with `text`
      case Fill::notHere:
        break;
    }
  }
  auto placed = FileSystem::readPlacedTextFile(file, maxBytes);
  if (!placed) return std::nullopt;
  ShootingFileText text;
  text.storage_ = std::move(placed->storage);
  text.begin_ = placed->offset;
  return text;
}

ShootingFileText::Fill ShootingFileText::fill(const std::filesystem::path& file, std::size_t maxBytes) {
  auto handle = FileSystem::openForReading(file);
  if (!handle) return Fill::failed;
  struct stat info {};
  if (::fstat(handle->fd(), &info) != 0) return Fill::notHere;
  if (S_ISDIR(info.st_mode)) return Fill::failed;
  if (!S_ISREG(info.st_mode)) return Fill::notHere;  // no length to go by: the plain read grows its buffer
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > maxBytes) return Fill::failed;
  const auto inPage = reinterpret_cast<std::uintptr_t>(storage_.data()) % kTextPageBytes;
  const std::size_t lead = inPage < kTextFastCopyDistance ? kTextFastCopyDistance - inPage : 0;
  // One byte more than the file holds shows its end without another read; then the reader's room.
  const std::size_t room = lead + static_cast<std::size_t>(size) + 1;
  if (storage_.capacity() < room + kJsonReadAheadBytes) return Fill::notHere;
  storage_.resize_and_overwrite(room, [](char*, std::size_t n) { return n; });
  std::memset(storage_.data(), 0, lead);
  std::size_t filled = lead;
  while (filled < room) {
    auto n =
        handle->read(std::span(reinterpret_cast<std::uint8_t*>(storage_.data()) + filled, room - filled));
    if (!n) return Fill::failed;
    if (*n == 0) break;
    filled += *n;
  }
  if (filled == room) return Fill::notHere;  // grew since it was looked at: the plain read follows it
  storage_.resize(filled);
  begin_ = lead;
  return Fill::done;
}

}  // namespace kelmora

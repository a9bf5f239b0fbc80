#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Json/JsonInputText.hpp"

namespace kelmora {

// The whole text of a shooting file as the open reads it, placed where the kernel copies it at full
// speed (FileSystem::readPlacedTextFile), with the JSON reader's read-ahead room. Not thread-safe.
class ShootingFileText {
 public:
  // While one lives on a thread, the buffer of a text read on that thread is kept once the text is gone
  // (the largest such buffer), and the next read that fits takes it: a large shooting's text read into
  // fresh memory costs a page fault per 4 KiB page, several times the copy itself, and memory of that
  // size is given back to the system as soon as it is freed, where a small text's comes from the heap
  // already touched. So texts read in turn share one buffer, as the JSON reader's buffers are kept
  // meanwhile (JsonReaderBuffersKept). The buffer goes with the last one of the thread. Not to be moved
  // between threads.
  class BufferKept {
   public:
    BufferKept();
    ~BufferKept();
    BufferKept(const BufferKept&) = delete;
    BufferKept& operator=(const BufferKept&) = delete;
  };

  // Reads `file` whole; none when it cannot be opened or read, is a folder or holds more than `maxBytes`.
  static std::optional<ShootingFileText> read(const std::filesystem::path& file, std::size_t maxBytes);

  ShootingFileText(ShootingFileText&&) noexcept = default;
  ShootingFileText& operator=(ShootingFileText&&) noexcept = default;
  ~ShootingFileText();

  std::string_view view() const { return std::string_view(storage_).substr(begin_); }
  // The text for the JSON readers, with the room past its end that lets them read it where it lies.
  JsonInputText json() const { return JsonInputText(view(), storage_.capacity() - storage_.size()); }
  // The string the text lies in (from where `view()` starts), for a reader that takes its memory over
  // once done with the text, as the access file's largest snapshot does.
  std::string& buffer() { return storage_; }

 private:
  enum class Fill { done, failed, notHere };
  ShootingFileText() = default;
  // Reads `file` into `storage_` as it is, without growing it.
  Fill fill(const std::filesystem::path& file, std::size_t maxBytes);

  std::string storage_;  // the text from `begin_` on
  std::size_t begin_ = 0;
};

}  // namespace kelmora

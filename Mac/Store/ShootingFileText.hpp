#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Json/JsonInputText.hpp"

namespace kelmora {

// The whole text of a shooting file as the open reads it, placed where the kernel copies it at full
// speed. The copy a read makes from the page cache runs about three times slower when the destination
// lies less than 64 bytes past the start of a 4 KiB page (the processor's string copy then takes a slow
// path for nearby addresses), and every buffer large enough to be a mapping of its own starts 16 bytes
// into one, so a std::string sized for a large file is always placed there; this text starts past that
// spot instead. It is read straight into its buffer, never zero-filled first, and leaves the JSON
// reader its read-ahead room. Not thread-safe.
class ShootingFileText {
 public:
  // Reads `file` whole; none when it cannot be opened or read, is not a regular file or holds more than
  // `maxBytes`. A file that changes length while it is read is read again through FileSystem.
  static std::optional<ShootingFileText> read(const std::filesystem::path& file, std::size_t maxBytes);

  std::string_view view() const { return std::string_view(storage_).substr(begin_); }
  // The text for the JSON readers, with the room past its end that lets them read it where it lies.
  JsonInputText json() const { return JsonInputText(view(), storage_.capacity() - storage_.size()); }
  // The string the text lies in (from where `view()` starts), for a reader that takes its memory over
  // once done with the text, as the access file's largest snapshot does.
  std::string& buffer() { return storage_; }

 private:
  std::string storage_;  // the text from `begin_` on
  std::size_t begin_ = 0;
};

}  // namespace kelmora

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
  // Reads `file` whole; none when it cannot be opened or read, is a folder or holds more than `maxBytes`.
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

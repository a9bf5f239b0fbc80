#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmora {

// JSON text handed to the readers: a view, which taken from a std::string also knows the room the string
// has past its end. With kJsonReadAheadBytes of that room the fast reader reads the text where it lies;
// without, it first copies the text into a buffer of its own (tens of megabytes for a large shooting,
// a page fault per page). FileSystem::readTextFile leaves that room. The text must outlive the read.
inline constexpr std::size_t kJsonReadAheadBytes = 64;

class JsonInputText {
 public:
  JsonInputText(std::string_view text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  JsonInputText(const char* text) : text_(text) {}       // NOLINT(google-explicit-constructor)
  JsonInputText(const std::string& text)                 // NOLINT(google-explicit-constructor)
      : text_(text), room_(text.capacity() - text.size()) {}
  // A text whose buffer goes on for `room` bytes past its end.
  JsonInputText(std::string_view text, std::size_t room) : text_(text), room_(room) {}

  std::string_view view() const { return text_; }
  // Whether the bytes past the end, up to kJsonReadAheadBytes, belong to the text's own buffer.
  bool hasReadAheadRoom() const { return room_ >= kJsonReadAheadBytes; }

 private:
  std::string_view text_;
  std::size_t room_ = 0;
};

}  // namespace kelmora

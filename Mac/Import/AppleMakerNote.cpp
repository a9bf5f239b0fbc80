/*
 * Searches the note's single directory for one tag and returns that tag's text. The signature and
 * byte order are checked first, then each number goes through a bounds-checked reader set to that
 * order. A read past the end stops the search with none.
 */
#include "Mac/Import/AppleMakerNote.hpp"

#include <cstring>
#include <string_view>

namespace kelmora::AppleMakerNote {

namespace {

// The length is given because the text contains a NUL: without it the view would end after 9
// characters and the NUL would not be compared.
constexpr std::string_view kSignature{"Apple iOS\0", 10};
constexpr std::size_t kByteOrderOffset = 12;
constexpr std::size_t kDirectoryOffset = 14;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kMediaGroupTag = 0x0011;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kUndefinedType = 7;

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = true;

  // Comparing by subtraction avoids the wraparound that `offset + width` could have. The bytes 01
  // 02 give 258 in big-endian order and 513 in little-endian order.
  std::optional<std::uint32_t> read(std::size_t offset, std::size_t width) const {
    if (offset > bytes.size() || bytes.size() - offset < width) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint32_t byte = bytes[offset + (bigEndian ? i : width - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
};

}  // namespace

std::optional<std::string> mediaGroupIdentifier(std::span<const std::uint8_t> note) {
  if (note.size() < kDirectoryOffset + 2 ||
      std::memcmp(note.data(), kSignature.data(), kSignature.size()) != 0)
    return std::nullopt;
  Reader reader{note};
  const char first = static_cast<char>(note[kByteOrderOffset]);
  const char second = static_cast<char>(note[kByteOrderOffset + 1]);
  if (first == 'I' && second == 'I') {
    reader.bigEndian = false;
  } else if (first != 'M' || second != 'M') {
    return std::nullopt;
  }
  const auto count = reader.read(kDirectoryOffset, 2);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // An entry holds tag (2 bytes), type (2), length (4) and value (4). Entry 1 starts at 14 + 2 +
    // 12 = 28.
    const std::size_t entry = kDirectoryOffset + 2 + i * kEntrySize;
    const auto tag = reader.read(entry, 2);
    const auto type = reader.read(entry + 2, 2);
    const auto length = reader.read(entry + 4, 4);
    if (!tag || !type || !length) return std::nullopt;
    if (*tag != kMediaGroupTag) continue;
    if (*type != kAsciiType && *type != kUndefinedType) return std::nullopt;
    std::size_t start = entry + 8;
    // Both accepted types are one byte wide, so the length is in bytes. Up to 4 bytes stand in the
    // entry itself; a longer value leaves its offset there instead.
    if (*length > 4) {
      const auto offset = reader.read(entry + 8, 4);
      if (!offset) return std::nullopt;
      start = *offset;
    }
    if (start > note.size() || note.size() - start < *length) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(note.data() + start), *length);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // A value made only of NULs gives an empty text here, not none.
    return text;
  }
  return std::nullopt;
}

}  // namespace kelmora::AppleMakerNote

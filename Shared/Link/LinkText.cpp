#include "Shared/Link/LinkText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace kelmora::LinkText {
namespace {

// Runs `visit(offset)` for every grapheme boundary after the start, in UTF-8 byte offsets, until it
// returns false. Invalid UTF-8 counts one character per bad byte, as ICU reads it.
template <typename Visit>
void forEachBoundary(std::string_view text, Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !characters) {
    if (utext) utext_close(utext);
    return;
  }
  characters->setText(utext, status);
  if (U_SUCCESS(status)) {
    characters->first();
    for (auto at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) {
      if (!visit(static_cast<std::size_t>(at))) break;
    }
  }
  utext_close(utext);
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isBlank(const std::optional<std::string>& text) {
  return !text || trimmed(*text).empty();
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachBoundary(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string_view firstCharacters(std::string_view text, std::size_t count) {
  return firstCharacters(text, count, text.size());
}

std::string_view firstCharacters(std::string_view text, std::size_t count, std::size_t maxBytes) {
  std::size_t seen = 0;
  std::size_t end = 0;
  if (count == 0) return text.substr(0, 0);
  forEachBoundary(text, [&](std::size_t at) {
    if (at > maxBytes) return false;
    end = at;
    return ++seen < count;
  });
  return text.substr(0, end);
}

}  // namespace kelmora::LinkText
